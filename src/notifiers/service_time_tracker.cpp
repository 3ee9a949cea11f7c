/*
 * Compares the blocks of an order with those remembered from the last look and queues the
 * differences. observe() summarises the order through blocksOf(), tests each block against
 * m_blocks, and passes a moved one to record(), which folds it into m_changes. m_changeAt maps a
 * block to its place in that list, so the two must be changed together. takeChanges() hands the
 * queue over and empties both, while adopt() resets the remembered blocks without queueing
 * anything.
 */
#include "notifiers/service_time_tracker.h"

#include "models/order_status.h"

#include <QSet>

QList<std::pair<ServiceTimeTracker::Key, ServiceTimeTracker::Block>>
ServiceTimeTracker::blocksOf(const Order &order)
{
    QList<std::pair<Key, Block>> blocks;
    for (const Station &station : order.stations) {
        if (station.isAbort)
            continue;
        const Key key{ order.cid, station.stationHash };
        auto it = std::find_if(blocks.begin(), blocks.end(),
                               [&key](const auto &entry) { return entry.first == key; });
        if (it == blocks.end()) {
            Block block;
            // Starts true and is disproved by the lines below, as allNew is. The member's default
            // is false, which observe() relies on for a block that has not begun.
            block.allReady = true;
            block.header.receiptCid = order.cid;
            block.header.stationHash = station.stationHash;
            block.header.receiptId = order.id;
            block.header.orderNumber = order.orderNumber;
            block.header.stationName = station.name;
            blocks.append({ key, block });
            it = blocks.end() - 1;
        }
        // A receipt sent twice repeats a block under one hash: both copies are one block.
        Block &block = it->second;
        for (const OrderProductPtr &line : station.orderProducts) {
            if (!line)
                continue;
            ++block.header.lineCount;
            if (line->status == ProductStatus::inProgress)
                block.anyInProgress = true;
            if (line->status != ProductStatus::new_)
                block.allNew = false;
            // A cancelled line is not made: it never holds the block's finish, as it does not
            // keep the order off the guests' Ready list.
            if (line->status != ProductStatus::ready && line->status != ProductStatus::removed
                && !line->isAbort)
                block.allReady = false;
            // Keeps the earliest known arrival, with 0 meaning none: times 0, 500 and 300 give
            // 300.
            if (line->createdAt > 0
                && (block.firstCreatedMs == 0 || line->createdAt < block.firstCreatedMs))
                block.firstCreatedMs = line->createdAt;
        }
    }
    // With no line to disprove them, both allNew and allReady would still be true here.
    blocks.removeIf([](const auto &entry) { return entry.second.header.lineCount == 0; });
    return blocks;
}

void ServiceTimeTracker::adopt(const QList<Order> &orders)
{
    QHash<Key, Block> blocks;
    for (const Order &order : orders) {
        for (const auto &[key, block] : blocksOf(order))
            blocks.insert(key, block);
    }
    // Adopted blocks carry a seen of 0. The next observeAll() stamps those it finds before it
    // drops the rest.
    m_blocks = std::move(blocks);
}

void ServiceTimeTracker::observe(const Order &order, qint64 nowMs, std::optional<qint64> receivedMs)
{
    using Mark = ServiceTimeChange::Mark;
    for (auto &[key, now] : blocksOf(order)) {
        now.seen = m_generation;
        auto known = m_blocks.find(key);
        const bool isNew = known == m_blocks.end();
        if (!isNew && known->sameState(now)) {
            // Most blocks of a whole list did not move: nothing to copy or record.
            known->seen = m_generation;
            continue;
        }
        // A block first seen is compared with one that has not begun.
        const Block before = isNew ? Block() : *known;
        ServiceTimeChange change;
        static_cast<ServiceBlock &>(change) = now.header;
        change.receivedMs = receivedMs ? *receivedMs
                                       : (now.firstCreatedMs > 0 ? now.firstCreatedMs : nowMs);
        if (now.anyInProgress && !before.anyInProgress) {
            change.started = Mark::Fill;
            change.startedMs = nowMs;
        }
        // Cannot overwrite the fill above, because a line in progress makes allNew false.
        if (now.allNew && !before.allNew)
            change.started = Mark::Clear;
        if (now.allReady && !before.allReady) {
            change.finished = Mark::Set;
            change.finishedMs = nowMs;
        } else if (!now.allReady && before.allReady) {
            change.finished = Mark::Clear;
        }
        if (isNew)
            m_blocks.insert(key, now);
        else
            *known = now;
        // Reached even when no mark was set, so a new block or a changed line count is still
        // recorded.
        record(std::move(change));
    }
}

void ServiceTimeTracker::observeAll(const QList<Order> &orders, qint64 nowMs)
{
    // Raised before the loop so that blocks found in this pass carry the new number. If it becomes
    // 7, a block still at 6 was not on the list and is removed below.
    ++m_generation;
    for (const Order &order : orders)
        observe(order, nowMs);
    const quint64 generation = m_generation;
    m_blocks.removeIf([generation](const auto &entry) { return entry.value().seen != generation; });
}

void ServiceTimeTracker::record(ServiceTimeChange change)
{
    const Key key{ change.receiptCid, change.stationHash };
    const auto at = m_changeAt.constFind(key);
    // The stored position stays right because changes are just appended until takeChanges() clears
    // the list and the map.
    if (at != m_changeAt.cend()) {
        m_changes[*at].absorb(change);
        return;
    }
    m_changeAt.insert(key, m_changes.size());
    m_changes.append(std::move(change));
}

QList<ServiceTimeChange> ServiceTimeTracker::takeChanges()
{
    m_changeAt.clear();
    return std::exchange(m_changes, {});
}
