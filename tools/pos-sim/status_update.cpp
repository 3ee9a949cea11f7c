/*
 * Parses the body of a received status update and formats it for the report. fromBody() reads the
 * nested objects through one FieldReader per level, and all of them append to the same problem
 * list. A wrong field is noted and replaced by a default, so one pass collects the problems of the
 * whole body; only a body that is not a JSON object ends the reading early. toText() then prints
 * the fields, if there were any to read, followed by the problems.
 */
#include "status_update.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// Reads keys of one JSON object and notes each one that is missing or of another type.
class FieldReader
{
public:
    // The location is put directly in front of the key, so it must bring its own trailing dot. The
    // list is not owned and has to outlive the reader.
    FieldReader(const QJsonObject &object, QString where, QStringList *problems)
        : m_object(object)
        , m_where(std::move(where))
        , m_problems(problems)
    { }

    // Gives a null string when the key is missing or holds another type, which lets fromBody()
    // skip further checks on a value already complained about.
    QString string(const QString &key)
    {
        return read(key, &QJsonValue::isString, QStringLiteral("a string")).toString();
    }
    qint64 integer(const QString &key)
    {
        return read(key, &FieldReader::isInteger, QStringLiteral("an integer")).toInteger();
    }
    QJsonObject object(const QString &key)
    {
        return read(key, &QJsonValue::isObject, QStringLiteral("an object")).toObject();
    }
    QJsonArray array(const QString &key)
    {
        return read(key, &QJsonValue::isArray, QStringLiteral("an array")).toArray();
    }

    // JSON has a single number type, so whole numbers are recognised by value: 2 and 2.0 pass, 2.5
    // does not because truncation gives 2.
    static bool isInteger(const QJsonValue &value)
    {
        if (!value.isDouble())
            return false;
        const double number = value.toDouble();
        return std::isfinite(number) && number == std::trunc(number);
    }

    // The check may be a QJsonValue member function or a static function taking the value;
    // std::invoke calls both alike. The value is returned even when it does not fit, and the
    // caller's conversion then yields its default: a null string, 0, or an empty object or array.
    template<typename Fits>
    QJsonValue read(const QString &key, Fits fits, const QString &expected)
    {
        const QJsonValue value = m_object.value(key);
        if (!std::invoke(fits, value))
            complain(key, value, expected);
        return value;
    }

    // With location "payload.data." and key "cid" absent, the text is: payload.data."cid" should
    // be a string, is missing.
    void complain(const QString &key, const QJsonValue &value, const QString &expected)
    {
        const QString found = value.isUndefined() ? QStringLiteral("missing")
                : value.isNull()                  ? QStringLiteral("null")
                : value.isBool()                  ? QStringLiteral("a boolean")
                : value.isDouble()                ? QStringLiteral("a number")
                : value.isString()                ? QStringLiteral("a string")
                : value.isArray()                 ? QStringLiteral("an array")
                                                  : QStringLiteral("an object");
        m_problems->append(
                QStringLiteral("%1\"%2\" should be %3, is %4").arg(m_where, key, expected, found));
    }

private:
    QJsonObject m_object;
    QString m_where;
    QStringList *m_problems;
};

} // namespace

StatusUpdate StatusUpdate::fromBody(const QByteArray &body)
{
    StatusUpdate update;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        update.m_problems.append(
                QStringLiteral("body is not JSON (offset %1: %2)")
                        .arg(QString::number(parseError.offset), parseError.errorString()));
        return update;
    }
    if (!document.isObject()) {
        update.m_problems.append(QStringLiteral("body is not a JSON object"));
        return update;
    }
    // Set only once the top level is known to be an object. Problems found from here on leave the
    // update readable, so toText() still prints its fields.
    update.m_readable = true;

    FieldReader top(document.object(), QString(), &update.m_problems);
    update.brand = top.string(QStringLiteral("brand"));
    update.fn = top.string(QStringLiteral("fn"));
    update.type = top.string(QStringLiteral("type"));
    update.ip = top.string(QStringLiteral("ip"));
    // The null test avoids a second complaint about a key that string() has just reported as
    // missing or mistyped.
    if (!update.fn.isNull() && update.fn != QLatin1String("kds"))
        update.m_problems.append(
                QStringLiteral("\"fn\" should be \"kds\", is \"%1\"").arg(update.fn));
    if (!update.type.isNull() && update.type != QLatin1String("order"))
        update.m_problems.append(
                QStringLiteral("\"type\" should be \"order\", is \"%1\"").arg(update.type));

    // A missing payload comes back as an empty object, so reading goes on and each field below it
    // is reported too. The body {} therefore gives nine problems: four top-level strings, payload,
    // payload.data, and id, cid and products inside it.
    const QJsonObject payload = top.object(QStringLiteral("payload"));
    FieldReader payloadReader(payload, QStringLiteral("payload."), &update.m_problems);
    const QJsonObject data = payloadReader.object(QStringLiteral("data"));
    FieldReader dataReader(data, QStringLiteral("payload.data."), &update.m_problems);

    const QJsonValue id = data.value(QStringLiteral("id"));
    // An explicit null is accepted without complaint. A missing id is undefined rather than null,
    // so it takes the other branch.
    if (id.isNull()) {
        update.orderId = QStringLiteral("null");
    } else {
        update.orderId = QString::number(dataReader.integer(QStringLiteral("id")));
        // Replaces the 0 that a failed read returns, which would otherwise look like a real order
        // id.
        if (!FieldReader::isInteger(id))
            update.orderId = QStringLiteral("?");
    }
    update.orderCid = dataReader.string(QStringLiteral("cid"));

    const QJsonArray products = dataReader.array(QStringLiteral("products"));
    const QStringList wireStatuses
            = {QStringLiteral("NEW"), QStringLiteral("IN_PROGRESS"), QStringLiteral("READY")};
    for (qsizetype i = 0; i < products.size(); ++i) {
        const QString where = QStringLiteral("products[%1].").arg(i);
        // An entry that is not an object is noted and dropped, so the product count in toText()
        // can be lower than the length of the received array. The index counts from 0, and
        // chopped(1) removes the trailing dot: "products[0] is not an object".
        if (!products.at(i).isObject()) {
            update.m_problems.append(QStringLiteral("%1 is not an object").arg(where.chopped(1)));
            continue;
        }
        FieldReader reader(products.at(i).toObject(), where, &update.m_problems);
        Product product;
        product.productId = reader.integer(QStringLiteral("product_id"));
        product.productHash = reader.string(QStringLiteral("product_hash"));
        product.receiptProductCid = reader.string(QStringLiteral("receipt_product_cid"));
        // Only the number of groups is kept; a missing or mistyped array counts as 0.
        product.rpmGroupCount = int(reader.array(QStringLiteral("rpm_groups")).size());
        product.status = reader.string(QStringLiteral("status"));
        product.cookingTimeDiff = reader.integer(QStringLiteral("cookingTime_diff"));
        product.cookingTime = reader.integer(QStringLiteral("cookingTime"));
        product.stationId = reader.integer(QStringLiteral("station_id"));
        product.count = reader.integer(QStringLiteral("count"));
        product.batchId = reader.string(QStringLiteral("batch_id"));
        // A status outside the list is noted, but the product is kept with the status as received.
        if (!product.status.isNull() && !wireStatuses.contains(product.status))
            update.m_problems.append(
                    QStringLiteral("%1\"status\" \"%2\" is none of %3")
                            .arg(where, product.status, wireStatuses.join(QStringLiteral(", "))));
        update.products.append(product);
    }
    // The array is also empty here when the key was missing or of another type, which the reader
    // has already reported; the second test limits this message to an array that really has no
    // entries.
    if (products.isEmpty() && data.value(QStringLiteral("products")).isArray())
        update.m_problems.append(QStringLiteral("payload.data.\"products\" is empty"));
    return update;
}

QString StatusUpdate::toText() const
{
    QString text;
    // fromBody() sets neither the time nor the sender, so placeholders stand in until the caller
    // fills them. The time placeholder has the same width as a real time.
    const QString time = receivedAt.isValid() ? receivedAt.toString(QStringLiteral("HH:mm:ss.zzz"))
                                              : QStringLiteral("--:--:--.---");
    const QString sender = from.isNull() ? QStringLiteral("?") : from.toString();
    if (!m_readable) {
        text += QStringLiteral("%1  unreadable status update from %2\n").arg(time, sender);
    } else {
        // One multi-argument arg() so that a '%' in a received value is never substituted.
        text += QStringLiteral("%1  status update from %2 to terminal %3, brand \"%4\": "
                               "order id %5, cid %6, %7 product(s)\n")
                        .arg(time, sender, ip, brand, orderId, orderCid,
                             QString::number(products.size()));
        for (const Product &product : products) {
            // The padding of 11 is the length of IN_PROGRESS, the longest accepted status, so the
            // columns line up. A longer unknown status is not cut; it only shifts its row.
            text += QStringLiteral("    %1  product_hash %2  product_id %3  count %4  "
                                   "cookingTime_diff %5  cookingTime %6  station_id %7  "
                                   "batch_id %8  rpm_groups %9\n")
                            .arg(product.status.leftJustified(11), product.productHash,
                                 QString::number(product.productId), QString::number(product.count),
                                 QString::number(product.cookingTimeDiff),
                                 QString::number(product.cookingTime),
                                 QString::number(product.stationId), product.batchId,
                                 QString::number(product.rpmGroupCount));
        }
    }
    // Runs for unreadable updates as well, where the problem line is what tells why the body was
    // rejected.
    for (const QString &problem : m_problems)
        text += QStringLiteral("    ! %1\n").arg(problem);
    return text;
}
