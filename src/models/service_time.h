#pragma once

#include <QString>

#include <optional>

// The station block a speed-of-service record is about: the receipt (by cid) and station
// block (by hash) that name it, the header it shows, and when it was received, in
// milliseconds since the epoch.
struct ServiceBlock
{
    QString receiptCid;
    QString stationHash;
    QString receiptId;
    QString orderNumber;
    QString stationName;
    qint64 lineCount = 0;
    qint64 receivedMs = 0;
};

// One station block's speed of service as the order box keeps it: when it was received,
// started (its first line in progress) and finished (every line ready). A block that is not
// finished has no finish; one finished without ever being in progress has no start.
struct ServiceTime : ServiceBlock
{
    std::optional<qint64> startedMs;
    std::optional<qint64> finishedMs;

    bool isFinished() const { return finishedMs.has_value(); }
    // Seconds from started to finished, when both are known.
    std::optional<qint64> makeSeconds() const
    {
        if (!startedMs || !finishedMs)
            return std::nullopt;
        return (*finishedMs - *startedMs) / 1000;
    }
};
