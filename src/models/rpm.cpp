/*
 * Converts one modifier entry to and from a JSON object. Both readers end in the longer fromJson,
 * which takes the four values one at a time and gives up at the first of the wrong type, so a
 * caller gets a whole entry or std::nullopt.
 */
#include "rpm.h"

#include "json_form.h"

namespace {

// Missing and null both leave a value absent; any other type than the expected one makes
// the entry unreadable.
bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

QJsonObject Rpm::toJson() const
{
    QJsonObject map;
    // An absent value becomes an explicit null, so all four keys are in the object and reading it
    // back gives absent again.
    map.insert(QLatin1String("id"), id ? QJsonValue(*id) : QJsonValue());
    map.insert(QLatin1String("cid"), cid ? QJsonValue(*cid) : QJsonValue());
    map.insert(QLatin1String("isMain"), isMain ? QJsonValue(*isMain) : QJsonValue());
    map.insert(QLatin1String("count"), count ? QJsonValue(*count) : QJsonValue());
    return map;
}

std::optional<Rpm> Rpm::fromJson(const QJsonObject &map)
{
    return fromJson(map, QString(), {});
}

std::optional<Rpm> Rpm::fromJson(const QJsonObject &map, const QString &path,
                                 const JsonNumbers &numbers)
{
    const auto readInteger = [&](QLatin1String key, std::optional<qint64> *out) {
        const QJsonValue value = map.value(key);
        if (absent(value))
            return true;
        // The path is only needed when some number was written as a decimal.
        *out = JsonForm::toInteger(
                value, numbers.hasDecimals() ? JsonForm::keyPath(path, key) : QString(), numbers);
        // Reached only for a present value, so an empty result here means a value that toInteger
        // did not accept, not a missing key.
        return out->has_value();
    };

    Rpm rpm;
    if (!readInteger(QLatin1String("id"), &rpm.id))
        return std::nullopt;

    const QJsonValue cid = map.value(QLatin1String("cid"));
    if (!absent(cid)) {
        if (!cid.isString())
            return std::nullopt;
        rpm.cid = cid.toString();
    }

    const QJsonValue isMain = map.value(QLatin1String("isMain"));
    if (!absent(isMain)) {
        if (!isMain.isBool())
            return std::nullopt;
        rpm.isMain = isMain.toBool();
    }

    if (!readInteger(QLatin1String("count"), &rpm.count))
        return std::nullopt;
    return rpm;
}
