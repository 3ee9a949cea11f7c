/*
 * Converts an ingredient line to JSON and back, reading leniently instead of rejecting a bad
 * value.
 */
#include "ingredient.h"

#include "json_form.h"

QJsonObject Ingredient::toJson() const
{
    QJsonObject map;
    map.insert(QLatin1String("title"), title);
    map.insert(QLatin1String("status"), status);
    return map;
}

Ingredient Ingredient::fromJson(const QJsonObject &map)
{
    Ingredient ingredient;
    // A missing or null title becomes the text "null".
    ingredient.title = JsonForm::text(map.value(QLatin1String("title")));
    const QJsonValue status = map.value(QLatin1String("status"));
    // The string "true" and the number 1 both read as false.
    ingredient.status = status.isBool() && status.toBool();
    return ingredient;
}
