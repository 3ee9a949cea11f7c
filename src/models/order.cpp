/*
 * Builds, stores and copies receipts. A POS message enters as text through fromMessageText, which
 * decodes it and hands the object and its number notes to fromMessage; that fills the header from
 * the first payload block and adds one station per block. Message errors end in std::nullopt plus
 * a text, while fromJson replaces unreadable stored numbers with 0 and drops an unreadable station
 * list. Copies made by fromOrder and copyWith share one header routine and restart the index at 0.
 */
#include "order.h"

#include "json_form.h"
#include "json_reader.h"
#include "message_error.h"

namespace {

const QLatin1String kReceiptId("receiptId");
const QLatin1String kDailyId("dailyId");
const QLatin1String kOrderNumber("orderNumber");
const QLatin1String kReceiptCid("receiptCid");
const QLatin1String kSaleType("saleType");
const QLatin1String kTableName("tableName");
const QLatin1String kWaiterName("waiterName");
const QLatin1String kBrand("brand");
const QLatin1String kSenderIp("senderIp");
const QLatin1String kGuestCount("guestCount");
const QLatin1String kStationId("stationId");
const QLatin1String kIndex("index");
const QLatin1String kStations("stations");
const QLatin1String kType("type");
const QLatin1String kPayload("payload");

// Copies field by field and leaves target->stations alone. A header field added to Order must be
// added here too, or fromOrder and copyWith will lose it.
void copyHeader(const Order &source, Order *target)
{
    target->id = source.id;
    target->dailyId = source.dailyId;
    target->orderNumber = source.orderNumber;
    target->cid = source.cid;
    target->saleType = source.saleType;
    target->tableName = source.tableName;
    target->waiterName = source.waiterName;
    target->brand = source.brand;
    target->senderIp = source.senderIp;
    target->guestCount = source.guestCount;
    target->stationId = source.stationId;
    target->index = 0;
}

} // namespace

// isNotFound() looks at cid alone, so the "-1" there is what marks the result; changing it means
// changing both places.
Order Order::notFound()
{
    Order order;
    order.id = QStringLiteral("-1");
    order.cid = QStringLiteral("-1");
    return order;
}

QJsonObject Order::toJson() const
{
    QJsonArray stationList;
    for (const Station &station : stations)
        stationList.append(station.toJson());

    QJsonObject map;
    map.insert(kReceiptId, id);
    map.insert(kDailyId, dailyId);
    map.insert(kOrderNumber, orderNumber);
    map.insert(kReceiptCid, cid);
    map.insert(kSaleType, saleType);
    map.insert(kTableName, tableName);
    map.insert(kWaiterName, waiterName);
    map.insert(kBrand, brand);
    map.insert(kSenderIp, senderIp);
    map.insert(kGuestCount, guestCount);
    map.insert(kStationId, stationId);
    map.insert(kIndex, index);
    map.insert(kStations, stationList);
    return map;
}

Order Order::fromJson(const QJsonObject &map)
{
    Order order;
    order.id = JsonForm::text(map.value(kReceiptId));
    order.dailyId = JsonForm::text(map.value(kDailyId));
    order.orderNumber = JsonForm::text(map.value(kOrderNumber));
    order.cid = JsonForm::text(map.value(kReceiptCid));
    order.saleType = JsonForm::text(map.value(kSaleType));
    order.tableName = JsonForm::text(map.value(kTableName));
    order.waiterName = JsonForm::text(map.value(kWaiterName));
    order.brand = JsonForm::text(map.value(kBrand));
    order.senderIp = JsonForm::text(map.value(kSenderIp));
    // A number that is missing or that toInteger cannot read becomes 0, so it does not cost the
    // rest of the order.
    order.guestCount = JsonForm::toInteger(map.value(kGuestCount)).value_or(0);
    order.stationId = JsonForm::toInteger(map.value(kStationId)).value_or(0);
    order.index = JsonForm::toInteger(map.value(kIndex)).value_or(0);

    // toArray() gives an empty array for a missing or non-array value, so such an order is read
    // with no stations.
    const QJsonArray stationList = map.value(kStations).toArray();
    order.stations.reserve(stationList.size());
    for (const QJsonValue &element : stationList) {
        // One foreign element makes the whole list unreadable.
        if (!element.isObject()) {
            // Blocks already read are dropped as well: [object, 5, object] leaves the header
            // filled and no stations.
            order.stations.clear();
            break;
        }
        order.stations.append(Station::fromJson(element.toObject()));
    }
    return order;
}

std::optional<Order> Order::fromMessage(const QJsonObject &message, const QString &receiveType,
                                        QString *error, const JsonNumbers &numbers)
{
    // The order grows in a local variable, so a failure in any block discards all of it and no
    // half-built order gets out. Only MessageError is turned into std::nullopt; another exception
    // type passes on to the caller.
    try {
        // The returned text is discarded, so this call matters only through an error it raises.
        JsonForm::string(message, kType, QString());
        Order order;
        order.brand = JsonForm::text(message, kBrand, QString(), numbers);
        order.senderIp = JsonForm::text(message, kSenderIp, QString(), numbers);

        const QJsonArray payload = JsonForm::array(message, kPayload, QString());
        // The header comes from block 0, so an empty payload would otherwise yield an order with a
        // blank receipt id and no stations.
        if (payload.isEmpty())
            throw MessageError(QStringLiteral("payload: the order has no station blocks"));

        order.stations.reserve(payload.size());
        for (qsizetype i = 0; i < payload.size(); ++i) {
            const QString path = JsonForm::indexPath(QString(kPayload), i);
            const QJsonObject object = JsonForm::object(payload.at(i), path);
            // Later blocks add a station but no header fields: two blocks give one order with two
            // stations and the receiptId of block 0.
            if (i == 0) {
                order.id = JsonForm::text(object, kReceiptId, path, numbers);
                order.dailyId = JsonForm::text(object, kDailyId, path, numbers);
                order.orderNumber = JsonForm::text(object, kOrderNumber, path, numbers);
                order.cid = JsonForm::text(object, kReceiptCid, path, numbers);
                order.saleType = JsonForm::cleanText(object, kSaleType, path, numbers);
                order.tableName = JsonForm::cleanText(object, kTableName, path, numbers);
                order.waiterName = JsonForm::cleanText(object, kWaiterName, path, numbers);
                order.guestCount = JsonForm::integer(object, kGuestCount, path, numbers);
                order.stationId = JsonForm::integer(object, kStationId, path, numbers);
            }
            order.stations.append(Station::fromMessage(object, receiveType, path, numbers));
        }
        order.index = 0;
        // Clearing on success keeps a caller that reuses its string from seeing the text of an
        // earlier failure.
        if (error)
            error->clear();
        return order;
    } catch (const MessageError &failure) {
        if (error)
            *error = failure.text();
        return std::nullopt;
    }
}

std::optional<Order> Order::fromMessageText(const QByteArray &text, const QString &receiveType,
                                            QString *error)
{
    QString reason;
    const std::optional<JsonReader::Result> decoded = JsonReader::read(text, &reason);
    // Two failures share this exit: text that could not be decoded reports the reader's reason,
    // and a decoded value that is not an object, such as [1, 2], gets the fixed text. The order of
    // the tests matters, because decoded may only be dereferenced once it is known to hold a
    // result.
    if (!decoded || !decoded->value.isObject()) {
        if (error)
            *error = decoded ? QStringLiteral("message: expected an object") : reason;
        return std::nullopt;
    }
    return fromMessage(decoded->value.toObject(), receiveType, error, decoded->numbers());
}

Order Order::fromOrder(const Order &source)
{
    Order order;
    copyHeader(source, &order);
    return order;
}

// Only std::nullopt keeps the source's value; an optional holding an empty text or an empty list
// replaces it. The id is always replaced, and the index is 0 whatever the source had.
Order Order::copyWith(const QString &newId, const std::optional<QString> &newCid,
                      const std::optional<QList<Station>> &newStations,
                      const std::optional<QString> &newTableName) const
{
    Order order;
    copyHeader(*this, &order);
    order.id = newId;
    if (newCid)
        order.cid = *newCid;
    if (newTableName)
        order.tableName = *newTableName;
    // The blocks themselves are shared with the source: their lines are the same records.
    order.stations = newStations ? *newStations : stations;
    return order;
}
