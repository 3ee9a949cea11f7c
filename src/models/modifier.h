#pragma once

#include "ingredient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// A modifier group shown under a product line: "key:" followed by its ingredients.
struct Modifier
{
    QString key;
    QList<Ingredient> ingredients;

    QJsonObject toJson() const;
    static Modifier fromJson(const QJsonObject &map);

    // Builds a group from the POS pair [caption, [ingredient names]]; mainNames decide
    // each ingredient's status. Throws MessageError when the pair is malformed.
    static Modifier fromMessage(const QJsonArray &group, const QJsonArray &mainNames);

    friend bool operator==(const Modifier &, const Modifier &) = default;
};
