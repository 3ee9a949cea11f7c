#pragma once

#include <QJsonObject>
#include <QString>

// One ingredient line under a modifier group.
struct Ingredient
{
    QString title;
    bool status = false; // a main name of a set product, or no main names were given

    QJsonObject toJson() const;
    static Ingredient fromJson(const QJsonObject &map);

    friend bool operator==(const Ingredient &, const Ingredient &) = default;
};
