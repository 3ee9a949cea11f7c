/*
 * Keeps an undo list of order changes. A caller runs take() before it alters lines and passes the
 * result to record() afterwards. The order matters because the line records are shared, so the old
 * values are lost once they are overwritten. record() compares the snapshot with the store's
 * present order and stores an entry naming the lines and stations that moved. recall() pops the
 * newest entry, writes the old values into the shared records, rebuilds the station list, hands it
 * to the store, posts the statuses that went back and saves.
 */
#include "recall_history.h"

#include "order_notifier.h"

#include "helper/helper.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "models/order_status.h"
#include "models/shown_text.h"

#include <QHash>
#include <QSet>

namespace {

// A status other than new_ and inProgress, removed included, gets the ready key.
QString statusLabelKey(ProductStatus status)
{
    switch (status) {
    case ProductStatus::new_: return QStringLiteral("new");
    case ProductStatus::inProgress: return QStringLiteral("in_progress");
    default: return QStringLiteral("kds_ready");
    }
}

// Lets the fallback message in recall() label a station's status through statusLabelKey(), which
// takes a product status.
ProductStatus asProductStatus(StationStatus status)
{
    switch (status) {
    case StationStatus::new_: return ProductStatus::new_;
    case StationStatus::inProgress: return ProductStatus::inProgress;
    default: return ProductStatus::ready;
    }
}

} // namespace

RecallHistory::RecallHistory(QObject *parent)
    : QObject(parent), m_clock(std::make_shared<MonotonicClock>())
{
}

void RecallHistory::setStore(OrderNotifier *store)
{
    // Setting the same store again keeps the history. A different store drops it, since the
    // entries point at line records from the previous store's orders.
    if (m_store == store)
        return;
    m_store = store;
    m_entries.clear();
    emit storeChanged();
}

// Copying the order copies its station lists, but the lines in them are still the shared records,
// so the values that may change are copied beside them. Null lines are left out, which lets later
// code dereference values.line without a check.
RecallHistory::Snapshot RecallHistory::snapshotOf(const Order &order)
{
    Snapshot snapshot;
    snapshot.order = order;
    for (const Station &station : order.stations) {
        for (const OrderProductPtr &line : station.orderProducts) {
            if (line)
                snapshot.lines.append({ line, line->status, line->cookingTime, line->isDelay,
                                        line->count });
        }
    }
    return snapshot;
}

RecallHistory::Snapshot RecallHistory::take(const QList<OrderProductPtr> &lines) const
{
    if (!m_store)
        return {};
    // The first order holding one of the lines wins. If the lines span two orders, the snapshot
    // covers just the one that comes first in the store.
    for (const Order &order : m_store->getOrders()) {
        for (const Station &station : order.stations) {
            for (const OrderProductPtr &line : station.orderProducts) {
                if (line && lines.contains(line))
                    return snapshotOf(order);
            }
        }
    }
    return {};
}

// Tests the station count, then the line lists position by position, then the saved values.
// cookingTime is not compared, so a countdown that moved nothing else adds no entry.
bool RecallHistory::differs(const Snapshot &before, const Order &now)
{
    if (before.order.stations.size() != now.stations.size())
        return true;
    // A block's own status alone is no change to recall: the cook sees no line move, and a
    // recall of it would undo it in place of the change before.
    for (qsizetype i = 0; i < now.stations.size(); ++i) {
        if (before.order.stations.at(i).orderProducts != now.stations.at(i).orderProducts)
            return true;
    }
    for (const Snapshot::LineValues &values : before.lines) {
        const OrderProduct &line = *values.line;
        if (line.status != values.status || line.isDelay != values.isDelay
            || line.count != values.count)
            return true;
    }
    return false;
}

// A station with lines is recognised by a shared line, whatever its position or hash now. For
// example, a block saved with lines a and b still matches when it holds just b.
qsizetype RecallHistory::matching(const QList<Station> &stations, const Station &station)
{
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const Station &candidate = stations.at(i);
        // A cancellation never matches a kitchen block, even when the two share a hash.
        if (candidate.isAbort != station.isAbort)
            continue;
        if (station.orderProducts.isEmpty()) {
            // Another block of the hash holds lines: it is not this one (a cleared
            // cancellation beside a newer one with its hash).
            if (candidate.stationHash == station.stationHash && candidate.orderProducts.isEmpty())
                return i;
            continue;
        }
        for (const OrderProductPtr &line : station.orderProducts) {
            if (candidate.orderProducts.contains(line))
                return i;
        }
    }
    return -1;
}

void RecallHistory::findTouched(Entry &entry, const Order &now)
{
    // Raw pointers are enough for the lookup, as the order holds the records while this runs.
    QSet<const OrderProduct *> present;
    for (const Station &station : now.stations) {
        for (const OrderProductPtr &line : station.orderProducts)
            present.insert(line.data());
    }
    // A line missing from the order counts as touched even if its own values are unchanged.
    for (const Snapshot::LineValues &values : std::as_const(entry.before.lines)) {
        const OrderProduct &line = *values.line;
        if (!present.contains(&line) || line.status != values.status
            || line.isDelay != values.isDelay || line.count != values.count)
            entry.lines.append(values.line);
    }
    // Stations are noted by their index in the snapshot, which stays fixed while positions in the
    // live order can shift. One counts as touched when it is gone, its status differs, or its line
    // list differs in content or sequence.
    const QList<Station> &stations = entry.before.order.stations;
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const qsizetype at = matching(now.stations, stations.at(i));
        if (at < 0 || now.stations.at(at).status != stations.at(i).status
            || now.stations.at(at).orderProducts != stations.at(i).orderProducts)
            entry.stations.append(i);
    }
}

void RecallHistory::record(const Snapshot &before, bool silent)
{
    if (!m_store || !before.isValid())
        return;
    for (const Order &order : m_store->getOrders()) {
        // The receipt by its client id: the POS may send an addition under a new id.
        if (order.cid != before.order.cid)
            continue;
        // An action that changed nothing must not use up a recall or push out an older entry.
        if (!differs(before, order))
            return;
        // The two empty lists are the touched lines and stations, which findTouched() fills next.
        // The order passed to it is the store's present one, so record() has to run after the
        // change is in the store.
        Entry entry{ m_clock->elapsedMs(), before, silent, {}, {} };
        findTouched(entry, order);
        m_entries.append(std::move(entry));
        while (m_entries.size() > MaxChanges)
            m_entries.removeFirst();
        return;
    }
}

QString RecallHistory::translated(const QString &key)
{
    return Helper::instance()->getTranslatedText(key, StorageHelper::instance()->getKitLanguage());
}

QString RecallHistory::recall()
{
    // Cleared before the early returns below, so a recall that finds nothing does not leave the
    // previous card selected.
    m_recalledOrder.clear();
    m_recalledStation.clear();
    const qint64 now = m_clock->elapsedMs();
    // Age is checked here and not by a timer. An entry of exactly 300000 ms still counts, one of
    // 300001 ms is dropped.
    m_entries.removeIf([now](const Entry &entry) { return now - entry.atMs > MaxAgeMs; });
    if (!m_store || m_entries.isEmpty())
        return translated(QStringLiteral("kds_recall_nothing"));
    // The entry leaves the history before its order is looked up, so if the order is gone this
    // recall is spent and the next one reaches the change before it.
    const Entry entry = m_entries.takeLast();
    const Snapshot &before = entry.before;

    qsizetype index = -1;
    for (qsizetype i = 0; i < m_store->getOrders().size(); ++i) {
        const Order &order = m_store->getOrders().at(i);
        if (order.cid == before.order.cid) {
            index = i;
            break;
        }
    }
    // Cleared from the board since: there is nothing left to put back.
    if (index < 0)
        return translated(QStringLiteral("kds_recall_nothing"));

    // The statuses the touched lines have now, to tell which go back.
    QHash<const OrderProduct *, ProductStatus> current;
    // Must be read before the loop below overwrites the records, as the messages further down are
    // decided by comparing the two.
    for (const OrderProductPtr &line : entry.lines)
        current.insert(line.data(), line->status);
    // These writes go through the shared pointers into the records themselves. Lines the change
    // did not touch are skipped, so progress made on them since is kept.
    for (const Snapshot::LineValues &values : before.lines) {
        if (!entry.lines.contains(values.line))
            continue;
        values.line->status = values.status;
        values.line->cookingTime = values.cookingTime;
        values.line->isDelay = values.isDelay;
        values.line->count = values.count;
    }
    // The touched stations as they were, where they stand now; one the change removed (a
    // confirmed cancellation, an emptied block) goes back after the station before it.
    QList<Order> orders = m_store->getOrders();
    // Station edits are made on a copy of the list and reach the store through updateList().
    QList<Station> &stations = orders[index].stations;
    // Holds the place just after the last snapshot station that was found or put back. With A, B,
    // C saved and A, C left, A at 0 sets it to 1, B is inserted at 1, and C is then found at 2.
    qsizetype insertAt = 0;
    for (qsizetype i = 0; i < before.order.stations.size(); ++i) {
        const Station &was = before.order.stations.at(i);
        // Searches the list being edited, so positions already account for stations inserted
        // earlier in this loop.
        const qsizetype at = matching(stations, was);
        // An untouched station just moves the insertion point. If it has gone since, it is not
        // brought back.
        if (!entry.stations.contains(i)) {
            if (at >= 0)
                insertAt = at + 1;
            continue;
        }
        if (at < 0) {
            stations.insert(std::min(insertAt, stations.size()), was);
            ++insertAt;
            continue;
        }
        Station &station = stations[at];
        station.status = was.status;
        // Lines it lost go back to their places; lines it gained since stay.
        QList<OrderProductPtr> lines = was.orderProducts;
        for (const OrderProductPtr &line : std::as_const(station.orderProducts)) {
            if (!lines.contains(line))
                lines.append(line);
        }
        // With a, b saved and b, c present, the result is a, b, c and the product count becomes 3.
        station.orderProducts = lines;
        station.productCount = lines.size();
        insertAt = at + 1;
    }
    // A block put back moves the ones after it: their stored index follows.
    for (qsizetype j = 0; j < stations.size(); ++j) {
        if (stations.at(j).index != j)
            stations[j].index = j;
    }
    // A copy, so the messages and the returned text do not depend on what the store holds after
    // the update.
    const Order restored = orders.at(index);
    m_store->updateList(orders);

    // Each station's lines that went back, one message per status, as a cook's change posts.
    QString stationName;
    ProductStatus shownStatus = ProductStatus::new_;
    bool described = false;
    for (const Station &station : restored.stations) {
        QHash<ProductStatus, QList<OrderProductPtr>> wentBack;
        // The hash has no order of its own. This list keeps the statuses as they first appear,
        // which fixes the sequence of messages and the status shown.
        QList<ProductStatus> order;
        for (const OrderProductPtr &line : station.orderProducts) {
            // A line not in the map was untouched. One with an equal status got back just its
            // count, delay mark or cooking time, so there is no status to post.
            const auto was = current.constFind(line.data());
            if (was == current.cend() || *was == line->status)
                continue;
            if (!wentBack.contains(line->status))
                order.append(line->status);
            wentBack[line->status].append(line);
        }
        // The first station with a returned status supplies the message text and the card to
        // select.
        if (!order.isEmpty() && !described) {
            stationName = station.name;
            m_recalledStation = station.stationHash;
            shownStatus = order.first();
            described = true;
        }
        // Tested after the description is filled, so a silent recall still tells the cook which
        // station came back.
        if (entry.silent)
            continue;
        for (ProductStatus status : std::as_const(order))
            OrderHelper::instance()->sendToTerminal(m_store, restored, station,
                                                    wentBack.value(status), statusName(status));
    }
    // No line changed status, as when just a count was restored, so the order's first station
    // stands in.
    if (!described && !restored.stations.isEmpty()) {
        stationName = restored.stations.first().name;
        m_recalledStation = restored.stations.first().stationHash;
        shownStatus = asProductStatus(restored.stations.first().status);
    }
    m_recalledOrder = restored.id;
    m_store->saveOrders();

    // The number the card's header shows.
    const QString number = restored.id;
    // The three texts are substituted in one pass, so a "%2" inside a station name is not taken
    // for a placeholder.
    return translated(QStringLiteral("kds_recall_done"))
            .arg(ShownText::bounded(number), ShownText::bounded(stationName), translated(statusLabelKey(shownStatus)).toLower());
}
