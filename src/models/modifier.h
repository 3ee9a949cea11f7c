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
    // each ingredient's status. Throws MessageError when the pair is malformed; path names
    // the group in error texts (e.g. "payload[0].list[1].rpmGroups[0]").
    static Modifier fromMessage(const QJsonArray &group, const QJsonArray &mainNames,
                                const QString &path = QString());

    friend bool operator==(const Modifier &, const Modifier &) = default;
};
