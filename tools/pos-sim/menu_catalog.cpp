#include "menu_catalog.h"

#include <QHash>

namespace {

using Ingredient = MenuCatalog::Ingredient;
using Group = MenuCatalog::ModifierGroup;
using Dish = MenuCatalog::Dish;

// Shared by the two dishes that set exactlyOneCookingType. OrderGenerator::makeLine() picks one
// entry for each such line, so the list has to hold at least one.
QStringList doneness()
{
    return {QStringLiteral("Rare"), QStringLiteral("Medium rare"), QStringLiteral("Medium"),
            QStringLiteral("Well done")};
}

QList<MenuCatalog::Station> buildStations()
{
    const Group sauces{11,
                       QStringLiteral("Sauce"),
                       {{1101, QStringLiteral("Pepper sauce")},
                        {1102, QStringLiteral("Chimichurri")},
                        {1103, QStringLiteral("Garlic butter")}}};
    const Group burgerExtras{12,
                             QStringLiteral("Extras"),
                             {{1201, QStringLiteral("Bacon")},
                              {1202, QStringLiteral("Cheddar")},
                              {1203, QStringLiteral("Jalapeños")},
                              {1204, QStringLiteral("Fried egg")}}};
    const Group sides{13,
                      QStringLiteral("Side"),
                      {{1301, QStringLiteral("Fries")},
                       {1302, QStringLiteral("Grilled vegetables")},
                       {1303, QStringLiteral("Mashed potatoes")}}};
    const Group dressing{14,
                         QStringLiteral("Dressing"),
                         {{1401, QStringLiteral("Caesar")},
                          {1402, QStringLiteral("Olive oil & lemon")},
                          {1403, QStringLiteral("Balsamic")}}};
    const Group lunchSet{15,
                         QStringLiteral("Business lunch"),
                         {{1501, QStringLiteral("Chicken soup")},
                          {1502, QStringLiteral("Greek salad")},
                          {1503, QStringLiteral("Bread basket")}}};
    const Group crust{16,
                      QStringLiteral("Crust"),
                      {{1601, QStringLiteral("Thin")}, {1602, QStringLiteral("Gluten free")}}};
    const Group toppings{17,
                         QStringLiteral("Extra toppings"),
                         {{1701, QStringLiteral("Olives")},
                          {1702, QStringLiteral("Mushrooms")},
                          {1703, QStringLiteral("Rocket")},
                          {1704, QStringLiteral("Buffalo mozzarella")}}};
    const Group syrups{18,
                       QStringLiteral("Syrup"),
                       {{1801, QStringLiteral("Vanilla")}, {1802, QStringLiteral("Caramel")}}};
    const Group scoops{19,
                       QStringLiteral("Flavours"),
                       {{1901, QStringLiteral("Vanilla")},
                        {1902, QStringLiteral("Chocolate")},
                        {1903, QStringLiteral("Pistachio")}}};

    auto dish = [](int id, const QString &name, int seconds, const QString &portion, int serving,
                   const QList<Group> &groups = {}, const QStringList &cookingTypes = {}) {
        Dish made;
        made.productId = id;
        made.name = name;
        made.cookingSeconds = seconds;
        made.portionSize = portion;
        made.serving = serving;
        made.modifierGroups = groups;
        made.cookingTypes = cookingTypes;
        return made;
    };

    Dish lunch
            = dish(105, QStringLiteral("Business lunch"), 600, QStringLiteral("1"), 1, {lunchSet});
    lunch.mainNames = {QStringLiteral("Chicken soup"), QStringLiteral("Greek salad")};
    Dish steak = dish(201, QStringLiteral("Ribeye steak"), 1200, QStringLiteral("0.35"), 2,
                      {sauces, sides}, doneness());
    steak.soldByWeight = true;
    steak.exactlyOneCookingType = true;
    Dish burger = dish(204, QStringLiteral("Classic burger"), 600, QStringLiteral("1"), 2,
                       {burgerExtras, sides}, doneness());
    burger.exactlyOneCookingType = true;

    QList<MenuCatalog::Station> stations;
    stations.append(
            {1,
             QStringLiteral("Kitchen"),
             {dish(101, QStringLiteral("Caesar salad"), 420, QStringLiteral("1"), 1, {dressing},
                   {QStringLiteral("No croutons")}),
              dish(102, QStringLiteral("Chicken soup"), 300, QStringLiteral("300 ml"), 1),
              dish(103, QStringLiteral("Beef stroganoff"), 900, QStringLiteral("1"), 2, {sides}),
              dish(104, QStringLiteral("Mushroom risotto"), 1080, QStringLiteral("1"), 2, {},
                   {QStringLiteral("Vegan")}),
              lunch}});
    stations.append(
            {2,
             QStringLiteral("Grill"),
             {steak,
              dish(202, QStringLiteral("Grilled salmon"), 840, QStringLiteral("220 g"), 2, {sides}),
              dish(203, QStringLiteral("Chicken skewers"), 720, QStringLiteral("2 pcs"), 2,
                   {sauces}),
              burger}});
    stations.append(
            {3,
             QStringLiteral("Bar"),
             {dish(301, QStringLiteral("Espresso"), 60, QStringLiteral("30 ml"), 1, {syrups},
                   {QStringLiteral("Double"), QStringLiteral("Oat milk")}),
              dish(302, QStringLiteral("Mojito"), 180, QStringLiteral("400 ml"), 1, {},
                   {QStringLiteral("No sugar"), QStringLiteral("Alcohol free")}),
              dish(303, QStringLiteral("Fresh orange juice"), 120, QStringLiteral("0.3 l"), 1),
              dish(304, QStringLiteral("Lemonade"), 90, QStringLiteral("0.5 l"), 1, {},
                   {QStringLiteral("No ice")})}});
    stations.append({4,
                     QStringLiteral("Pizza"),
                     {dish(401, QStringLiteral("Margherita"), 780, QStringLiteral("32 cm"), 2,
                           {crust, toppings}),
                      // The quotes exercise the display's quote cleaning of product names.
                      dish(402, QStringLiteral("Pizza \"Diavola\""), 840, QStringLiteral("32 cm"),
                           2, {crust, toppings}, {QStringLiteral("Extra hot")}),
                      dish(403, QStringLiteral("Quattro formaggi"), 840, QStringLiteral("32 cm"), 2,
                           {crust})}});
    stations.append({5,
                     QStringLiteral("Desserts"),
                     {dish(501, QStringLiteral("Tiramisu"), 180, QStringLiteral("1"), 3),
                      dish(502, QStringLiteral("Cheesecake"), 240, QStringLiteral("1"), 3, {},
                           {QStringLiteral("Berry sauce")}),
                      dish(503, QStringLiteral("Ice cream"), 120, QStringLiteral("3 scoops"), 3,
                           {scoops})}});
    const QHash<QString, QStringList> notes{
        {QStringLiteral("Caesar salad"), {QStringLiteral("Dressing on the side"),
                                          QStringLiteral("Allergy: fish")}},
        {QStringLiteral("Chicken soup"), {QStringLiteral("No onions"), QStringLiteral("Extra hot")}},
        {QStringLiteral("Beef stroganoff"), {QStringLiteral("No onions"),
                                             QStringLiteral("Allergy: dairy")}},
        {QStringLiteral("Mushroom risotto"), {QStringLiteral("Allergy: dairy")}},
        {QStringLiteral("Ribeye steak"), {QStringLiteral("Sauce on the side"),
                                          // The quotes exercise the display's quote cleaning.
                                          QStringLiteral("Guest says \"no salt at all\"")}},
        {QStringLiteral("Grilled salmon"), {QStringLiteral("Allergy: nuts"),
                                            QStringLiteral("Serve with the mains")}},
        {QStringLiteral("Chicken skewers"), {QStringLiteral("Extra spicy")}},
        {QStringLiteral("Classic burger"), {QStringLiteral("No onions"), QStringLiteral("Extra spicy"),
                                            QStringLiteral("Allergy: gluten")}},
        {QStringLiteral("Mojito"), {QStringLiteral("Less ice")}},
        {QStringLiteral("Margherita"), {QStringLiteral("Cut in eight")}},
        {QStringLiteral("Tiramisu"), {QStringLiteral("Allergy: nuts")}},
        {QStringLiteral("Cheesecake"), {QStringLiteral("Birthday candle")}},
        {QStringLiteral("Ice cream"), {QStringLiteral("In a cup, not a cone")}},
    };
    for (MenuCatalog::Station &station : stations) {
        for (Dish &dish : station.dishes)
            dish.notes = notes.value(dish.name);
    }
    return stations;
}

} // namespace

// Each catalog owns its own copy of the stations, and stations() hands out a reference to it, so
// that reference is valid only as long as the catalog lives.
MenuCatalog::MenuCatalog()
    : m_stations(buildStations())
{ }

// One name is drawn for each new receipt, so the list must not be empty. The accented name also
// puts text outside ASCII into the stream.
QStringList MenuCatalog::waiterNames()
{
    return {QStringLiteral("Anna"),  QStringLiteral("Marco"),  QStringLiteral("Leila"),
            QStringLiteral("Tomás"), QStringLiteral("Sophie"), QStringLiteral("Jonas")};
}

// About one station block in ten carries one of these; the others send an empty comment.
QStringList MenuCatalog::stationComments()
{
    return {QStringLiteral("VIP guest"), QStringLiteral("Birthday: candle on the dessert"),
            QStringLiteral("Rush, please")};
}
