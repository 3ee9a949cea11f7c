/*
 * Converts a modifier group between its in-memory form, its stored JSON object and the POS message
 * pair. Reading the stored form falls back to an empty ingredient list, while reading a message
 * throws on a malformed pair and drops single ingredients that fail. The stored form's writer and
 * reader share two literal keys, so a key changed in one must change in the other.
 */
#include "modifier.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "json_form.h"
#include "message_error.h"

#include <exception>

QJsonObject Modifier::toJson() const
{
    QJsonArray list;
    for (const Ingredient &ingredient : ingredients)
        list.append(ingredient.toJson());
    QJsonObject map;
    map.insert(QLatin1String("key"), key);
    map.insert(QLatin1String("ingredients"), list);
    return map;
}

Modifier Modifier::fromJson(const QJsonObject &map)
{
    Modifier modifier;
    modifier.key = JsonForm::text(map.value(QLatin1String("key")));
    const QJsonArray list = map.value(QLatin1String("ingredients")).toArray();
    // Filled apart from the result, so the early return in the loop hands back the key with no
    // ingredients instead of a partly read list.
    QList<Ingredient> ingredients;
    ingredients.reserve(list.size());
    for (const QJsonValue &element : list) {
        // One foreign element makes the whole list unreadable.
        if (!element.isObject())
            return modifier;
        ingredients.append(Ingredient::fromJson(element.toObject()));
    }
    modifier.ingredients = std::move(ingredients);
    return modifier;
}

Modifier Modifier::fromMessage(const QJsonArray &group, const QJsonArray &mainNames,
                               const QString &path)
{
    if (group.size() < 2) {
        throw MessageError(QStringLiteral("%1: expected [caption, [ingredients]], got %2 element(s)")
                                   .arg(path.isEmpty() ? QStringLiteral("group") : path)
                                   .arg(group.size()));
    }
    Modifier modifier;
    modifier.key = JsonForm::text(group.at(0));
    const QJsonArray names = JsonForm::array(group.at(1), JsonForm::indexPath(path, 1));

    // Converted outside the try block below, so an exception here ends the whole group. With no
    // main names every ingredient gets status true; with only "Tea" named, "Tea" gets true and
    // "Milk" false.
    QStringList mainTexts;
    mainTexts.reserve(mainNames.size());
    for (const QJsonValue &name : mainNames)
        mainTexts.append(JsonForm::text(name));

    modifier.ingredients.reserve(names.size());
    for (const QJsonValue &element : names) {
        // Caught per element: a failing one is logged and skipped, the others stay. If all fail,
        // the group comes back without ingredients.
        try {
            const QString text = JsonForm::text(element);
            Ingredient ingredient;
            // Main names are matched on the text as sent, before quote cleaning.
            ingredient.status = mainTexts.isEmpty() || mainTexts.contains(text);
            ingredient.title = JsonForm::cleanQuotes(text);
            modifier.ingredients.append(std::move(ingredient));
        } catch (const MessageError &error) {
            DebugLog::instance()->info(lcIntake, QStringLiteral("Modifier error: ") + error.text());
        } catch (const std::exception &error) {
            DebugLog::instance()->info(lcIntake, QStringLiteral("Modifier error: ")
                                       + QString::fromUtf8(error.what()));
        }
    }
    return modifier;
}
