/*
 * Shows the lines of one station as rows, with one role per value. data() reads the line record
 * each time it is asked, so a change in a record needs no copying, only a dataChanged signal that
 * makes the views ask again. tick(), refreshLive() and setStation() differ in which rows and roles
 * they announce, and all go through emitRange(). Only the button flag is worked out ahead and
 * stored.
 */
#include "product_list_model.h"

#include "models/shown_text.h"

#include "board_rules.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

// Builds nested lists of maps whose string keys QML reads as properties, such as
// ingredients[0].title. A modifier without ingredients keeps its entry, with an empty list.
QVariantList modifierList(const QList<Modifier> &modifiers)
{
    QVariantList list;
    list.reserve(modifiers.size());
    for (const Modifier &modifier : modifiers) {
        QVariantList ingredients;
        ingredients.reserve(modifier.ingredients.size());
        for (const Ingredient &ingredient : modifier.ingredients) {
            ingredients.append(QVariantMap{{QStringLiteral("title"), ShownText::bounded(ingredient.title)},
                                           {QStringLiteral("status"), ingredient.status}});
        }
        list.append(QVariantMap{{QStringLiteral("key"), ShownText::bounded(modifier.key)},
                                {QStringLiteral("ingredients"), ingredients}});
    }
    return list;
}

} // namespace

ProductListModel::ProductListModel(const Station &station, bool isAllTab,
                                   const QString &managementType, QObject *parent)
    : QAbstractListModel(parent),
      m_station(station),
      m_showButton(BoardRules::showProductButton(station, isAllTab, managementType))
{
}

int ProductListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ProductListModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows outside the list and indexes that have a parent, so that at() below is only
    // called with a valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OrderProductPtr &line = m_station.orderProducts.at(index.row());
    // A null record still takes up its row, so row numbers keep matching the station's list, but
    // every role of it is empty.
    if (!line)
        return {};
    const OrderProduct &p = *line;
    switch (role) {
    case ProductHashRole: return p.productHash;
    case QuantityRole: return p.count;
    case NameRole: return ShownText::bounded(p.name);
    case PortionSizeRole: return ShownText::bounded(p.portionSize);
    case IsSoldByWeightRole: return p.isSoldByWeight;
    case IsSetRole: return p.isSet;
    case CookingNoteRole: return ShownText::bounded(p.cookingNote);
    case ShowNoteRole: return BoardRules::isShownText(p.cookingNote);
    case ServingTagRole: return BoardRules::servingTag(p);
    case ModifiersRole: return modifierList(p.modifiers);
    case CreatedAtRole: return p.createdAt;
    case StatusRole: return statusName(p.status);
    case IsReadyRole: return p.status == ProductStatus::ready;
    case IsInProgressRole: return p.status == ProductStatus::inProgress;
    case IsDelayRole: return p.isDelay;
    case CookingTimeRole: return p.cookingTime;
    // The same for every row, as it follows from the station; only setStation() changes it after
    // construction.
    case ShowButtonRole: return m_showButton;
    // Depends on the station's status as well as the line's, so a new station status can change
    // this value while the line stays the same.
    case ShowCookingTimeRole: return BoardRules::showsCookingTime(p.status, m_station.status);
    default: return {};
    }
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    return {
            {ProductHashRole, "productHash"},
            {QuantityRole, "quantity"},
            {NameRole, "name"},
            {PortionSizeRole, "portionSize"},
            {IsSoldByWeightRole, "isSoldByWeight"},
            {IsSetRole, "isSet"},
            {CookingNoteRole, "cookingNote"},
            {ShowNoteRole, "showNote"},
            {ServingTagRole, "servingTag"},
            {ModifiersRole, "modifiers"},
            {CreatedAtRole, "createdAt"},
            {StatusRole, "status"},
            {IsReadyRole, "isReady"},
            {IsInProgressRole, "isInProgress"},
            {IsDelayRole, "isDelay"},
            {CookingTimeRole, "cookingTime"},
            {ShowButtonRole, "showButton"},
            {ShowCookingTimeRole, "showCookingTime"},
    };
}

QVariant ProductListModel::record(int row) const
{
    // Only a row outside the list gives an invalid variant. A null record inside it comes back as
    // a valid variant that holds a null pointer.
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(m_station.orderProducts.at(row));
}

void ProductListModel::tick()
{
    // Announces no status role, so a line that has just entered or left progress needs
    // refreshLive() or setStation() to redraw fully.
    emitRange(true, {CookingTimeRole, IsDelayRole});
}

void ProductListModel::refreshLive()
{
    emitRange(false, {StatusRole, IsReadyRole, IsInProgressRole, IsDelayRole, CookingTimeRole,
                      ShowCookingTimeRole});
}

// Signals no reset and no inserted or removed rows, so the new station must have as many lines as
// the old one. StationListModel::updateInPlace() makes sure of this by comparing the records
// first.
void ProductListModel::setStation(const Station &station, bool isAllTab,
                                  const QString &managementType)
{
    // Both members are replaced before the signal, because views may call data() while it is being
    // delivered.
    m_station = station;
    m_showButton = BoardRules::showProductButton(station, isAllTab, managementType);
    emitRange(false, {StatusRole, IsReadyRole, IsInProgressRole, IsDelayRole, CookingTimeRole,
                      ShowButtonRole, ShowCookingTimeRole, QuantityRole});
}

// Sends one signal for the span from the first matching row to the last. With rows 1 and 3 in
// progress it covers 1 to 3; row 2 is merely read again.
void ProductListModel::emitRange(bool inProgressOnly, const QList<int> &roles)
{
    int first = -1;
    int last = -1;
    for (int row = 0; row < count(); ++row) {
        const OrderProductPtr &line = m_station.orderProducts.at(row);
        if (inProgressOnly && (!line || line->status != ProductStatus::inProgress))
            continue;
        if (first < 0)
            first = row;
        last = row;
    }
    // first is still -1 when no row matched or the list is empty, and then nothing is signalled.
    if (first >= 0)
        emit dataChanged(index(first), index(last), roles);
}
