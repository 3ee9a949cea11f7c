#pragma once

#include "models/order.h"

#include <QString>

#include <array>
#include <optional>

// The station palette and the colouring of an incoming order's stations. A station name keeps
// its palette key for the life of the settings store; abort stations are always red and never
// take a key. Once the store remembers as many names as it keeps, a new name's colour comes
// from the name itself and is not stored.
class StationColors
{
public:
    static constexpr quint32 AbortColor = 0xFFFF4747;
    static constexpr int PaletteSize = 20;

    // The colours of "color1" … "color20", in key order.
    static const std::array<quint32, PaletteSize> &palette();

    // The colour of a key "color<N>", N >= 1. Keys past the palette ("color21", …) wrap
    // around it, so the 21st station name shows color1's colour again. std::nullopt for a
    // text that names no palette key.
    static std::optional<quint32> colorForKey(const QString &key);

    // The colour of a station whose name is not remembered (the store holds as many names as
    // it keeps): a palette colour chosen by the name alone.
    static quint32 colorForUnremembered(const QString &stationName);

    // The order with colorCode set on its stations. Keys are taken from and stored in the
    // settings store of StorageHelper; a stored value that names no palette key is replaced
    // by a fresh key as if none were stored.
    static Order setStationColor(const Order &order);
};
