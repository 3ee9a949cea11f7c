#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The menu of a made-up restaurant, grouped by kitchen station: what generated receipts are
// drawn from. A seed's stream depends on this menu: changing it changes what a seed gives.
class MenuCatalog
{
public:
    struct Ingredient
    {
        int id = 0;
        QString name;
    };

    struct ModifierGroup
    {
        int id = 0;
        QString caption;
        QList<Ingredient> ingredients;
    };

    struct Dish
    {
        int productId = 0;
        QString name;
        int cookingSeconds = 0;
        QString portionSize;
        bool soldByWeight = false;
        int serving = 1; // the course it is served in at a table: 1 starters, 2 mains, 3 desserts
        QStringList cookingTypes;
        bool exactlyOneCookingType = false; // doneness: one choice, always made
        QList<ModifierGroup> modifierGroups;
        // A set product: the names of its main parts; its first group is the whole set.
        QStringList mainNames;
        // Notes a waiter types for this dish; a note belongs to the dish it is written for.
        QStringList notes;
    };

    struct Station
    {
        int id = 0;
        QString name;
        QList<Dish> dishes;
    };

    MenuCatalog();

    const QList<Station> &stations() const { return m_stations; }

    static QStringList waiterNames();
    static QStringList stationComments();

private:
    QList<Station> m_stations;
};
