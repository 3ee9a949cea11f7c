/*
 * Turns the store's orders into list rows and keeps a QML view in step with them. A change signal
 * from the store queues one refresh, which has summarize build a fresh sorted list and hands it to
 * apply; apply edits the rows in place through remove, insert, move and dataChanged notices rather
 * than a model reset. Rows are matched between two refreshes by their key, the name and the
 * modifier text joined, and the highlight is stored as such a key, so it follows its product when
 * the row moves.
 */
#include "all_day_summary_model.h"

#include "models/json_form.h"
#include "models/shown_text.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

AllDaySummaryModel::AllDaySummaryModel(QObject *parent) : QAbstractListModel(parent) { }

int AllDaySummaryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

// The texts are bounded for display only; the key goes out whole, because toggleHighlight compares
// it with the stored keys.
QVariant AllDaySummaryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole: return row.key;
    case NameRole: return ShownText::bounded(row.name);
    case ModifiersRole: return ShownText::bounded(row.modifiers);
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
    // Without this the previous store would go on scheduling refreshes here.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &OrderNotifier::changed, this, &AllDaySummaryModel::scheduleRefresh);
    emit storeChanged();
    // Runs even while inactive, so rows of the previous store never linger.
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
    // The flag folds a burst into one rebuild: ten changes signalled before the event loop runs
    // again lead to a single refresh.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &AllDaySummaryModel::refresh, Qt::QueuedConnection);
}

void AllDaySummaryModel::refresh()
{
    // Cleared before the rebuild, so a change signalled from here on can queue another refresh.
    m_refreshQueued = false;
    apply(m_store ? summarize(m_store->getOrders()) : QList<Row>());
}

// The old and the new row both announce the role, since one loses the mark as the other gains it.
// An empty m_highlightedKey means that nothing is highlighted.
void AllDaySummaryModel::toggleHighlight(const QString &key)
{
    const QString previous = m_highlightedKey;
    // clearHighlight passes m_highlightedKey itself, so key may refer to the member assigned here
    // and must not be read after this line.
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

// A modifier with an empty key adds its titles without a prefix: an unnamed one with "garlic" and
// "Side" with "fries" give "garlic; Side: fries". No modifiers give an empty text.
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

// The separator keeps name and modifiers apart: "ab" without modifiers and "a" with "b" get
// different keys. summarize joins its row keys the same way, and both must change together.
QString AllDaySummaryModel::productKey(const OrderProduct &line)
{
    return line.name + QChar(0x1f) + modifierText(line);
}

qint64 AllDaySummaryModel::sum(qint64 a, qint64 b)
{
    // Both are counts of 1 to JsonForm::MaxInteger, or such sums: no overflow on the way.
    return std::min(a + b, JsonForm::MaxInteger);
}

namespace {

// Lines with the same name show the same product when their modifiers read the same (what
// productKey spells out); compared without building the key's text.
bool sameModifiers(const OrderProduct &a, const OrderProduct &b)
{
    if (a.modifiers.size() != b.modifiers.size())
        return false;
    for (qsizetype m = 0; m < a.modifiers.size(); ++m) {
        const Modifier &x = a.modifiers.at(m);
        const Modifier &y = b.modifiers.at(m);
        if (x.key != y.key || x.ingredients.size() != y.ingredients.size())
            return false;
        for (qsizetype i = 0; i < x.ingredients.size(); ++i) {
            if (x.ingredients.at(i).title != y.ingredients.at(i).title)
                return false;
        }
    }
    return true;
}

} // namespace

QList<AllDaySummaryModel::Row> AllDaySummaryModel::summarize(const QList<Order> &orders)
{
    // Rows by name first, each with the line it was made from and the next row of the same
    // name; the texts are made once per row at the end.
    struct Group
    {
        // Borrowed from orders, which outlives the call; the rows returned hold copies of the
        // texts.
        const OrderProduct *sample;
        // Index of the next row with this name, -1 at the end of the chain. If rows 0 and 2 are
        // both "Pizza", firstOfName gives 0 and groups[0].nextOfName is 2.
        qsizetype nextOfName;
    };
    QList<Row> rows;
    QList<Group> groups;
    QHash<QString, qsizetype> firstOfName;
    QSet<const OrderProduct *> counted;
    qsizetype lines = 0;
    for (const Order &order : orders) {
        for (const Station &station : order.stations)
            lines += station.orderProducts.size();
    }
    counted.reserve(lines);
    QSet<QString> blocks;
    for (const Order &order : orders) {
        // A block a repeated message brought again is the same food: it is made once.
        blocks.clear();
        for (const Station &station : order.stations) {
            if (station.isAbort)
                continue;
            // An unchanged size after the insert means the hash was already there, which saves a
            // separate lookup. Since blocks is emptied for each order, the same hash in two orders
            // counts twice. Cancelled blocks are skipped before this point, so they cannot hide a
            // live block with the same hash.
            const qsizetype blocksBefore = blocks.size();
            blocks.insert(station.stationHash);
            if (blocks.size() == blocksBefore)
                continue;
            for (const OrderProductPtr &line : station.orderProducts) {
                if (!line || !isToMake(station, *line))
                    continue;
                // A record shared by several blocks counts once.
                const qsizetype before = counted.size();
                counted.insert(line.data());
                if (counted.size() == before)
                    continue;
                auto first = firstOfName.find(line->name);
                qsizetype row = first == firstOfName.end() ? -1 : *first;
                qsizetype last = -1;
                // Follows the rows of this name until the modifiers match; last keeps the end of
                // the chain, where a new row is linked.
                while (row >= 0 && !sameModifiers(*groups.at(row).sample, *line)) {
                    last = row;
                    row = groups.at(row).nextOfName;
                }
                if (row < 0) {
                    row = rows.size();
                    rows.append(Row{QString(), line->name, QString(), 0, 0});
                    groups.append(Group{line.data(), -1});
                    if (last >= 0)
                        groups[last].nextOfName = row;
                    else
                        firstOfName.insert(line->name, row);
                }
                // Taken after the append above, since growing the list may move the rows and leave
                // an earlier reference dangling.
                qint64 &total = line->status == ProductStatus::new_ ? rows[row].newCount
                                                                    : rows[row].inProgressCount;
                total = sum(total, line->count);
            }
        }
    }
    for (qsizetype row = 0; row < rows.size(); ++row) {
        rows[row].modifiers = modifierText(*groups.at(row).sample);
        rows[row].key = rows.at(row).name + QChar(0x1f) + rows.at(row).modifiers;
    }
    // Name and modifiers break ties, so equal counts don't swap places between refreshes: with 3
    // each, "Pizza" stays ahead of "Soup".
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.count() != b.count())
            return a.count() > b.count();
        if (a.name != b.name)
            return a.name < b.name;
        return a.modifiers < b.modifiers;
    });
    return rows;
}

// Each change is wrapped in its begin and end call, as Qt's model contract demands, so the views
// stay consistent with m_rows at every step.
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
        // With A, x, y, B and both x and y gone, row 2 extends back to first 1, one removal covers
        // 1 to 2, and the loop goes on at row 0.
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
    // Rows before this index already match the fresh order. From A, B, C to C, A, D: B was removed
    // above, C moves to 0, A is in place, and D is inserted at 2.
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
                // The row always moves towards the front, so the destination is simply row,
                // without the offset Qt needs for downward moves.
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), row);
                m_rows.move(from, row);
                endMoveRows();
            }
            // Name and modifiers are part of the key, so an update under the same key announces
            // just the counts.
            if (m_rows.at(row) != wanted) {
                m_rows[row] = wanted;
                emit dataChanged(index(row), index(row),
                                 {CountRole, NewCountRole, InProgressCountRole});
            }
        }
        ++row;
    }

    // The row itself was removed above, so the property signal is enough and no dataChanged is
    // needed.
    if (!m_highlightedKey.isEmpty() && !freshKeys.contains(m_highlightedKey)) {
        // Nothing of it is left to make: no card to mark.
        m_highlightedKey.clear();
        emit highlightedKeyChanged();
    }
    // One row gone and another added leaves the count equal, and no signal is sent.
    if (count() != countBefore)
        emit countChanged();
}
