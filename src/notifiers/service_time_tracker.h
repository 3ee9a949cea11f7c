#pragma once

#include "models/order.h"
#include "models/service_time_change.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Turns the store's status changes into speed-of-service changes. It remembers, for every
// kitchen block on the board (the lines of an order's non-abort stations with one station
// hash), whether a line is in progress, whether all are new and whether all are ready, and
// records a change when that moves: a start when a line goes in progress, a finish when the
// last line is ready, the finish cleared when a line leaves ready, and the start cleared too
// when every line is new again. A block seen for the first time is recorded as received.
// Abort stations are cancellations, not kitchen work: they are never timed. Changes wait,
// folded per block, until the store's next save takes them.
class ServiceTimeTracker
{
public:
    // The blocks of orders as they stand now, with nothing to record (a restored list, a
    // cleared one); blocks not among them are forgotten.
    void adopt(const QList<Order> &orders);
    // Records what moved in the blocks of order. A block not seen before was received at
    // receivedMs, or, when that is not given, when its first line arrived.
    void observe(const Order &order, qint64 nowMs, std::optional<qint64> receivedMs = std::nullopt);
    // observe() for every order; blocks no longer on the list are forgotten.
    void observeAll(const QList<Order> &orders, qint64 nowMs);

    bool hasChanges() const { return !m_changes.isEmpty(); }
    QList<ServiceTimeChange> takeChanges();

private:
    struct Block
    {
        bool anyInProgress = false;
        bool allNew = true;
        bool allReady = false;
        qint64 firstCreatedMs = 0;
        ServiceBlock header; // its received time is filled in when a change is recorded
        quint64 seen = 0;    // the last whole-list look that found it

        // Nothing to record between the two.
        bool sameState(const Block &other) const
        {
            return anyInProgress == other.anyInProgress && allNew == other.allNew
                && allReady == other.allReady && header.lineCount == other.header.lineCount
                && header.receiptId == other.header.receiptId;
        }
    };
    using Key = std::pair<QString, QString>; // receipt cid, station hash

    // The order's kitchen blocks, in order of first appearance; blocks without lines are left
    // out (a cancellation took them all).
    static QList<std::pair<Key, Block>> blocksOf(const Order &order);
    void record(ServiceTimeChange change);

    QHash<Key, Block> m_blocks;
    quint64 m_generation = 0;
    QList<ServiceTimeChange> m_changes;
    QHash<Key, qsizetype> m_changeAt;
};
