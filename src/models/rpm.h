#pragma once

#include <QJsonObject>
#include "json_numbers.h"

#include <QSet>
#include <QString>

#include <optional>

// One receipt-product modifier entry; echoed back to the terminals. Absent values stay
// absent through storage and are written as JSON null.
struct Rpm
{
    std::optional<qint64> id;
    std::optional<QString> cid;
    std::optional<bool> isMain;
    std::optional<qint64> count;

    QJsonObject toJson() const;
    // std::nullopt when a value has the wrong type (the caller drops the whole group list).
    static std::optional<Rpm> fromJson(const QJsonObject &map);
    // The same for a POS message: whole numbers the message text wrote as
    // decimals (JsonReader) are not integers.
    static std::optional<Rpm> fromJson(const QJsonObject &map, const QString &path,
                                       const JsonNumbers &numbers);

    friend bool operator==(const Rpm &, const Rpm &) = default;
};
