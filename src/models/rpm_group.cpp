/*
 * Reads and writes modifier groups, handing each entry to Rpm. The single-group reader is strict:
 * one bad value, in the group or in an entry, gives std::nullopt. The list reader turns that into
 * an empty list for the whole set. The short overloads pass an empty path and default numbers to
 * the long ones.
 */
#include "rpm_group.h"

#include "json_form.h"

QJsonObject RpmGroup::toJson() const
{
    QJsonObject map;
    map.insert(QLatin1String("id"), id ? QJsonValue(*id) : QJsonValue());
    map.insert(QLatin1String("cid"), cid ? QJsonValue(*cid) : QJsonValue());
    // Unlike id and cid, an absent list leaves its key out instead of writing null; an empty list
    // is written as []. Reading back keeps the two apart.
    if (rpms) {
        QJsonArray list;
        for (const Rpm &rpm : *rpms)
            list.append(rpm.toJson());
        map.insert(QLatin1String("rpms"), list);
    }
    return map;
}

std::optional<RpmGroup> RpmGroup::fromJson(const QJsonObject &map)
{
    return fromJson(map, QString(), {});
}

QList<RpmGroup> RpmGroup::listFromJson(const QJsonValue &value)
{
    return listFromJson(value, QString(), {});
}

std::optional<RpmGroup> RpmGroup::fromJson(const QJsonObject &map, const QString &path,
                                           const JsonNumbers &numbers)
{
    RpmGroup group;

    const QJsonValue id = map.value(QLatin1String("id"));
    if (!id.isUndefined() && !id.isNull()) {
        // The path is only needed when some number was written as a decimal.
        group.id = JsonForm::toInteger(
                id, numbers.hasDecimals() ? JsonForm::keyPath(path, QLatin1String("id")) : QString(),
                numbers);
        if (!group.id)
            return std::nullopt;
    }

    const QJsonValue cid = map.value(QLatin1String("cid"));
    if (!cid.isUndefined() && !cid.isNull()) {
        if (!cid.isString())
            return std::nullopt;
        group.cid = cid.toString();
    }

    const QJsonValue rpms = map.value(QLatin1String("rpms"));
    if (!rpms.isUndefined() && !rpms.isNull()) {
        if (!rpms.isArray())
            return std::nullopt;
        const QJsonArray list = rpms.toArray();
        const QString rpmsPath = !numbers.hasDecimals() ? QString()
                                                    : JsonForm::keyPath(path, QLatin1String("rpms"));
        QList<Rpm> entries;
        entries.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonValue element = list.at(i);
            // One bad entry rejects the group, entries already read included, so a group never
            // comes back with part of its list.
            if (!element.isObject())
                return std::nullopt;
            const std::optional<Rpm> rpm = !numbers.hasDecimals()
                    ? Rpm::fromJson(element.toObject())
                    : Rpm::fromJson(element.toObject(), JsonForm::indexPath(rpmsPath, i), numbers);
            if (!rpm)
                return std::nullopt;
            entries.append(*rpm);
        }
        // Set for an empty array too, which keeps "no entries" distinct from "no rpms key".
        group.rpms = std::move(entries);
    }
    return group;
}

QList<RpmGroup> RpmGroup::listFromJson(const QJsonValue &value, const QString &path,
                                       const JsonNumbers &numbers)
{
    // A missing or null value ends here as well and counts as no groups.
    if (!value.isArray())
        return {};
    const QJsonArray list = value.toArray();
    QList<RpmGroup> groups;
    groups.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue element = list.at(i);
        if (!element.isObject())
            return {};
        std::optional<RpmGroup> group = !numbers.hasDecimals()
                ? fromJson(element.toObject(), QString(), numbers)
                : fromJson(element.toObject(), JsonForm::indexPath(path, i), numbers);
        // Groups read so far are dropped too. The caller cannot tell this result from an empty
        // array.
        if (!group)
            return {};
        groups.append(std::move(*group));
    }
    return groups;
}
