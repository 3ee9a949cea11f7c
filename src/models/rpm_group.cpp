#include "rpm_group.h"

#include "json_form.h"

QJsonObject RpmGroup::toJson() const
{
    QJsonObject map;
    map.insert(QLatin1String("id"), id ? QJsonValue(*id) : QJsonValue());
    map.insert(QLatin1String("cid"), cid ? QJsonValue(*cid) : QJsonValue());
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
    RpmGroup group;

    const QJsonValue id = map.value(QLatin1String("id"));
    if (!id.isUndefined() && !id.isNull()) {
        group.id = JsonForm::toInteger(id);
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
        QList<Rpm> entries;
        entries.reserve(list.size());
        for (const QJsonValue &element : list) {
            if (!element.isObject())
                return std::nullopt;
            const std::optional<Rpm> rpm = Rpm::fromJson(element.toObject());
            if (!rpm)
                return std::nullopt;
            entries.append(*rpm);
        }
        group.rpms = std::move(entries);
    }
    return group;
}

QList<RpmGroup> RpmGroup::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    const QJsonArray list = value.toArray();
    QList<RpmGroup> groups;
    groups.reserve(list.size());
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            return {};
        std::optional<RpmGroup> group = fromJson(element.toObject());
        if (!group)
            return {};
        groups.append(std::move(*group));
    }
    return groups;
}
