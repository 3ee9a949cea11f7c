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
    // Whole seconds between two moments, each taken in whole seconds first, so that the
    // stretches of one block add up and the screen and the export give the same figure.
    static std::optional<qint64> secondsBetween(std::optional<qint64> fromMs,
                                                std::optional<qint64> toMs)
    {
        if (!fromMs || !toMs)
            return std::nullopt;
        return *toMs / 1000 - *fromMs / 1000;
    }
    // Seconds from started to finished, when both are known.
    std::optional<qint64> makeSeconds() const { return secondsBetween(startedMs, finishedMs); }
};
