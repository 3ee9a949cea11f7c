/*
 * Builds JSON order messages from the inside out: line() objects go into station(), and stations
 * go into message() as its payload. withValue() then returns a changed copy of such a message, so
 * one valid base can serve many cases. The functions share no state, and the fixed values repeat
 * in every object they build.
 */
#include "pos_fixtures.h"

#include <QJsonDocument>
#include <QStringList>

namespace PosFixtures {

QJsonValue json(const QString &text)
{
    // A JSON document has an array or an object at its root, so the text becomes the one element
    // of an array: "1.0" is parsed as "[1.0]" and element 0 is returned. Empty text parses as an
    // empty array and gives an undefined value.
    const QByteArray wrapped = "[" + text.toUtf8() + "]";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError, "PosFixtures::json", wrapped.constData());
    return document.array().at(0);
}

QJsonObject line(const QString &productHash, qint64 position, bool isAbort)
{
    QJsonObject object;
    object.insert(QLatin1String("productHash"), productHash);
    object.insert(QLatin1String("product_id"), qint64(101));
    // Follows the hash, so "p1" gives "rp-p1". product_id and batch_id are the same for every
    // line, so lines are told apart by hash, rp_cid and position.
    object.insert(QLatin1String("rp_cid"), QString(QLatin1String("rp-") + productHash));
    object.insert(QLatin1String("count"), qint64(2));
    object.insert(QLatin1String("name"), QStringLiteral("Burger"));
    object.insert(QLatin1String("position"), position);
    object.insert(QLatin1String("cookingTime"), qint64(300));
    object.insert(QLatin1String("isAbort"), isAbort);
    object.insert(QLatin1String("portionSize"), QStringLiteral("L"));
    object.insert(QLatin1String("isSoldByWeight"), qint64(0));
    object.insert(QLatin1String("cookingType"), QJsonArray{QStringLiteral("Grill")});
    object.insert(QLatin1String("cookingNote"), QStringLiteral("no salt"));
    object.insert(QLatin1String("rpmGroups"),
                  QJsonArray{QJsonArray{QStringLiteral("Sauce"),
                                        QJsonArray{QStringLiteral("Ketchup"), QStringLiteral("Mayo")}}});
    object.insert(QLatin1String("mainRPMNames"), QJsonArray());
    QJsonObject rpm;
    rpm.insert(QLatin1String("id"), qint64(7));
    rpm.insert(QLatin1String("cid"), QStringLiteral("rpm-7"));
    rpm.insert(QLatin1String("isMain"), true);
    rpm.insert(QLatin1String("count"), qint64(1));
    QJsonObject group;
    group.insert(QLatin1String("id"), qint64(3));
    group.insert(QLatin1String("cid"), QStringLiteral("group-3"));
    group.insert(QLatin1String("rpms"), QJsonArray{rpm});
    object.insert(QLatin1String("rpmsGroups"), QJsonArray{group});
    object.insert(QLatin1String("batch_id"), QStringLiteral("batch-1"));
    return object;
}

QJsonObject station(const QString &stationHash, const QJsonArray &lines, qint64 stationId)
{
    QJsonObject object;
    object.insert(QLatin1String("receiptId"), QStringLiteral("R-1"));
    object.insert(QLatin1String("dailyId"), QStringLiteral("17"));
    object.insert(QLatin1String("orderNumber"), QStringLiteral("A-17"));
    object.insert(QLatin1String("receiptCid"), QStringLiteral("cid-1"));
    object.insert(QLatin1String("saleType"), QStringLiteral("Dine in"));
    object.insert(QLatin1String("tableName"), QStringLiteral("T5"));
    object.insert(QLatin1String("waiterName"), QStringLiteral("Ann"));
    object.insert(QLatin1String("guestCount"), qint64(4));
    object.insert(QLatin1String("stationId"), stationId);
    object.insert(QLatin1String("stationHash"), stationHash);
    object.insert(QLatin1String("stationName"), QStringLiteral("Kitchen"));
    object.insert(QLatin1String("terminalName"), QStringLiteral("POS 1"));
    object.insert(QLatin1String("comment"), QStringLiteral("fast"));
    object.insert(QLatin1String("list"), lines);
    return object;
}

QJsonObject message(const QJsonArray &stations)
{
    QJsonObject object;
    object.insert(QLatin1String("type"), QStringLiteral("order"));
    object.insert(QLatin1String("brand"), QStringLiteral("Brand"));
    object.insert(QLatin1String("senderIp"), QStringLiteral("127.0.0.1"));
    object.insert(QLatin1String("payload"), stations);
    return object;
}

QJsonObject simpleMessage()
{
    return message(QJsonArray{station(QStringLiteral("s1"), QJsonArray{line(QStringLiteral("p1"))})});
}

namespace {

// Qt's JSON values are copies, not references into the tree. Each level therefore changes its own
// copy and hands it back, and the caller stores it in the parent on the way out. For
// "payload/0/list" the steps are key "payload", index 0, then key "list", where the value is set
// or removed. The path is taken by value, so each call shortens only its own copy, and it must
// hold at least one step.
QJsonValue setIn(const QJsonValue &node, QStringList path, const std::optional<QJsonValue> &value)
{
    const QString step = path.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const qsizetype index = step.toLongLong();
        // Arrays are never extended here: an index equal to the size is already out of range.
        Q_ASSERT(index >= 0 && index < array.size());
        if (path.isEmpty()) {
            if (value)
                array[index] = *value;
            else
                array.removeAt(index);
        } else {
            array[index] = setIn(array.at(index), path, value);
        }
        return array;
    }
    // A node that is not an object turns into an empty one, so a missing key on the way is
    // created: setting "a/b" in {} gives {"a":{"b":value}}. Removing "a/b" there leaves {"a":{}}.
    QJsonObject object = node.toObject();
    if (path.isEmpty()) {
        if (value)
            object.insert(step, *value);
        else
            object.remove(step);
    } else {
        object.insert(step, setIn(object.value(step), path, value));
    }
    return object;
}

} // namespace

QJsonObject withValue(const QJsonObject &root, const QString &path,
                      const std::optional<QJsonValue> &value)
{
    // The root is an object and the object branch returns an object, so toObject() loses nothing.
    return setIn(root, path.split(QLatin1Char('/')), value).toObject();
}

} // namespace PosFixtures
