#include "rpm.h"

#include "json_form.h"

namespace {

// Missing and null both mean "absent"; any other type than the expected one is unreadable.
template<typename T, typename Read>
bool readOptional(const QJsonValue &value, std::optional<T> *out, Read read)
{
    if (value.isUndefined() || value.isNull()) {
        out->reset();
        return true;
    }
    return read(value, out);
}

} // namespace

QJsonObject Rpm::toJson() const
{
    QJsonObject map;
    map.insert(QLatin1String("id"), id ? QJsonValue(*id) : QJsonValue());
    map.insert(QLatin1String("cid"), cid ? QJsonValue(*cid) : QJsonValue());
    map.insert(QLatin1String("isMain"), isMain ? QJsonValue(*isMain) : QJsonValue());
    map.insert(QLatin1String("count"), count ? QJsonValue(*count) : QJsonValue());
    return map;
}

std::optional<Rpm> Rpm::fromJson(const QJsonObject &map)
{
    const auto readInteger = [](const QJsonValue &value, std::optional<qint64> *out) {
        *out = JsonForm::toInteger(value);
        return out->has_value();
    };
    const auto readString = [](const QJsonValue &value, std::optional<QString> *out) {
        if (!value.isString())
            return false;
        *out = value.toString();
        return true;
    };
    const auto readBool = [](const QJsonValue &value, std::optional<bool> *out) {
        if (!value.isBool())
            return false;
        *out = value.toBool();
        return true;
    };

    Rpm rpm;
    if (!readOptional(map.value(QLatin1String("id")), &rpm.id, readInteger)
        || !readOptional(map.value(QLatin1String("cid")), &rpm.cid, readString)
        || !readOptional(map.value(QLatin1String("isMain")), &rpm.isMain, readBool)
        || !readOptional(map.value(QLatin1String("count")), &rpm.count, readInteger)) {
        return std::nullopt;
    }
    return rpm;
}
