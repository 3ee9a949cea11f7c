#include "order_notifier.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/helper.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "models/shown_text.h"
#include "notifiers/cooking_clock.h"
#include "platform/crash_reporter.h"
#include "storage/order_box.h"
#include "storage/settings_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

namespace {

constexpr int StalePeriodMs = 1000;
constexpr int LoadTestCopies = 200;

// One view: the stations that pass stationRule, each with the lines that pass productRule.
// Stations and orders left without lines are skipped. The lines are the store's own records.
// positions, when given, receives the place in orders of each order of the result.
template<typename StationRule, typename ProductRule>
QList<Order> buildView(const QList<Order> &orders, StationRule stationRule, ProductRule productRule,
                       QList<qsizetype> *positions = nullptr)
{
    QList<Order> result;
    if (positions)
        positions->clear();
    for (qsizetype at = 0; at < orders.size(); ++at) {
        const Order &order = orders.at(at);
        QList<Station> stations;
        for (const Station &station : order.stations) {
            if (!stationRule(station))
                continue;
            QList<OrderProductPtr> products;
            for (const OrderProductPtr &product : station.orderProducts) {
                if (product && productRule(station, *product))
                    products.append(product);
            }
            if (products.isEmpty())
                continue;
            Station copy = Station::fromStation(station);
            copy.orderProducts = std::move(products);
            stations.append(std::move(copy));
        }
        if (stations.isEmpty())
            continue;
        Order copy = Order::fromOrder(order);
        copy.stations = std::move(stations);
        result.append(std::move(copy));
        if (positions)
            positions->append(at);
    }
    return result;
}

bool anyStation(const Station &) { return true; }

bool isDelayedLine(const Station &, const OrderProduct &p)
{
    return p.status == ProductStatus::inProgress && p.isDelay;
}

// Where a block's copies stand: in every order with the id, every block of the same kind (open
// or cancellation) with the hash. A repeated message's copies move together; a cancellation
// never moves with them. Indices, not references: a terminal post may read the store meanwhile.
struct BlockAt
{
    qsizetype order;
    qsizetype station;
};

QList<BlockAt> copiesOf(const QList<Order> &orders, const Order &order, const Station &station)
{
    QList<BlockAt> copies;
    for (qsizetype i = 0; i < orders.size(); ++i) {
        if (orders.at(i).id != order.id)
            continue;
        const QList<Station> &stations = orders.at(i).stations;
        for (qsizetype j = 0; j < stations.size(); ++j) {
            if (stations.at(j).stationHash == station.stationHash
                && stations.at(j).isAbort == station.isAbort)
                copies.append({ i, j });
        }
    }
    return copies;
}

// Every line a cook's action on a view's order, station and line reaches: every line with the
// hash in every copy of the block.
QList<OrderProductPtr> everyMatchingLine(const QList<Order> &orders, const Order &order,
                                         const Station &station, const OrderProductPtr &product)
{
    QList<OrderProductPtr> lines;
    if (!product)
        return lines;
    for (const BlockAt &at : copiesOf(orders, order, station)) {
        for (const OrderProductPtr &line : orders.at(at.order).stations.at(at.station).orderProducts) {
            if (line && line->productHash == product->productHash)
                lines.append(line);
        }
    }
    return lines;
}

// Takes up to quantity off the block's lines with the hash, in order; returns how much it took.
qint64 takeOff(Station &block, const QString &productHash, qint64 quantity)
{
    qint64 taken = 0;
    for (const OrderProductPtr &line : std::as_const(block.orderProducts)) {
        if (!line || line->productHash != productHash || taken >= quantity)
            continue;
        const qint64 part = std::min(line->count, quantity - taken);
        line->count -= part;
        taken += part;
    }
    return taken;
}

} // namespace

OrderNotifier::OrderNotifier(QObject *parent)
    : OrderNotifier(std::make_shared<MonotonicClock>(), parent)
{
}

OrderNotifier::OrderNotifier(std::shared_ptr<MonotonicClock> clock, QObject *parent)
    : QObject(parent),
      m_wallClock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_cookingClock(new CookingClock(std::move(clock), this))
{
    connect(m_cookingClock, &CookingClock::advanced, this, [this](qint64 seconds) {
        // A product that turns overdue belongs on the Delay tab and in its count at once.
        QList<qsizetype> overdue;
        if (CookingClock::advanceProducts(m_orders, seconds, &overdue))
            takeIntoDelayView(overdue);
    });
    m_cookingClock->start();
    connect(StorageHelper::instance()->settings(), &SettingsStore::writeFailingChanged, this,
            &OrderNotifier::storageWarningChanged);
    // A warning raised at start is worded once the translations are in.
    connect(Helper::instance(), &Helper::translationsChanged, this,
            &OrderNotifier::storageWarningChanged);
    m_statusSave.setSingleShot(true);
    m_statusSave.setInterval(StatusSaveDelayMsecs);
    connect(&m_statusSave, &QTimer::timeout, this, [this] {
        if (!m_dirty.isEmpty() || !m_removed.isEmpty())
            saveOrders();
    });
}

void OrderNotifier::scheduleStatusSave()
{
    // Before the store read the box, a save would replace the stored list with this one.
    if (m_synced && !m_statusSave.isActive())
        m_statusSave.start();
}

OrderNotifier::~OrderNotifier() = default;

void OrderNotifier::notify()
{
    emit changed();
}

// ---- The order list and incoming orders ----

quint64 OrderNotifier::acceptOrderr(const Order &order)
{
    // Merged first, so the ticket returned belongs to a save that includes this order.
    mergeOrder(order);
    return saveOrders();
}

void OrderNotifier::mergeOrder(const Order &order, std::optional<qint64> receivedMs)
{
    for (const Station &station : order.stations) {
        const bool known = std::any_of(
                m_notificationStations.cbegin(), m_notificationStations.cend(),
                [&station](const Station &s) {
                    // One tile per name as the notice draws it: a long name is compared no
                    // further than it is shown.
                    return s.isAbort == station.isAbort && ShownText::sameShown(s.name, station.name);
                });
        if (!known) {
            DebugLog::instance()->info(lcBoard, QStringLiteral("add station to notificationStations: ")
                                       + ShownText::bounded(station.name));
            m_notificationStations.append(station);
        }
    }

    // The merged order is removed by the position it was found at, not by its stored index:
    // loaded and load-test orders carry indices that need not match their positions.
    const qsizetype found = mergeIntoExisting(order);
    qsizetype placed = -1;
    if (found >= 0) {
        const Order merged = m_orders.takeAt(found);
        const RowMark row = m_rows.takeAt(found);
        placed = insertOrder(
                merged.copyWith(order.id, std::nullopt, std::nullopt, order.tableName), row.key);
    } else {
        placed = insertOrder(order, newKey());
    }
    reorder();
    // The receipt's new blocks arrive; its earlier ones may take its new id.
    const qint64 now = m_wallClock();
    m_serviceTimes.observe(m_orders.at(placed), now, receivedMs.value_or(now));
    notify();
}

// Joins the order to the first stored one with the same cid and returns its position, or -1 when
// there is none. Incoming stations go in front: stored blocks A, B and an incoming C become C, A,
// B, the newest-first order that removeStation() relies on. The stored order also takes over the
// incoming id, so an id can change while the cid stays.
qsizetype OrderNotifier::mergeIntoExisting(const Order &order)
{
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        Order &stored = m_orders[i];
        if (stored.cid != order.cid)
            continue;
        stored.id = order.id;
        QList<Station> stations = order.stations;
        stations.append(stored.stations);
        stored.stations = std::move(stations);
        markDirty(i);
        return i;
    }
    return -1;
}

// Does more than look: a match is merged into the stored order, which stays at its position, and
// the merged order is returned. Nothing is notified here.
Order OrderNotifier::checkIfExist(const Order &order)
{
    const qsizetype found = mergeIntoExisting(order);
    return found >= 0 ? m_orders.at(found) : Order::notFound();
}

// Adds without looking for an order of the same cid; mergeOrder() is the way in that joins them.
void OrderNotifier::addOrder(const Order &order)
{
    insertOrder(order, newKey());
}

qsizetype OrderNotifier::insertOrder(const Order &order, qint64 key)
{
    // In place: a copy of the whole list per arrival costs more than the merge itself.
    // Places leave the other rows where they are.
    const bool front = StorageHelper::instance()->getPositionType() == QLatin1String("left");
    if (front) {
        m_orders.prepend(order);
        m_rows.prepend({key, m_rows.isEmpty() ? 0 : m_rows.first().place - 1});
    } else {
        m_orders.append(order);
        m_rows.append({key, m_rows.isEmpty() ? 0 : m_rows.last().place + 1});
    }
    m_dirty.insert(key);
    listChanged();
    return front ? 0 : m_orders.size() - 1;
}

void OrderNotifier::markDirty(qsizetype position)
{
    // Remembered by key, because positions can shift between this mark and the next save while the
    // key travels with its row.
    m_dirty.insert(m_rows.at(position).key);
}

QList<qsizetype> OrderNotifier::markOrdersHolding(const QList<OrderProductPtr> &lines)
{
    // Line records can be shared between orders (load-test copies, repeated blocks).
    QSet<const OrderProduct *> changed;
    for (const OrderProductPtr &line : lines)
        changed.insert(line.data());
    changed.remove(nullptr);
    QList<qsizetype> marked;
    if (changed.isEmpty())
        return marked;
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        const bool holds = std::any_of(
                m_orders.at(i).stations.cbegin(), m_orders.at(i).stations.cend(),
                [&changed](const Station &station) {
                    return std::any_of(station.orderProducts.cbegin(),
                                       station.orderProducts.cend(),
                                       [&changed](const OrderProductPtr &line) {
                                           return changed.contains(line.data());
                                       });
                });
        if (holds) {
            markDirty(i);
            marked.append(i);
        }
    }
    return marked;
}

// Treats the whole list as new: each order gets a fresh key and its position as its place, and the
// next save is told to replace the stored rows. Earlier marks are dropped because they name keys
// that no longer exist in m_rows. With an empty list this leaves just the replace flag, which is
// how deleting everything reaches the box.
void OrderNotifier::markAllReplaced()
{
    m_rows.clear();
    m_dirty.clear();
    m_removed.clear();
    m_replaceAll = true;
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        const qint64 key = newKey();
        m_rows.append({key, i});
        m_dirty.insert(key);
    }
}

void OrderNotifier::reorder()
{
    // Writes only what differs, so station lists shared with other records stay shared.
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        // Read through at(), which does not detach; the writing access is reached only for a wrong
        // index. Rows are not marked dirty for it, since restoreStored() derives the index from
        // the position again.
        if (m_orders.at(i).index != i)
            m_orders[i].index = i;
        const QList<Station> &stations = m_orders.at(i).stations;
        for (qsizetype j = 0; j < stations.size(); ++j) {
            if (stations.at(j).index != j)
                m_orders[i].stations[j].index = j;
        }
    }
}

std::optional<Order> OrderNotifier::updateTableName(const QString &receiptCid,
                                                    const QString &tableName)
{
    // The receipt is renamed wherever it stands, whatever tab shows it (food all ready
    // included): the runners take it to the new table.
    const auto it = std::find_if(m_orders.cbegin(), m_orders.cend(),
                                 [&receiptCid](const Order &o) { return o.cid == receiptCid; });
    if (it == m_orders.cend()) {
        DebugLog::instance()->info(lcBoard, QStringLiteral("order not found: ") + receiptCid);
        return std::nullopt;
    }
    const Order found = *it;

    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        if (m_orders.at(i).cid == receiptCid) {
            m_orders[i].tableName = tableName;
            markDirty(i);
        }
    }
    listChanged();
    saveOrders();
    return found;
}

void OrderNotifier::updateList(const QList<Order> &orders)
{
    m_orders = orders;
    markAllReplaced();
    // A recall puts whole orders back: their blocks may reopen.
    m_serviceTimes.observeAll(m_orders, m_wallClock());
    listChanged();
}

void OrderNotifier::replaceOrders(const QList<Order> &orders)
{
    // The clearing hands back the same orders in the same places, some with fewer lines and
    // some gone: only those rows are rewritten or removed.
    QList<RowMark> rows;
    rows.reserve(orders.size());
    QList<qsizetype> changed;
    QList<qint64> gone;
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        if (next < orders.size() && orders.at(next).cid == m_orders.at(i).cid) {
            const QList<Station> &before = m_orders.at(i).stations;
            const QList<Station> &after = orders.at(next).stations;
            const bool sameLines = before.size() == after.size()
                    && std::equal(before.cbegin(), before.cend(), after.cbegin(),
                                  [](const Station &a, const Station &b) {
                                      return a.orderProducts == b.orderProducts;
                                  });
            if (!sameLines)
                changed.append(i);
            rows.append(m_rows.at(i));
            ++next;
        } else {
            gone.append(m_rows.at(i).key);
        }
    }
    if (next == orders.size()) {
        for (const qsizetype i : std::as_const(changed))
            markDirty(i);
        for (const qint64 key : std::as_const(gone)) {
            m_dirty.remove(key);
            m_removed.insert(key);
        }
        m_rows = std::move(rows);
        m_orders = orders;
        if (!gone.isEmpty())
            reorder();
    } else {
        m_orders = orders;
        markAllReplaced();
    }
    // Cleared lines finish or reopen nothing.
    m_serviceTimes.adopt(m_orders);
    // Not notified, but the views must not keep showing the old list.
    markCacheDirty();
}

void OrderNotifier::observeBlocks(const QList<qsizetype> &positions)
{
    const qint64 now = m_wallClock();
    for (const qsizetype i : positions)
        m_serviceTimes.observe(m_orders.at(i), now);
}

void OrderNotifier::listChanged()
{
    markCacheDirty();
    notify();
}

void OrderNotifier::update()
{
    notify();
}

void OrderNotifier::clearNotificationStations()
{
    m_notificationStations.clear();
}

// ---- Status updates and station removal ----

void OrderNotifier::setProductStatus(const Order &order, const Station &station,
                                     const OrderProductPtr &product, ProductStatus status)
{
    const QList<OrderProductPtr> lines = everyMatchingLine(m_orders, order, station, product);
    for (const OrderProductPtr &line : lines) {
        line->status = status;
        // Back to new is a fresh start: the whole planned time again, no longer overdue.
        if (status == ProductStatus::new_) {
            line->cookingTime = line->initCookingTime;
            line->isDelay = false;
        }
    }
    observeBlocks(markOrdersHolding(lines));
    markCacheDirty();
    notify();
    scheduleStatusSave();
}

void OrderNotifier::setStationStatus(const Order &order, const Station &station,
                                     ProductStatus productStatus, StationStatus stationStatus)
{
    // Every copy a repeated message made of the block moves with it.
    QList<BlockAt> blocks;
    // The block acted on already at the status: nothing to do. Else every copy moves that
    // is not at the status yet or still holds a line a tap pulled back.
    bool actedOnAtStatus = false;
    bool anyAtOtherStatus = false;
    for (const BlockAt &at : copiesOf(m_orders, order, station)) {
        const Station &candidate = m_orders.at(at.order).stations.at(at.station);
        const auto shares = [&candidate](const OrderProductPtr &line) {
            return line && candidate.orderProducts.contains(line);
        };
        if (candidate.status == stationStatus
            && std::any_of(station.orderProducts.cbegin(), station.orderProducts.cend(), shares))
            actedOnAtStatus = true;
        anyAtOtherStatus = anyAtOtherStatus || candidate.status != stationStatus;
        if (candidate.status != stationStatus
            || std::any_of(candidate.orderProducts.cbegin(), candidate.orderProducts.cend(),
                           [productStatus](const OrderProductPtr &line) {
                               return line && line->status != ProductStatus::ready
                                       && line->status != productStatus;
                           }))
            blocks.append(at);
    }
    if (actedOnAtStatus || !anyAtOtherStatus)
        blocks.clear();

    // One update for the action: each line the POS knows (hash and receipt line) named once,
    // however many copies of it moved.
    QList<OrderProductPtr> changedLines;
    QSet<const OrderProduct *> seen;
    QSet<std::pair<QString, QString>> named;
    for (const BlockAt &block : std::as_const(blocks)) {
        for (const OrderProductPtr &line :
             m_orders.at(block.order).stations.at(block.station).orderProducts) {
            if (!line || line->status == ProductStatus::ready || line->status == productStatus)
                continue;
            if (seen.contains(line.data()))
                continue;
            seen.insert(line.data());
            const std::pair<QString, QString> name(line->productHash, line->receiptProductCid);
            if (named.contains(name))
                continue;
            named.insert(name);
            changedLines.append(line);
        }
    }
    if (!changedLines.isEmpty()) {
        const BlockAt &first = blocks.first();
        const Station stored = m_orders.at(first.order).stations.at(first.station);
        OrderHelper::instance()->sendToTerminal(this, order, stored, changedLines,
                                                statusName(productStatus));
    }

    QList<qsizetype> changedOrders;
    for (const BlockAt &block : std::as_const(blocks)) {
        Station &stored = m_orders[block.order].stations[block.station];
        stored.status = stationStatus;
        for (const OrderProductPtr &line : std::as_const(stored.orderProducts)) {
            if (line && line->status != ProductStatus::ready)
                line->status = productStatus;
        }
        markDirty(block.order);
        markOrdersHolding(stored.orderProducts);
        if (!changedOrders.contains(block.order))
            changedOrders.append(block.order);
    }
    observeBlocks(changedOrders);
    markCacheDirty();
    notify();
    scheduleStatusSave();
}

void OrderNotifier::startBlocksAllInProgress(const Order &order, const Station &station)
{
    // Each copy on its own: a cancellation may have left one copy with fewer lines.
    bool changed = false;
    for (const BlockAt &at : copiesOf(m_orders, order, station)) {
        const Station &candidate = m_orders.at(at.order).stations.at(at.station);
        if (candidate.status == StationStatus::inProgress
            || !OrderHelper::receiveIfAllIsInProgress(candidate.orderProducts))
            continue;
        m_orders[at.order].stations[at.station].status = StationStatus::inProgress;
        markDirty(at.order);
        changed = true;
    }
    if (!changed)
        return;
    markCacheDirty();
    notify();
    scheduleStatusSave();
}

void OrderNotifier::setProductIsDelay(const Order &order, const Station &station,
                                      const OrderProductPtr &product)
{
    const QList<OrderProductPtr> lines = everyMatchingLine(m_orders, order, station, product);
    for (const OrderProductPtr &line : lines)
        line->isDelay = true;
    markOrdersHolding(lines);
    // The Delay tab and its count take the line in at once.
    listChanged();
    scheduleStatusSave();
}

void OrderNotifier::setProductTime(const Order &order, const Station &station,
                                   const OrderProductPtr &product, qint64 seconds)
{
    const QList<OrderProductPtr> lines = everyMatchingLine(m_orders, order, station, product);
    for (const OrderProductPtr &line : lines)
        line->cookingTime = seconds;
    // Marked for the next save, but neither notified nor marked stale in the views, which share
    // these records and so hold the new time already.
    markOrdersHolding(lines);
}

qsizetype OrderNotifier::confirmedCancellation(const Order &stored, const Station &station)
{
    const QList<Station> &stations = stored.stations;
    // The block whose lines the card shows; else the first one with its hash still waiting.
    for (qsizetype j = 0; j < stations.size(); ++j) {
        const Station &s = stations.at(j);
        if (s.isAbort
            && std::any_of(s.orderProducts.cbegin(), s.orderProducts.cend(),
                           [&station](const OrderProductPtr &line) {
                               return line && station.orderProducts.contains(line);
                           }))
            return j;
    }
    qsizetype sameHash = -1;
    for (qsizetype j = 0; j < stations.size(); ++j) {
        const Station &s = stations.at(j);
        if (!s.isAbort || s.stationHash != station.stationHash)
            continue;
        if (s.status != StationStatus::ready)
            return j;
        if (sameHash < 0)
            sameHash = j;
    }
    return sameHash;
}

void OrderNotifier::removeStation(const Order &order, const Station &station)
{
    // Own copies: the arguments may refer into the list this edits.
    const QString cid = order.cid;
    const Station given = station;

    const auto sameIt = std::find_if(m_orders.cbegin(), m_orders.cend(),
                                     [&cid](const Order &o) { return o.cid == cid; });
    if (sameIt == m_orders.cend()) {
        listChanged();
        notify();
        return;
    }
    const qsizetype pos = sameIt - m_orders.cbegin();
    const qsizetype confirmed = confirmedCancellation(*sameIt, given);
    if (confirmed >= 0) {
        const Station &abort = sameIt->stations.at(confirmed);
        // Confirmed already: its quantities came off then.
        if (abort.status == StationStatus::ready) {
            listChanged();
            notify();
            return;
        }
        DebugLog::instance()->info(lcBoard,
                                   QStringLiteral("✅ Found Abort Station: ") + abort.stationHash);
    }

    Order &stored = m_orders[pos];
    // Cancelled quantities come off the open lines in list order: newest block first. The
    // copies a repeated message made of a block hold the same food once, so each copy loses
    // what its first one lost. A block goes only once it has no line left, whatever hash the
    // cancellation came under.
    QList<Station> &stations = stored.stations;
    const auto isCopy = [&stations](qsizetype j) {
        for (qsizetype k = 0; k < j; ++k) {
            if (!stations.at(k).isAbort && stations.at(k).stationHash == stations.at(j).stationHash)
                return true;
        }
        return false;
    };
    for (const OrderProductPtr &cancelled : std::as_const(given.orderProducts)) {
        if (!cancelled)
            continue;
        qint64 remaining = cancelled->count;
        for (qsizetype j = 0; j < stations.size() && remaining > 0; ++j) {
            if (stations.at(j).isAbort || isCopy(j))
                continue;
            const qint64 taken = takeOff(stations[j], cancelled->productHash, remaining);
            remaining -= taken;
            for (qsizetype k = j + 1; k < stations.size(); ++k) {
                if (!stations.at(k).isAbort
                    && stations.at(k).stationHash == stations.at(j).stationHash)
                    takeOff(stations[k], cancelled->productHash, taken);
            }
        }
    }
    QSet<qsizetype> emptied;
    for (qsizetype j = 0; j < stations.size(); ++j) {
        Station &open = stations[j];
        if (open.isAbort)
            continue;
        if (open.orderProducts.removeIf(
                    [](const OrderProductPtr &line) { return line && line->count == 0; })
            > 0) {
            open.productCount = open.orderProducts.size();
            if (open.orderProducts.isEmpty())
                emptied.insert(j);
        }
    }

    if (confirmed >= 0) {
        Station &abort = stored.stations[confirmed];
        abort.status = StationStatus::ready;
        for (const OrderProductPtr &line : std::as_const(abort.orderProducts)) {
            if (line)
                line->status = ProductStatus::ready;
        }
    }

    markDirty(pos);
    for (const Station &s : std::as_const(stored.stations))
        markOrdersHolding(s.orderProducts);
    for (qsizetype j = stored.stations.size() - 1; j >= 0; --j) {
        if (emptied.contains(j))
            stored.stations.removeAt(j);
    }
    // The blocks after a removed one move up: their stored index follows.
    if (!emptied.isEmpty()) {
        for (qsizetype j = 0; j < stored.stations.size(); ++j)
            stored.stations[j].index = j;
    }
    observeBlocks({ pos });
    listChanged();
    notify();
    scheduleStatusSave();
}

QList<Station> OrderNotifier::getOpenStations(const Order &order) const
{
    QList<Station> open;
    for (const Station &station : order.stations) {
        if (!station.isAbort)
            open.append(station);
    }
    return open;
}

Order OrderNotifier::getSameOrder(const QString &cid) const
{
    // Looks in the full list, so an order that no tab shows is found as well. The caller gets a
    // copy; the line records in it are still the store's.
    for (const Order &order : m_orders) {
        if (order.cid == cid)
            return order;
    }
    return Order::notFound();
}

// ---- Tab views and counts ----

void OrderNotifier::markCacheDirty()
{
    m_isCacheDirty = true;
    // Tells a pending timer of updateCacheIfNeeded() that the list has changed since its rebuild,
    // so that it leaves the flag alone.
    ++m_staleGeneration;
}

void OrderNotifier::updateCacheIfNeeded()
{
    // Readers in the second after a change get the lists of its rebuild: nothing to redo
    // until the next change.
    if (!m_isCacheDirty || m_builtGeneration == m_staleGeneration)
        return;
    m_builtGeneration = m_staleGeneration;
    ++m_viewsRevision;

    m_allOrders = generateAllOrders();
    m_delayOrders = buildView(m_orders, anyStation, isDelayedLine, &m_delayPositions);
    m_cookingOrders = generateCookingOrders();
    m_abortOrders = generateAbortOrders();
    m_readyOrders = generateReadyOrders();

    const int cooking = int(countProducts(m_cookingOrders));
    const int delayed = int(countProducts(m_delayOrders));
    const int aborted = int(countProducts(m_abortOrders));
    const int ready = int(countProducts(m_readyOrders));
    const bool countsMoved = cooking != m_cookingCount || delayed != m_delayedCount
            || aborted != m_abortCount || ready != m_readyCount;
    m_cookingCount = cooking;
    m_delayedCount = delayed;
    m_abortCount = aborted;
    m_readyCount = ready;

    const quint64 generation = m_staleGeneration;
    QTimer::singleShot(StalePeriodMs, this, [this, generation] {
        if (m_staleGeneration == generation)
            m_isCacheDirty = false;
    });

    if (countsMoved)
        emit countsChanged();
}

QList<Order> OrderNotifier::generateAllOrders() const
{
    // One unfinished line keeps the whole block in view, its ready lines included. A block with
    // nothing but removed lines passes the station rule, since removed is not ready, but loses
    // them all to the line rule and is then skipped by buildView().
    return buildView(
            m_orders,
            [](const Station &station) {
                return std::any_of(station.orderProducts.cbegin(), station.orderProducts.cend(),
                                   [](const OrderProductPtr &p) {
                                       return p && p->status != ProductStatus::ready;
                                   });
            },
            [](const Station &station, const OrderProduct &p) {
                return p.status != ProductStatus::removed
                        && !(p.isAbort && station.status == StationStatus::ready);
            });
}

QList<Order> OrderNotifier::generateCookingOrders() const
{
    return buildView(m_orders, anyStation, [](const Station &, const OrderProduct &p) {
        return p.status == ProductStatus::inProgress;
    });
}

QList<Order> OrderNotifier::generateDelayOrders() const
{
    return buildView(m_orders, anyStation, isDelayedLine);
}

void OrderNotifier::takeIntoDelayView(const QList<qsizetype> &positions)
{
    // Only the Delay view holds the delay mark; the other four are unchanged by it. Views
    // built before a later change are made again whole by the next reader instead.
    if (m_builtGeneration == m_staleGeneration) {
        QList<Order> view = std::exchange(m_delayOrders, {});
        qsizetype delayed = m_delayedCount;
        for (const qsizetype position : positions) {
            const QList<Order> entry = buildView(QList<Order>{ m_orders.at(position) },
                                                 anyStation, isDelayedLine);
            const auto it = std::lower_bound(m_delayPositions.cbegin(), m_delayPositions.cend(),
                                             position);
            const qsizetype at = it - m_delayPositions.cbegin();
            const bool shown = it != m_delayPositions.cend() && *it == position;
            if (shown) {
                delayed -= countProducts({ view.at(at) });
                view.removeAt(at);
                m_delayPositions.removeAt(at);
            }
            if (!entry.isEmpty()) {
                delayed += countProducts(entry);
                view.insert(at, entry.first());
                m_delayPositions.insert(at, position);
            }
        }
        m_delayOrders = std::move(view);
        ++m_delayRevision;
        if (delayed != m_delayedCount) {
            m_delayedCount = int(delayed);
            emit countsChanged();
        }
    }
    notify();
}

QList<Order> OrderNotifier::generateAbortOrders() const
{
    // Judged by the line's own flag and not by its status, so cancellations already dealt with
    // stay listed here after they have left the All view.
    return buildView(m_orders, anyStation,
                     [](const Station &, const OrderProduct &p) { return p.isAbort; });
}

QList<Order> OrderNotifier::generateReadyOrders() const
{
    return buildView(
            m_orders, [](const Station &station) { return !station.isAbort; },
            [](const Station &, const OrderProduct &p) {
                return p.status == ProductStatus::ready && !p.isAbort;
            });
}

qsizetype OrderNotifier::countProducts(const QList<Order> &view)
{
    // Counts lines, not portions: a line with a count of 3 adds 1.
    qsizetype count = 0;
    for (const Order &order : view) {
        for (const Station &station : order.stations)
            count += station.orderProducts.size();
    }
    return count;
}

// ---- Maintenance and test tools ----

quint64 OrderNotifier::saveOrders()
{
    if (!m_synced) {
        markAllReplaced();
        m_synced = true;
    }
    OrderBoxChanges changes;
    changes.replaceAll = std::exchange(m_replaceAll, false);
    changes.journalSeq = std::exchange(m_journalSeq, 0);
    changes.journalKeptThrough = m_journalKeptThrough.value_or(0);
    changes.removed = QList<qint64>(m_removed.cbegin(), m_removed.cend());
    m_removed.clear();
    changes.serviceTimes = m_serviceTimes.takeChanges();
    changes.serviceTimesBeforeMs = std::exchange(m_serviceTimesBeforeMs, std::nullopt);
    if (!m_dirty.isEmpty()) {
        const qint64 now = m_wallClock();
        changes.written.reserve(m_dirty.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            const RowMark &row = m_rows.at(i);
            if (m_dirty.contains(row.key))
                changes.written.append({row.key, row.place, m_orders.at(i).toJson(), now});
        }
        m_dirty.clear();
    }
    OrderBox *box = StorageHelper::instance()->orderBox();
    watchBox(box);
    return box->putChanges(std::move(changes));
}

void OrderNotifier::watchBox(OrderBox *box)
{
    if (m_watchedBox == box)
        return;
    // The box can be exchanged during a run; signals of the old one must no longer change the
    // warning.
    if (m_watchedBox)
        disconnect(m_watchedBox, nullptr, this, nullptr);
    m_watchedBox = box;
    if (!box)
        return;
    connect(box, &OrderBox::writeFailed, this, [this](const QString &error) {
        m_boxWriteError = error;
        emit storageWarningChanged();
    });
    connect(box, &OrderBox::durable, this, [this] {
        // Success is signalled only when it ends a failure, so ordinary saves do not make the
        // warning's listeners work.
        if (m_boxWriteError.isEmpty())
            return;
        m_boxWriteError.clear();
        emit storageWarningChanged();
    });
}

void OrderNotifier::setJournalSeq(quint64 seq)
{
    // The entries before the first one merged live were there at the start, unread.
    if (m_journalUnread && !m_journalKeptThrough)
        m_journalKeptThrough = seq - 1;
    // The first number is pending and goes back to 0 with each save; the second keeps the highest
    // entry merged in this run. If the journal could not be read and the first live entry is 12,
    // the lines above hold entries through 11 back, and each later save repeats that limit.
    m_journalSeq = std::max(m_journalSeq, seq);
    m_mergedJournalSeq = std::max(m_mergedJournalSeq, seq);
}

void OrderNotifier::setWallClock(std::function<qint64()> clock)
{
    m_wallClock = std::move(clock);
}

void OrderNotifier::expireServiceTimes(qint64 nowMs)
{
    m_serviceTimesBeforeMs = nowMs - ServiceTimesKeptMs;
}

void OrderNotifier::restoreStored(const QList<StoredOrder> &rows)
{
    const qint64 now = m_wallClock();
    QList<Order> orders;
    QList<RowMark> marks;
    orders.reserve(rows.size());
    marks.reserve(rows.size());
    for (const StoredOrder &row : rows) {
        Order order = Order::fromJson(row.value);
        // Time ran while the display was off; a clock set back gives nothing.
        if (row.savedMs) {
            const qint64 seconds = (now - *row.savedMs) / 1000;
            if (seconds > 0)
                CookingClock::advanceProducts({ order }, seconds);
        }
        orders.append(std::move(order));
        marks.append({row.key, row.place});
        m_nextKey = std::max(m_nextKey, row.key + 1);
    }
    m_orders = std::move(orders);
    m_rows = std::move(marks);
    m_dirty.clear();
    m_removed.clear();
    m_replaceAll = false;
    m_synced = true;
    // Their times are in the box already.
    m_serviceTimes.adopt(m_orders);
    // The list position is the index; a stored index of a row that stayed put may be old.
    reorder();
    listChanged();
}

bool OrderNotifier::loadStoredOrders()
{
    OrderBox *box = StorageHelper::instance()->orderBox();
    QString error;
    qsizetype unreadable = 0;
    const std::optional<QList<StoredOrder>> rows = box->readRows(&error, &unreadable);
    // Before a set-aside below replaces the box: its entries are applied all the same.
    QString journalError;
    const std::optional<QList<JournalEntry>> journal = box->readJournal(&journalError);
    if (rows) {
        restoreStored(*rows);
        if (unreadable > 0) {
            // The others are on the board; the kitchen learns that some are missing.
            const QString message = QStringLiteral("%1 stored orders could not be read and are "
                                                   "kept aside in the table corrupt_boxes of %2: %3")
                                            .arg(unreadable)
                                            .arg(box->path(), error);
            DebugLog::instance()->error(lcStorage, message);
            CrashReporter::instance()->captureError(message);
            m_unreadableRows = unreadable;
            emit storageWarningChanged();
        }
    } else {
        // The stored list stays whole: its box is copied aside and only then replaced by a
        // fresh one. Should that fail, the box stays closed and no save reaches the rows.
        const QString message = QStringLiteral("Cannot load the stored orders: %1").arg(error);
        DebugLog::instance()->error(lcStorage, message);
        QString asideError;
        if (!box->setAside(&m_keptAsidePath, &asideError)) {
            DebugLog::instance()->error(lcStorage,
                    QStringLiteral("Cannot keep the unreadable order box aside: %1").arg(asideError));
        }
        CrashReporter::instance()->captureError(
                m_keptAsidePath.isEmpty() ? message + QStringLiteral("; ") + asideError
                                          : message + QStringLiteral("; kept as ") + m_keptAsidePath);
        m_ordersUnreadable = true;
        updateList({});
        emit storageWarningChanged();
    }

    if (!journal) {
        // Its entries stay until a start can merge them: no save may trim them.
        m_journalUnread = true;
        DebugLog::instance()->error(lcStorage,
                QStringLiteral("Cannot read the order journal: %1").arg(journalError));
    } else if (!journal->isEmpty()) {
        mergeJournal(*journal);
        saveOrders();
    }
    return rows.has_value();
}

void OrderNotifier::mergeJournal(const QList<JournalEntry> &journal)
{
    // Orders that were acknowledged but not yet in the stored list, in arrival order.
    for (const JournalEntry &entry : journal) {
        QString reason;
        const std::optional<Order> order =
                Order::fromMessageText(entry.message, entry.receiveType, &reason);
        if (order) {
            // Its lines arrived when the entry did, not at this start.
            if (entry.receivedMs > 0) {
                for (const Station &station : order->stations) {
                    for (const OrderProductPtr &line : station.orderProducts) {
                        if (line)
                            line->createdAt = entry.receivedMs;
                    }
                }
            }
            // Coloured as the live intake colours an order it merges.
            mergeOrder(Helper::setStationColor(*order), entry.receivedMs);
        } else {
            DebugLog::instance()->error(lcStorage,
                    QStringLiteral("Journal entry %1 is not an order: %2").arg(entry.seq).arg(reason));
        }
        setJournalSeq(entry.seq);
    }
}

void OrderNotifier::writeAllToNewBox(const QString &what)
{
    DebugLog::instance()->error(lcStorage,
            QStringLiteral("The order box file was deleted or replaced (%1): every order on the "
                           "board is written to the one now at its path").arg(what));
    // Every order goes to the new file; the seqs of the old file's journal mean nothing there.
    m_synced = false;
    m_journalSeq = 0;
    m_mergedJournalSeq = 0;
    m_journalKeptThrough.reset();
    m_journalUnread = false;
    m_boxReplaced = what;
    emit storageWarningChanged();
    saveOrders();
}

void OrderNotifier::setJournalWriteError(const QString &error)
{
    if (m_journalWriteError == error)
        return;
    m_journalWriteError = error;
    emit storageWarningChanged();
}

QString OrderNotifier::storageWarning() const
{
    return storageWarningIn(StorageHelper::instance()->getKitLanguage());
}

QString OrderNotifier::storageWarningIn(const QString &languageCode, int revision) const
{
    Q_UNUSED(revision)
    QStringList keys;
    const QString damagedBox = StorageHelper::instance()->damagedBoxKeptAs();
    if (m_ordersUnreadable || !damagedBox.isEmpty())
        keys << QStringLiteral("kds_orders_not_restored");
    if (StorageHelper::instance()->settings()->isWriteFailing())
        keys << QStringLiteral("kds_settings_not_saved");
    if (StorageHelper::instance()->settings()->wasDamaged())
        keys << QStringLiteral("kds_settings_damaged");
    QStringList texts;
    for (const QString &key : std::as_const(keys))
        texts << Helper::instance()->getTranslatedText(key, languageCode);
    // Where they are, so that someone can bring them back (README, "Data and backups").
    const QString keptAs = !damagedBox.isEmpty() ? damagedBox : m_keptAsidePath;
    if (!texts.isEmpty() && keys.first() == QLatin1String("kds_orders_not_restored")
        && !keptAs.isEmpty())
        texts.first() += QStringLiteral(" (") + keptAs + QLatin1Char(')');
    if (!m_boxReplaced.isEmpty()) {
        texts << Helper::instance()->getTranslatedText(QStringLiteral("kds_orders_box_replaced"),
                                                      languageCode)
                        + QStringLiteral(" (") + m_boxReplaced + QLatin1Char(')');
    }
    if (m_unreadableRows > 0) {
        texts << Helper::instance()->getTranslatedText(
                         QStringLiteral("kds_orders_partly_restored"), languageCode)
                        + QStringLiteral(" (%1: %2, corrupt_boxes)")
                                  .arg(m_unreadableRows)
                                  .arg(StorageHelper::instance()->orderBox()->path());
    }
    // The reason is the database's own text: what an installer needs to fix it.
    const QString reason = !m_boxWriteError.isEmpty() ? m_boxWriteError : m_journalWriteError;
    if (!reason.isEmpty()) {
        texts << Helper::instance()->getTranslatedText(QStringLiteral("kds_orders_not_saved"),
                                                      languageCode)
                        + QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    return texts.join(QStringLiteral(" · "));
}

void OrderNotifier::deleteAllOrders()
{
    m_orders.clear();
    markAllReplaced();
    m_serviceTimes.adopt(m_orders);
    m_notificationStations.clear();
    notify();
    listChanged();
    saveOrders();
}

void OrderNotifier::updateDebugMoide()
{
    m_isDebugMode = true;
    notify();
}

void OrderNotifier::duplicateLastOrder()
{
    if (!m_testOrder)
        m_testOrder = testOrder();
    const Order &source = *m_testOrder;

    m_orders.reserve(m_orders.size() + LoadTestCopies);
    m_rows.reserve(m_rows.size() + LoadTestCopies);
    for (int i = 0; i < LoadTestCopies; ++i) {
        QList<Station> stations;
        stations.reserve(source.stations.size());
        for (const Station &station : source.stations) {
            Station copy = Station::fromStation(station);
            copy.index = stations.size();
            copy.orderProducts = station.orderProducts; // the same line records
            stations.append(std::move(copy));
        }
        const QString suffix = QStringLiteral("_copy_") + QString::number(i);
        m_orders.append(Order::fromOrder(source).copyWith(source.id + suffix, source.cid + suffix,
                                                          stations));
        const qint64 key = newKey();
        m_rows.append({key, m_rows.isEmpty() ? 0 : m_rows.last().place + 1});
        m_dirty.insert(key);
    }
    // Copies of a finished test order are no kitchen work to time.
    m_serviceTimes.adopt(m_orders);
    notify();
    saveOrders();
    listChanged();
    DebugLog::instance()->info(lcBoard, QStringLiteral("200 orders duplicated successfully."));
}

Order OrderNotifier::testOrder()
{
    auto product = OrderProductPtr::create();
    product->productHash = QStringLiteral("248");
    product->productId = 248;
    product->receiptProductCid = QStringLiteral("bbd35bc9-7b18-4aab-8424-e043794b522c");
    product->count = 1;
    product->position = 1;
    product->name = QStringLiteral("Salad Shrimp");
    product->cookingTime = 0;
    product->initCookingTime = 0;
    product->portionSize = QStringLiteral("1");
    product->cookingNote = QStringLiteral("test");
    product->createdAt = 1741948317629;
    // A ready line is passed over by the cooking clock, and a block with only such lines is left
    // out of the All view.
    product->status = ProductStatus::ready;
    product->batchId = QStringLiteral("1");

    Station station;
    station.id = 1;
    station.stationHash = QStringLiteral("1f392716-d5dd-4c2d-a7be-ecc78249ccfd");
    station.name = QStringLiteral("Kitchen");
    station.terminalName = QStringLiteral("Tavik-Desk");
    station.comment = QStringLiteral("Test");
    station.status = StationStatus::ready;
    station.productCount = 1;
    station.index = 0;
    station.colorCode = 0xFF3F8DFD;
    station.isAbort = false;
    station.orderProducts = { product };

    Order order;
    order.id = QStringLiteral("2500");
    order.cid = QStringLiteral("7c091893-cf3d-474f-8f2a-064b8bae1401");
    order.dailyId = QString();
    order.orderNumber = QStringLiteral("002");
    order.saleType = QString();
    order.tableName = QStringLiteral(" Zal 1 / Masa 9");
    order.waiterName = QStringLiteral(" Ferolt..... Test");
    order.brand = QStringLiteral("alpha");
    order.senderIp = QStringLiteral("192.168.1.44");
    order.guestCount = 1;
    order.stationId = 1;
    order.index = 0;
    order.stations = { station };
    return order;
}

QJsonArray OrderNotifier::withJournal(const QList<StoredOrder> &stored,
                                     const QList<JournalEntry> &journal)
{
    OrderNotifier store;
    store.cookingClock()->stop();
    // Each countdown as it stands now, as the board shows it.
    store.restoreStored(stored);
    store.mergeJournal(journal);
    QJsonArray merged;
    for (const Order &order : store.getOrders())
        merged.append(order.toJson());
    return merged;
}
