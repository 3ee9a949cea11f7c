#pragma once

#include "models/service_time.h"

// What one status change did to a station block's times, as the store hands it to the order
// box. The block is named by receipt cid and station hash; its header (receipt id, number,
// station name, line count) is written as it is now. A block the box does not hold yet is
// created with receivedMs. Changes to one block fold together in the order they happened,
// so a write of the folded change leaves the row as the writes one by one would.
struct ServiceTimeChange : ServiceBlock
{
    // What happens to a time: left as stored, set when empty (a block's start is its first
    // one), set, or cleared (a reopened block).
    enum class Mark { Keep, Fill, Set, Clear };

    Mark started = Mark::Keep;
    qint64 startedMs = 0;
    Mark finished = Mark::Keep;
    qint64 finishedMs = 0;

    bool isSameBlock(const ServiceTimeChange &other) const
    {
        return receiptCid == other.receiptCid && stationHash == other.stationHash;
    }
    // Folds a newer change of the same block over this one.
    void absorb(const ServiceTimeChange &newer);
};
