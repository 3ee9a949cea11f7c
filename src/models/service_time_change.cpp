#include "models/service_time_change.h"

namespace {

// The mark that has the effect of older followed by newer.
void fold(ServiceTimeChange::Mark &mark, qint64 &ms, ServiceTimeChange::Mark newerMark,
          qint64 newerMs)
{
    using Mark = ServiceTimeChange::Mark;
    switch (newerMark) {
    case Mark::Keep:
        return;
    case Mark::Set:
    case Mark::Clear:
        mark = newerMark;
        ms = newerMs;
        return;
    case Mark::Fill:
        if (mark == Mark::Keep) {
            mark = Mark::Fill;
            ms = newerMs;
        } else if (mark == Mark::Clear) {
            // Empty after the clear: the newer time is the one that stays.
            mark = Mark::Set;
            ms = newerMs;
        }
        // After Fill or Set the older time is already there and stays.
        return;
    }
}

} // namespace

void ServiceTimeChange::absorb(const ServiceTimeChange &newer)
{
    receiptId = newer.receiptId;
    orderNumber = newer.orderNumber;
    stationName = newer.stationName;
    lineCount = newer.lineCount;
    fold(started, startedMs, newer.started, newer.startedMs);
    fold(finished, finishedMs, newer.finished, newer.finishedMs);
}
