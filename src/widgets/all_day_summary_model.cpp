#include "all_day_summary_model.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

AllDaySummaryModel::AllDaySummaryModel(QObject *parent) : QAbstractListModel(parent) { }

int AllDaySummaryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant AllDaySummaryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole: return row.key;
    case NameRole: return row.name;
    case ModifiersRole: return row.modifiers;
    case CountRole: return row.count();
    case NewCountRole: return row.newCount;
    case InProgressCountRole: return row.inProgressCount;
    case HighlightedRole: return !m_highlightedKey.isEmpty() && row.key == m_highlightedKey;
    default: return {};
    }
}

QHash<int, QByteArray> AllDaySummaryModel::roleNames() const
{
    return {
            {KeyRole, "key"},
            {NameRole, "name"},
            {ModifiersRole, "modifiers"},
            {CountRole, "count"},
            {NewCountRole, "newCount"},
            {InProgressCountRole, "inProgressCount"},
            {HighlightedRole, "highlighted"},
    };
}

void AllDaySummaryModel::setStore(OrderNotifier *store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &OrderNotifier::changed, this, &AllDaySummaryModel::scheduleRefresh);
    emit storeChanged();
    refresh();
}

void AllDaySummaryModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    if (m_active)
        refresh();
}

void AllDaySummaryModel::scheduleRefresh()
{
    if (!m_active || m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &AllDaySummaryModel::refresh, Qt::QueuedConnection);
}

void AllDaySummaryModel::refresh()
{
    m_refreshQueued = false;
    apply(m_store ? summarize(m_store->getOrders()) : QList<Row>());
}

void AllDaySummaryModel::toggleHighlight(const QString &key)
{
    const QString previous = m_highlightedKey;
    m_highlightedKey = previous == key ? QString() : key;
    for (int row = 0; row < count(); ++row) {
        const QString &rowKey = m_rows.at(row).key;
        if (rowKey == previous || rowKey == m_highlightedKey)
            emit dataChanged(index(row), index(row), {HighlightedRole});
    }
    emit highlightedKeyChanged();
}

void AllDaySummaryModel::clearHighlight()
{
    if (!m_highlightedKey.isEmpty())
        toggleHighlight(m_highlightedKey);
}

bool AllDaySummaryModel::isToMake(const Station &station, const OrderProduct &line)
{
    return !station.isAbort && !line.isAbort
            && (line.status == ProductStatus::new_ || line.status == ProductStatus::inProgress);
}

QString AllDaySummaryModel::modifierText(const OrderProduct &line)
{
    QStringList groups;
    groups.reserve(line.modifiers.size());
    for (const Modifier &modifier : line.modifiers) {
        QStringList titles;
        titles.reserve(modifier.ingredients.size());
        for (const Ingredient &ingredient : modifier.ingredients)
            titles.append(ingredient.title);
        groups.append(modifier.key.isEmpty() ? titles.join(QStringLiteral(", "))
                                             : modifier.key + QStringLiteral(": ")
                                                     + titles.join(QStringLiteral(", ")));
    }
    return groups.join(QStringLiteral("; "));
}

QString AllDaySummaryModel::productKey(const OrderProduct &line)
{
    return line.name + QChar(0x1f) + modifierText(line);
}

QList<AllDaySummaryModel::Row> AllDaySummaryModel::summarize(const QList<Order> &orders)
{
    QList<Row> rows;
    QHash<QString, qsizetype> rowOfKey;
    QSet<const OrderProduct *> counted;
    for (const Order &order : orders) {
        for (const Station &station : order.stations) {
            for (const OrderProductPtr &line : station.orderProducts) {
                if (!line || !isToMake(station, *line) || counted.contains(line.data()))
                    continue;
                counted.insert(line.data());
                const QString key = productKey(*line);
                auto found = rowOfKey.constFind(key);
                if (found == rowOfKey.constEnd()) {
                    found = rowOfKey.insert(key, rows.size());
                    rows.append(Row{key, line->name, modifierText(*line), 0, 0});
                }
                Row &row = rows[*found];
                (line->status == ProductStatus::new_ ? row.newCount : row.inProgressCount) +=
                        line->count;
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.count() != b.count())
            return a.count() > b.count();
        if (a.name != b.name)
            return a.name < b.name;
        return a.modifiers < b.modifiers;
    });
    return rows;
}

void AllDaySummaryModel::apply(QList<Row> fresh)
{
    const int countBefore = count();
    QSet<QString> freshKeys;
    freshKeys.reserve(fresh.size());
    for (const Row &row : std::as_const(fresh))
        freshKeys.insert(row.key);

    // Products no longer to make, removed in runs from the back.
    for (int row = count() - 1; row >= 0; --row) {
        if (freshKeys.contains(m_rows.at(row).key))
            continue;
        int first = row;
        while (first > 0 && !freshKeys.contains(m_rows.at(first - 1).key))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    // Every row left is in the fresh list: walk both in the fresh order.
    QSet<QString> currentKeys;
    currentKeys.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        currentKeys.insert(row.key);
    int row = 0;
    for (const Row &wanted : std::as_const(fresh)) {
        if (!currentKeys.contains(wanted.key)) {
            beginInsertRows(QModelIndex(), row, row);
            m_rows.insert(row, wanted);
            endInsertRows();
        } else {
            if (m_rows.at(row).key != wanted.key) {
                int from = row + 1;
                while (m_rows.at(from).key != wanted.key)
                    ++from;
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), row);
                m_rows.move(from, row);
                endMoveRows();
            }
            if (m_rows.at(row) != wanted) {
                m_rows[row] = wanted;
                emit dataChanged(index(row), index(row),
                                 {CountRole, NewCountRole, InProgressCountRole});
            }
        }
        ++row;
    }

    if (!m_highlightedKey.isEmpty() && !freshKeys.contains(m_highlightedKey)) {
        // Nothing of it is left to make: no card to mark.
        m_highlightedKey.clear();
        emit highlightedKeyChanged();
    }
    if (count() != countBefore)
        emit countChanged();
}
