/*
 * Builds a Language from a JSON object, refusing it unless "active" is a boolean.
 */
#include "language.h"

#include "json_form.h"

std::optional<Language> Language::fromJson(const QJsonObject &map)
{
    const QJsonValue active = map.value(QLatin1String("active"));
    // A missing key, null, 0 or the string "true" all fail isBool(), so none passes as inactive.
    if (!active.isBool())
        return std::nullopt;
    Language language;
    language.name = JsonForm::text(map.value(QLatin1String("name")));
    language.title = JsonForm::text(map.value(QLatin1String("title")));
    language.active = active.toBool();
    return language;
}
