#include "station_colors.h"

#include "helper/storage_helper.h"

#include <algorithm>

const std::array<quint32, StationColors::PaletteSize> &StationColors::palette()
{
    // Stored keys point to positions in this list, so reordering it recolours stations already
    // known.
    static constexpr std::array<quint32, PaletteSize> colors = {
        0xFF3F8DFD, 0xFFFD9C3F, 0xFF9E6A47, 0xFF862ED8, 0xFF9E4770,
        0xFF4BC0D9, 0xFF88292F, 0xFF3F612D, 0xFFF2BAC9, 0xFF08605F,
        0xFFB6C454, 0xFFE26D5A, 0xFF3E2A35, 0xFFBAD7F2, 0xFF334E58,
        0xFFF2E2BA, 0xFFA77464, 0xFF91972A, 0xFFDC9D61, 0xFFEB52BD,
    };
    return colors;
}

std::optional<quint32> StationColors::colorForKey(const QString &key)
{
    static const QLatin1String prefix("color");
    if (!key.startsWith(prefix))
        return std::nullopt;
    // The limit of 18 digits below keeps the number within qint64.
    const QStringView digits = QStringView(key).mid(prefix.size());
    // Only plain decimal digits: "color+3" or "color 3" are not keys we hand out.
    if (digits.isEmpty() || digits.size() > 18
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return std::nullopt;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    // Keys count from 1: "color1" gives index 0, "color20" index 19 and "color21" index 0 again.
    return palette()[std::size_t((number - 1) % PaletteSize)];
}

quint32 StationColors::colorForUnremembered(const QString &stationName)
{
    // FNV-1a over the remembered part of the name: fixed across runs, unlike qHash.
    quint32 hash = 2166136261u;
    const QString key = StorageHelper::stationKey(stationName);
    for (QChar c : key) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return palette()[hash % PaletteSize];
}

Order StationColors::setStationColor(const Order &order)
{
    Order coloured = order;
    StorageHelper *storage = StorageHelper::instance();
    for (Station &station : coloured.stations) {
        if (station.isAbort) {
            station.colorCode = AbortColor;
            continue;
        }
        QString key = storage->getStationColor(station.name);
        std::optional<quint32> color = colorForKey(key);
        if (!color && storage->rememberedStationCount() >= StorageHelper::MaxRememberedStations) {
            // No room to remember another name: the name itself picks its colour, the same
            // one in every order and after every restart.
            station.colorCode = colorForUnremembered(station.name);
            continue;
        }
        if (!color) {
            // getNextColor increments and returns its own new value, so two orders handled
            // back to back never share a new key.
            key = storage->getNextColor();
            storage->setStationColor(station.name, key);
            color = colorForKey(key);
        }
        station.colorCode = color.value_or(palette().front());
    }
    return coloured;
}
