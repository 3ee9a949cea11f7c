/*
 * Turns the order list into JSON text and back. Encoding goes from orders to a JSON array and then
 * through one shared writer that knows the key orders. Decoding is two steps: decode checks the
 * text and the shape of the list, and fromJson then builds the orders from the array it returns.
 */
#include "stored_format.h"

#include "json_reader.h"
#include "json_text.h"

namespace {

QStringList keys(std::initializer_list<const char *> names)
{
    QStringList list;
    list.reserve(qsizetype(names.size()));
    for (const char *name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

// Built on first use and shared by all later calls; the language makes the initialisation of a
// local static run once, even with several threads.
const JsonText &writer()
{
    static const JsonText text(StoredFormat::keyOrders());
    return text;
}

} // namespace

// These lists have to stay in step with what the records' toJson writes: the second holds the keys
// of Station, the last two those of RpmGroup and Rpm.
const QList<QStringList> &StoredFormat::keyOrders()
{
    static const QList<QStringList> orders = {
        keys({"receiptId", "dailyId", "orderNumber", "receiptCid", "saleType", "tableName",
              "waiterName", "brand", "senderIp", "guestCount", "stationId", "index", "stations"}),
        keys({"stationId", "stationHash", "stationName", "terminalName", "comment", "status",
              "productCount", "index", "isAbort", "colorCode", "orderProducts"}),
        keys({"productHash", "product_id", "rp_cid", "count", "name", "position", "cookingTime",
              "initCookingTime", "cookingNote", "isAbort", "portionSize", "isSoldByWeight",
              "createdAt", "status", "isDelay", "showSecondTag", "showThirdTag", "isSet",
              "modifiers", "rpmsGroups", "batch_id"}),
        keys({"key", "ingredients"}),
        keys({"title", "status"}),
        keys({"id", "cid", "rpms"}),
        keys({"id", "cid", "isMain", "count"}),
    };
    return orders;
}

QByteArray StoredFormat::encode(const QJsonArray &orders, QJsonDocument::JsonFormat format)
{
    return writer().write(orders, format);
}

QByteArray StoredFormat::encode(const QList<Order> &orders, QJsonDocument::JsonFormat format)
{
    return encode(toJson(orders), format);
}

std::optional<QJsonArray> StoredFormat::decode(const QByteArray &text, QString *error)
{
    QString reason;
    const std::optional<QJsonDocument> parsed = JsonReader::parse(text, &reason);
    if (!parsed) {
        if (error)
            *error = QStringLiteral("stored orders: ") + reason;
        return std::nullopt;
    }
    const QJsonDocument &document = *parsed;
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("stored orders: expected a list of orders");
        return std::nullopt;
    }
    const QJsonArray orders = document.array();
    for (qsizetype i = 0; i < orders.size(); ++i) {
        // Checked here because fromJson calls toObject, which turns any other value into an empty
        // map and would yield an order made of nothing. The index counts from 0, so a bad second
        // element is reported as "stored orders[1]".
        if (!orders.at(i).isObject()) {
            if (error)
                *error = QStringLiteral("stored orders[%1]: expected an order map").arg(i);
            return std::nullopt;
        }
    }
    // Clears text left by an earlier call, so a reused error string does not outlive a successful
    // decode.
    if (error)
        error->clear();
    return orders;
}

QJsonArray StoredFormat::toJson(const QList<Order> &orders)
{
    QJsonArray list;
    for (const Order &order : orders)
        list.append(order.toJson());
    return list;
}

QList<Order> StoredFormat::fromJson(const QJsonArray &orders)
{
    QList<Order> list;
    list.reserve(orders.size());
    for (const QJsonValue &element : orders)
        list.append(Order::fromJson(element.toObject()));
    return list;
}
