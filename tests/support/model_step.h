#pragma once

#include "models/order_status.h"

#include <QList>
#include <QString>

#include <ostream>

// One thing that happens to the kitchen in the store's model check: a POS message, a cook's
// tap, a clearing run, a restart or time passing. Targets are named by the POS's own hashes,
// so a step keeps its meaning when a shrunk sequence drops the steps before it.
struct ModelStep
{
    enum class Kind {
        Message,       // an "order" message: a receipt, an addition, a repeat or a cancellation
        TableMove,     // a "tableUpdate" message
        ProductButton, // the product row's button on the All tab (start, else finish)
        StationStart,  // a whole station started
        StationFinish, // a whole station marked ready
        Dialog,        // the change status dialog's choice
        Confirm,       // a cook acknowledges a cancellation card
        Recall,
        Clearing,      // a clearing run at a cut-off between two messages
        Restart,       // the display stops and starts again on the same box
        Clock,         // the monotonic clock moves on
    };

    struct Line
    {
        QString hash;
        qint64 count = 1;
        qint64 planned = 60; // seconds
    };
    struct Block
    {
        QString hash;
        qint64 stationId = 1;
        bool isAbort = false;
        QList<Line> lines;
    };

    Kind kind = Kind::Clock;
    // Message and TableMove
    QString cid;
    QString receiptId;
    QString table;
    int sender = 0; // 0, 1, 2: the three fake terminals
    QList<Block> blocks;
    // Targets: a block by hash (the occurrence-th cancellation block with it, for Confirm)
    // and a line by hash.
    QString block;
    QString product;
    int occurrence = 0;
    ProductStatus status = ProductStatus::new_; // Dialog
    int cutoff = 0;        // Clearing: lines of the first `cutoff` messages are before it
    bool crash = false;    // Restart without a save first
    qint64 seconds = 0;    // Clock
    bool quiet = false;    // Clock: after a quiet second, when no change is pending
    // Clock: whole seconds plus this many milliseconds, so ages never fall on a boundary.
    static constexpr qint64 ExtraMs = 1;

    QString describe() const;

    static ModelStep message(const QString &cid, const QString &receiptId, const QString &table,
                             int sender, const QList<Block> &blocks);
    static ModelStep tableMove(const QString &cid, const QString &table);
    static ModelStep productButton(const QString &cid, const QString &block,
                                   const QString &product);
    static ModelStep stationStart(const QString &cid, const QString &block);
    static ModelStep stationFinish(const QString &cid, const QString &block);
    static ModelStep dialog(const QString &cid, const QString &block, const QString &product,
                            ProductStatus status);
    static ModelStep confirm(const QString &cid, const QString &block, int occurrence = 0);
    static ModelStep recall();
    static ModelStep clearing(int cutoff);
    static ModelStep restart(bool crash);
    static ModelStep clock(qint64 seconds, bool quiet = false);
};

std::ostream &operator<<(std::ostream &os, const ModelStep &step);
