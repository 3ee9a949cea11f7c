/*
 * Builds made-up station blocks one day at a time and hands each day to the box as one batch,
 * every value following from the arguments and the two loop counters, so equal arguments give
 * equal records.
 */
#pragma once

#include "storage/order_box.h"

#include <QString>

// 90 days of finished station blocks over six stations, blocksPerDay a day spread over the
// 24 hours before each day's moment, written into the box; false when a write failed.
inline constexpr int BusyKitchenBlocksPerDay = 10000;

inline bool fillServiceTimes(OrderBox &box, qint64 nowMs, int blocksPerDay)
{
    constexpr int Days = 90;
    constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
    // blocksPerDay must be above zero, since it divides here. 10000 gives 8640 ms, which fills the
    // day; 100 hits the 50 s cap and covers only about 83 minutes.
    const qint64 spacingMs = qMin<qint64>(50000, DayMs / blocksPerDay);
    for (int day = 0; day < Days; ++day) {
        OrderBoxChanges changes;
        for (int n = 0; n < blocksPerDay; ++n) {
            ServiceTimeChange change;
            change.receiptCid = QStringLiteral("cid-%1-%2").arg(day).arg(n / 3);
            change.stationHash = QStringLiteral("hash-%1").arg(n);
            change.receiptId = QString::number(day * blocksPerDay + n);
            change.orderNumber = QString::number(n / 3);
            change.stationName = QStringLiteral("Station %1").arg(n % 6);
            change.lineCount = 1 + n % 4;
            change.receivedMs = nowMs - day * DayMs - qint64(n) * spacingMs;
            change.started = ServiceTimeChange::Mark::Fill;
            // Starts fall 60 to 149 s after arrival, finishes 300 to 539 s after the start.
            change.startedMs = change.receivedMs + 60000 + n % 90 * 1000;
            change.finished = ServiceTimeChange::Mark::Set;
            change.finishedMs = change.startedMs + 300000 + n % 240 * 1000;
            changes.serviceTimes.append(change);
        }
        if (!box.waitForDurable(box.putChanges(changes), 60000))
            return false;
    }
    return true;
}
