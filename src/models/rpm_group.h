#pragma once

#include "rpm.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include "json_numbers.h"

#include <QSet>
#include <QString>

#include <optional>

// A receipt-product modifier group with its entries; "rpms" is absent unless the source had it.
struct RpmGroup
{
    std::optional<qint64> id;
    std::optional<QString> cid;
    std::optional<QList<Rpm>> rpms;

    QJsonObject toJson() const;
    // std::nullopt when any value has the wrong type.
    static std::optional<RpmGroup> fromJson(const QJsonObject &map);
    // The forgiving list reader: anything unreadable gives an empty list.
    static QList<RpmGroup> listFromJson(const QJsonValue &value);

    // The same for a POS message: numbers at the paths in decimals (JsonReader) are not
    // integers; path names the value ("payload[0].list[1].rpmsGroups").
    static std::optional<RpmGroup> fromJson(const QJsonObject &map, const QString &path,
                                            const JsonNumbers &numbers);
    static QList<RpmGroup> listFromJson(const QJsonValue &value, const QString &path,
                                        const JsonNumbers &numbers);

    friend bool operator==(const RpmGroup &, const RpmGroup &) = default;
};
