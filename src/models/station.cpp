/*
 * Builds station blocks from stored JSON, from a terminal's message or from another block, and
 * writes the stored form. The stored reader puts defaults in place of header values it cannot use,
 * while the message reader throws when there are no product lines. In fromMessage the order of
 * steps matters: the lines are sorted first, and the serving tags and the abort flag are then
 * taken from the sorted list.
 */
#include "station.h"

#include "json_form.h"
#include "message_error.h"

#include <algorithm>

namespace {

const QLatin1String kStationId("stationId");
const QLatin1String kStationHash("stationHash");
const QLatin1String kStationName("stationName");
const QLatin1String kTerminalName("terminalName");
const QLatin1String kComment("comment");
const QLatin1String kStatus("status");
const QLatin1String kProductCount("productCount");
const QLatin1String kIndex("index");
const QLatin1String kIsAbort("isAbort");
const QLatin1String kColorCode("colorCode");
const QLatin1String kOrderProducts("orderProducts");
const QLatin1String kList("list");

constexpr quint32 kDefaultColor = 0xFF000000;

} // namespace

StationStatus Station::getStatus(const QString &receiveType)
{
    return receiveType == QLatin1String("manual") ? StationStatus::new_ : StationStatus::inProgress;
}

StationStatus Station::getStatusFromString(const QString &name)
{
    if (name == QLatin1String("new_"))
        return StationStatus::new_;
    if (name == QLatin1String("inProgress"))
        return StationStatus::inProgress;
    // Empty or unknown text lands here too, so a stored block without a usable status comes back
    // as ready, not as new.
    return StationStatus::ready;
}

QJsonObject Station::toJson() const
{
    // Lines are written in their current order. fromJson does not sort, so this order is what
    // carries the serving order through storage.
    QJsonArray lines;
    for (const OrderProductPtr &line : orderProducts)
        lines.append(line->toJson());

    QJsonObject map;
    map.insert(kStationId, id);
    map.insert(kStationHash, stationHash);
    map.insert(kStationName, name);
    map.insert(kTerminalName, terminalName);
    map.insert(kComment, comment);
    map.insert(kStatus, statusName(status));
    map.insert(kProductCount, productCount);
    map.insert(kIndex, index);
    map.insert(kIsAbort, isAbort);
    // Widened to a signed 64-bit value because an opaque colour such as 0xFF000000 (4278190080)
    // does not fit a signed 32-bit integer.
    map.insert(kColorCode, qint64(colorCode));
    map.insert(kOrderProducts, lines);
    return map;
}

Station Station::fromJson(const QJsonObject &map)
{
    Station station;
    station.id = JsonForm::toInteger(map.value(kStationId)).value_or(-1);
    station.stationHash = JsonForm::text(map.value(kStationHash));
    station.name = JsonForm::text(map.value(kStationName));
    station.terminalName = JsonForm::text(map.value(kTerminalName));
    station.comment = JsonForm::text(map.value(kComment));
    station.status = getStatusFromString(JsonForm::text(map.value(kStatus)));
    station.productCount = JsonForm::toInteger(map.value(kProductCount)).value_or(1);
    station.index = JsonForm::toInteger(map.value(kIndex)).value_or(0);
    const QJsonValue isAbort = map.value(kIsAbort);
    station.isAbort = isAbort.isBool() && isAbort.toBool();

    // A colour must fit 32 bits; anything else is unreadable.
    const std::optional<qint64> color = JsonForm::toInteger(map.value(kColorCode));
    // The range is checked before narrowing: 4294967296 would otherwise wrap to 0, a fully
    // transparent colour.
    station.colorCode = color && *color >= 0 && *color <= qint64(0xFFFFFFFF) ? quint32(*color)
                                                                             : kDefaultColor;

    // A missing key or a value that is not an array gives an empty array, so the block then has no
    // lines.
    const QJsonArray lines = map.value(kOrderProducts).toArray();
    station.orderProducts.reserve(lines.size());
    for (const QJsonValue &element : lines) {
        // One foreign element makes the whole list unreadable.
        if (!element.isObject()) {
            // Lines already read are dropped as well; the header values read above stay.
            station.orderProducts.clear();
            break;
        }
        station.orderProducts.append(OrderProduct::fromJson(element.toObject()));
    }
    station.thirdTagSet = false;
    station.secondTagSet = false;
    return station;
}

Station Station::fromMessage(const QJsonObject &object, const QString &receiveType,
                             const QString &path, const JsonNumbers &numbers)
{
    Station station;
    station.id = JsonForm::integer(object, kStationId, path, numbers);
    station.stationHash = JsonForm::text(object, kStationHash, path, numbers);
    station.name = JsonForm::cleanText(object, kStationName, path, numbers);
    station.terminalName = JsonForm::cleanText(object, kTerminalName, path, numbers);
    station.comment = JsonForm::cleanText(object, kComment, path, numbers);

    const QJsonArray list = JsonForm::array(object, kList, path);
    // The paths are built whether or not the message has decimals, because the error text below
    // needs them too.
    const QString listPath = JsonForm::keyPath(path, kList);
    // Past this check the list has at least one line, which constFirst() below relies on.
    if (list.isEmpty())
        throw MessageError(listPath + QLatin1String(": a station needs at least one product line"));

    station.orderProducts.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString linePath = JsonForm::indexPath(listPath, i);
        station.orderProducts.append(OrderProduct::fromMessage(
                JsonForm::object(list.at(i), linePath), receiveType, linePath, numbers));
    }

    // Serving order; lines of one serving keep the order the terminal sent them in.
    std::stable_sort(station.orderProducts.begin(), station.orderProducts.end(),
                     [](const OrderProductPtr &a, const OrderProductPtr &b) {
                         // Compares position alone, so equal positions count as equivalent and the
                         // stable sort leaves them as sent: positions 2, 1, 2 become 1, then the
                         // first 2, then the second 2.
                         return a->position < b->position;
                     });

    // as_const keeps the loop from detaching the list. The lines themselves are still changed,
    // through their pointers.
    for (const OrderProductPtr &line : std::as_const(station.orderProducts)) {
        line->showSecondTag = false;
        line->showThirdTag = false;
        // Only the first line of servings 2 and 3 gets a tag. Positions 1, 2, 2, 3 give the second
        // tag to the second line and the third tag to the fourth. The flags on the station
        // remember that a tag has been given.
        if (line->position == 2 && !station.secondTagSet) {
            line->showSecondTag = true;
            station.secondTagSet = true;
        } else if (line->position == 3 && !station.thirdTagSet) {
            line->showThirdTag = true;
            station.thirdTagSet = true;
        }
    }

    station.status = getStatus(receiveType);
    // Counts product lines, not the quantity ordered on each line.
    station.productCount = station.orderProducts.size();
    // Taken after sorting, so this is the line with the lowest position, which need not be the one
    // the terminal sent first.
    station.isAbort = station.orderProducts.constFirst()->isAbort;
    station.index = 0;
    return station;
}

// Copies field by field instead of copying the struct, so the new block does not share the
// source's line pointers. index is not copied and stays 0. A new header field has to be added here
// by hand.
Station Station::fromStation(const Station &source)
{
    Station station;
    station.stationHash = source.stationHash;
    station.id = source.id;
    station.name = source.name;
    station.terminalName = source.terminalName;
    station.comment = source.comment;
    station.status = source.status;
    station.colorCode = source.colorCode;
    station.productCount = source.productCount;
    station.isAbort = source.isAbort;
    station.secondTagSet = false;
    station.thirdTagSet = false;
    return station;
}
