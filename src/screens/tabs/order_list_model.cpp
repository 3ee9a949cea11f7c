/*
 * Shows one tab's view of the order store as list rows and brings them up to date by difference,
 * so that cards survive a change. A store change queues refresh(), which builds fresh entries,
 * matches them to the rows by key, and removes, moves, inserts or updates rows. Two signatures per
 * entry decide whether its header, its station cards or neither has to change. Station models are
 * made on demand by stations() and given up by dropStations(). Clock ticks go straight to the
 * existing station models without a refresh.
 */
#include "order_list_model.h"

#include "helper/storage_helper.h"
#include "models/shown_text.h"
#include "notifiers/cooking_clock.h"
#include "widgets/board_rules.h"
#include "widgets/order_aging.h"
#include "widgets/station_list_model.h"

#include <QHashFunctions>
#include <QSet>

namespace {

// What an order card's header shows.
size_t headerSignature(const Order &order, qint64 waitingSince)
{
    // updateInPlace() announces the header roles only when this value changes, so a field shown in
    // the header but left out here would keep its old text on the card.
    return qHashMulti(0, order.id, order.dailyId, order.orderNumber, order.saleType,
                      order.tableName, order.waiterName, order.guestCount, waitingSince);
}

QString receiptOf(const Order &order)
{
    // The separator keeps pairs apart: without it, id "1" with cid "23" and id "12" with cid "3"
    // would both give "123".
    return order.id + QChar(0x1f) + order.cid;
}

// What an order card's station cards are made from, apart from the live values (cooking
// time and delay) that the cards read from the shared product records.
size_t bodySignature(const Order &order, size_t seed)
{
    size_t hash = seed;
    for (const Station &station : order.stations) {
        hash = qHashMulti(hash, station.stationHash, station.name, station.comment,
                          int(station.status), station.colorCode, station.isAbort,
                          station.orderProducts.size());
        for (const OrderProductPtr &product : station.orderProducts) {
            // The address counts, not just the content: cards read live values from the shared
            // record, so a replaced record must change the signature even if it looks the same.
            hash = qHashMulti(hash, quintptr(product.data()));
            if (product)
                hash = qHashMulti(hash, int(product->status), product->count);
        }
    }
    return hash;
}

} // namespace

OrderListModel::OrderListModel(QObject *parent) : QAbstractListModel(parent) { }

OrderListModel::~OrderListModel() = default;

int OrderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Order &order = m_entries.at(index.row()).order;
    switch (role) {
    case OrderIdRole: return order.id;
    case GuestCountRole: return order.guestCount;
    case OrderNumberRole: return ShownText::bounded(order.orderNumber);
    case ShowOrderNumberRole: return BoardRules::isShownText(order.orderNumber);
    case DailyIdRole: return ShownText::bounded(order.dailyId);
    case ShowDailyIdRole: return BoardRules::isShownText(order.dailyId);
    case WaiterTableRole:
        return BoardRules::shownText(order.waiterName) + QStringLiteral(" / ")
                + BoardRules::shownText(order.tableName);
    case SaleTypeRole: return int(BoardRules::saleType(order.saleType));
    // Asking for this role builds the station model if the row has none yet.
    case StationsRole: return QVariant::fromValue<QObject *>(stations(index.row()));
    case StationCountRole: return int(order.stations.size());
    // Milliseconds since the epoch fit a double exactly, and a double is what QML numbers are.
    case WaitingSinceRole: return double(m_entries.at(index.row()).waitingSince);
    case TableNameRole: return BoardRules::shownText(order.tableName);
    default: return {};
    }
}

QHash<int, QByteArray> OrderListModel::roleNames() const
{
    return {
            {OrderIdRole, "orderId"},
            {GuestCountRole, "guestCount"},
            {OrderNumberRole, "orderNumber"},
            {ShowOrderNumberRole, "showOrderNumber"},
            {DailyIdRole, "dailyId"},
            {ShowDailyIdRole, "showDailyId"},
            {WaiterTableRole, "waiterTable"},
            {SaleTypeRole, "saleType"},
            {StationsRole, "stations"},
            {StationCountRole, "stationCount"},
            {WaitingSinceRole, "waitingSince"},
            {TableNameRole, "tableName"},
    };
}

void OrderListModel::classBegin()
{
    // QML calls this before it sets the properties, so store and tab can arrive in either order
    // and cost one refresh in componentComplete(). A model created from C++ stays complete from
    // the start.
    m_complete = false;
}

void OrderListModel::componentComplete()
{
    m_complete = true;
    refresh();
}

void OrderListModel::setStore(OrderNotifier *store)
{
    if (m_store == store)
        return;
    if (m_store) {
        disconnect(m_store, nullptr, this, nullptr);
        // The clock is a separate object, so disconnecting from the store does not cover it.
        disconnect(m_store->cookingClock(), nullptr, this, nullptr);
    }
    m_store = store;
    // Another store's revision could happen to be the same number, and refresh() would then keep
    // the old store's rows.
    m_shownRevision.reset();
    if (m_store) {
        connect(m_store, &OrderNotifier::changed, this, &OrderListModel::scheduleRefresh);
        connect(m_store->cookingClock(), &CookingClock::ticked, this, &OrderListModel::onTick);
    }
    emit storeChanged();
    if (m_complete)
        refresh();
}

void OrderListModel::setTab(Tab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit tabChanged();
    if (m_complete) {
        // Another tab's cards: nothing of the old rows applies.
        resetTo({});
        refresh();
    }
}

void OrderListModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    // Without a store change during the inactive time the rows are still current and nothing is
    // done.
    if (m_active && m_staleWhileInactive && m_complete)
        refresh();
}

const QList<Order> &OrderListModel::view(OrderNotifier *store, Tab tab)
{
    store->updateCacheIfNeeded();
    switch (tab) {
    case Tab::Cooking: return store->cookingOrders();
    case Tab::Delay: return store->delayOrders();
    case Tab::Abort: return store->abortOrders();
    case Tab::Ready: return store->readyOrders();
    case Tab::All: break;
    }
    return store->allOrders();
}

void OrderListModel::scheduleRefresh()
{
    if (!m_active) {
        m_staleWhileInactive = true;
        return;
    }
    if (m_refreshQueued)
        return;
    // Further changes before the event loop runs find the flag set and add no second call. If
    // refresh() is called directly in between, the queued call still comes, but finds the revision
    // unchanged and just restarts the timers.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &OrderListModel::refresh, Qt::QueuedConnection);
}

QHash<QString, qint64> OrderListModel::waitingSinceByReceipt() const
{
    // A tab's copy holds only the tab's stations: the age counts every line of the order.
    QHash<QString, qint64> waiting;
    if (!m_store)
        return waiting;
    for (const Order &order : m_store->getOrders()) {
        const qint64 since = OrderAging::waitingSince(order);
        if (since == 0)
            continue;
        // A new key starts at 0, meaning no time yet, so 0 needs its own case: times 500 and 300
        // give 500, then 300, while a plain minimum would stay at 0.
        qint64 &oldest = waiting[receiptOf(order)];
        oldest = oldest == 0 ? since : std::min(oldest, since);
    }
    return waiting;
}

QList<OrderListModel::Entry> OrderListModel::buildEntries(const QList<Order> &view) const
{
    const QHash<QString, qint64> waiting = waitingSinceByReceipt();
    // Management type and tab kind shape every card, so as the seed they change all body
    // signatures at once when either changes.
    const size_t seed = qHashMulti(0, m_managementType, isAllTab());
    QList<Entry> entries;
    entries.reserve(view.size());
    QHash<QString, int> seen;
    for (const Order &order : view) {
        Entry entry;
        // The same receipt can stand twice in the list; its occurrence keeps the keys apart.
        const QString identity = receiptOf(order);
        // Two copies of one receipt end in 0 and 1, which makes the keys unique, as the search in
        // refresh() requires. If the first copy leaves, the second takes over the key ending in 0
        // and the signatures show what differs.
        entry.key = identity + QChar(0x1f) + QString::number(seen[identity]++);
        entry.order = order;
        entry.waitingSince = waiting.value(identity);
        entry.headerSignature = headerSignature(order, entry.waitingSince);
        entry.bodySignature = bodySignature(order, seed);
        entry.hasCookingProduct = BoardRules::hasCookingProduct(order);
        entries.append(std::move(entry));
    }
    return entries;
}

void OrderListModel::refresh()
{
    // Cleared before the work, so a store change reported while the rows are being updated can
    // queue another refresh.
    m_refreshQueued = false;
    m_staleWhileInactive = false;
    const int countBefore = count();
    if (!m_store) {
        resetTo({});
    } else {
        // Settings are read when used: a new management type gives every card new buttons.
        const QString managementType = StorageHelper::instance()->getManagementType();
        // view() has to come before viewRevision(): it updates the store's cache, so the revision
        // read afterwards belongs to the list it returned.
        const QList<Order> &shown = view(m_store, m_tab);
        // An empty m_shownRevision equals no number, so the first refresh, or one after a reset,
        // takes the full path.
        if (m_shownRevision == viewRevision() && managementType == m_managementType) {
            // The same view as the rows show (a line of another tab turned overdue): only the
            // station timers start again from the records.
            onRestart();
            return;
        }
        m_managementType = managementType;
        m_shownRevision = viewRevision();
        // The orders are copied here, and the store's list is not read again once row signals
        // start going out.
        QList<Entry> fresh = buildEntries(shown);
        // Rows in place even for the first order of an empty board or the last one leaving:
        // a reset would rebuild every card of the tab.
        {
            QSet<QString> freshKeys;
            freshKeys.reserve(fresh.size());
            for (const Entry &entry : std::as_const(fresh))
                freshKeys.insert(entry.key);

            // Orders that left the view, removed in runs from the back.
            for (int row = count() - 1; row >= 0; --row) {
                if (freshKeys.contains(m_entries.at(row).key))
                    continue;
                // Rows A B C D with only A and D still in the view: C starts the run, first goes
                // back to B, and rows 1 to 2 leave in one removal. The row before first is known
                // to stay, so the loop may go on from there.
                int first = row;
                while (first > 0 && !freshKeys.contains(m_entries.at(first - 1).key))
                    --first;
                beginRemoveRows(QModelIndex(), first, row);
                // An entry does not delete its station model itself; without this the model would
                // live on as a child of this one.
                for (int r = first; r <= row; ++r)
                    dropStations(m_entries[r]);
                m_entries.remove(first, row - first + 1);
                endRemoveRows();
                row = first;
            }

            // Every row left is in the fresh view: walk both in the fresh order.
            QSet<QString> currentKeys;
            // Taken after the removals and not extended by the inserts below, so a key in it
            // belongs to an old row that has to be kept.
            currentKeys.reserve(m_entries.size());
            for (const Entry &entry : std::as_const(m_entries))
                currentKeys.insert(entry.key);
            // Throughout the walk the rows before row match the fresh entries before i, one for
            // one.
            int row = 0;
            for (int i = 0; i < fresh.size();) {
                if (row < count() && m_entries.at(row).key == fresh.at(i).key) {
                    updateInPlace(row, std::move(fresh[i]));
                    ++row;
                    ++i;
                    continue;
                }
                if (currentKeys.contains(fresh.at(i).key)) {
                    // Moved up (the list was reordered): bring the row here and keep its cards.
                    int from = row + 1;
                    // The search needs no end check: the key is among the old rows, the rows above
                    // are already matched to other keys, and the current row was just compared.
                    while (m_entries.at(from).key != fresh.at(i).key)
                        ++from;
                    beginMoveRows(QModelIndex(), from, from, QModelIndex(), row);
                    m_entries.move(from, row);
                    endMoveRows();
                    // Neither index advances; the next pass finds the keys equal and updates the
                    // moved row. Rows A B C with fresh order C A B take one move, then three
                    // updates.
                    continue;
                }
                // New orders, inserted in one run.
                int last = i;
                while (last + 1 < fresh.size() && !currentKeys.contains(fresh.at(last + 1).key))
                    ++last;
                // Rows A B with fresh A X Y B: at i = 1 the run is X and Y, inserted as rows 1 to
                // 2, and both indexes go on at 3, where B matches.
                const int runLength = last - i + 1;
                beginInsertRows(QModelIndex(), row, row + runLength - 1);
                for (int k = 0; k < runLength; ++k)
                    m_entries.insert(row + k, std::move(fresh[i + k]));
                endInsertRows();
                row += runLength;
                i += runLength;
            }
        }
    }
    // Told once, after all steps, so a refresh that swaps one order for another does not signal a
    // new count.
    if (count() != countBefore)
        emit countChanged();
}

void OrderListModel::updateInPlace(int row, Entry &&fresh)
{
    Entry &entry = m_entries[row];
    const QModelIndex at = index(row);
    entry.hasCookingProduct = fresh.hasCookingProduct;
    entry.waitingSince = fresh.waitingSince;
    const bool headerChanged = entry.headerSignature != fresh.headerSignature;
    const bool bodyChanged = entry.bodySignature != fresh.bodySignature;
    // A tap changes statuses, not the shape of the card: its station rows are updated where
    // they stand rather than made again.
    const bool stationsKept = bodyChanged && entry.stations
            && entry.stations->updateInPlace(fresh.order, m_managementType, currentTick());
    if (bodyChanged) {
        if (!stationsKept)
            dropStations(entry);
        entry.order = std::move(fresh.order);
    } else if (headerChanged) {
        // The body is unchanged, so the row takes over the fresh header fields and puts its own
        // station list back.
        QList<Station> stations = std::move(entry.order.stations);
        entry.order = std::move(fresh.order);
        entry.order.stations = std::move(stations);
    }
    entry.headerSignature = fresh.headerSignature;
    entry.bodySignature = fresh.bodySignature;

    // Signals come after the entry is complete, because slots such as BoardSelection::follow()
    // read the row's new order at once.
    if (headerChanged) {
        emit dataChanged(at, at,
                         {OrderIdRole, GuestCountRole, OrderNumberRole, ShowOrderNumberRole,
                          DailyIdRole, ShowDailyIdRole, WaiterTableRole, SaleTypeRole,
                          WaitingSinceRole, TableNameRole});
    }
    // This makes views ask for the stations role again, and that builds the new model. If the old
    // model was kept, the role still returns the same object and nothing is announced here.
    if (bodyChanged && !stationsKept)
        emit dataChanged(at, at, {StationsRole, StationCountRole});
    else if (!bodyChanged && entry.stations)
        entry.stations->restart(currentTick());
}

void OrderListModel::resetTo(QList<Entry> entries)
{
    // The rows no longer show that revision; left in place, it would let the next refresh() stop
    // early and leave the tab empty.
    m_shownRevision.reset();
    beginResetModel();
    for (Entry &entry : m_entries)
        dropStations(entry);
    m_entries = std::move(entries);
    endResetModel();
}

void OrderListModel::dropStations(Entry &entry)
{
    if (!entry.stations)
        return;
    // Cards still bound to it let go during this event; it goes after that.
    entry.stations->deleteLater();
    entry.stations = nullptr;
}

StationListModel *OrderListModel::stations(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    const Entry &entry = m_entries.at(row);
    if (!entry.stations) {
        // This model becomes the parent, so station models still in use are destroyed with it; the
        // const_cast is needed because data() is const and leads here.
        entry.stations = new StationListModel(entry.order, isAllTab(), m_managementType,
                                              currentTick(),
                                              const_cast<OrderListModel *>(this));
        ++m_stationModelsMade;
    }
    return entry.stations;
}

QString OrderListModel::rowKey(int row) const
{
    return row >= 0 && row < count() ? m_entries.at(row).key : QString();
}

int OrderListModel::rowOfKey(const QString &key) const
{
    for (int row = 0; row < count(); ++row) {
        if (m_entries.at(row).key == key)
            return row;
    }
    return -1;
}

const Order *OrderListModel::orderAt(int row) const
{
    // The pointer leads into m_entries, so use it before the rows change again and do not keep it.
    return row >= 0 && row < count() ? &m_entries.at(row).order : nullptr;
}

void OrderListModel::onTick()
{
    const qint64 tick = currentTick();
    for (const Entry &entry : std::as_const(m_entries)) {
        // Rows with nothing cooking are skipped, and a row whose cards were never asked for gets
        // no station model just for a tick.
        if (entry.stations && entry.hasCookingProduct)
            entry.stations->tick(tick);
    }
}

void OrderListModel::onRestart()
{
    const qint64 tick = currentTick();
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.stations)
            entry.stations->restart(tick);
    }
}

quint64 OrderListModel::viewRevision() const
{
    if (!m_store)
        return 0;
    // The Delay tab has its own revision and the other tabs share one, so a stored number means
    // nothing after a switch; setTab() on a completed model clears it through resetTo().
    return m_tab == Tab::Delay ? m_store->delayViewRevision() : m_store->viewsRevision();
}

qint64 OrderListModel::currentTick() const
{
    return m_store ? m_store->cookingClock()->ticks() : 0;
}
