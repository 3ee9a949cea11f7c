#pragma once

#include "model_step.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The kitchen as the POS protocol describes it, for the store's model check: receipts with
// their blocks and lines, what each cook action does to them, what it posts to which
// terminal, what a clearing removes and what a recall puts back. It knows nothing of the
// store's records: it is written from the protocol and the board's rules alone.
class KitchenModel
{
public:
    struct Line
    {
        QString hash;
        qint64 count = 0;
        qint64 planned = 0;
        ProductStatus status = ProductStatus::new_;
        bool delayed = false;
        qint64 cooked = 0; // whole seconds in progress
        int message = 0;   // number of the message it came with, from 1
        bool isAbort = false;
        quint64 uid = 0;
    };
    struct Block
    {
        QString hash;
        qint64 stationId = 0;
        bool isAbort = false;
        bool confirmed = false;
        // A line of it went back through the dialog: the card's station button follows the
        // station's last tap, not its lines, so no station tap is made on it from then on.
        bool setBack = false;
        QList<Line> lines;
        quint64 uid = 0;
    };
    struct Receipt
    {
        QString cid;
        QString id;
        QString table;
        int sender = 0;
        QList<Block> blocks; // newest first
    };
    // The status update one cook action posts.
    struct Post
    {
        QStringList recipients; // in the order they are served
        QString status;         // wire name
        QStringList hashes;     // product hashes, sorted, each once
        // Seconds left each line reports; absent: overdue, reported as zero or less.
        QMap<QString, qint64> secondsLeft;
    };
    enum class Tab { All, Cooking, Delay, Abort, Ready };

    static QString terminalIp(int sender);

    // Whether the step can happen now (its targets exist, a cook could make the tap).
    bool allows(const ModelStep &step) const;
    void apply(const ModelStep &step);

    const QList<Receipt> &receipts() const { return m_receipts; }
    const Receipt *receipt(const QString &cid) const;
    // Every message so far, for repeats.
    const QList<ModelStep> &messages() const { return m_messages; }
    int messageCount() const { return int(m_messages.size()); }
    qint64 monotonicMs() const { return m_monotonicMs; }
    bool hasRecallable() const;
    bool clearedSinceStart() const { return m_clearedSinceStart; }
    // The post the last applied step makes; none when it posts nothing (or is not a cook's
    // action, whose posts are not checked).
    const std::optional<Post> &post() const { return m_post; }
    bool postIsChecked() const { return m_postChecked; }

    // What the store must show, in the texts the check compares.
    QStringList board() const;
    QStringList tab(Tab tab) const;
    // "cid/product": quantity still to cook (new or in progress, cancellations left out).
    QMap<QString, qint64> toCook() const;

    // The first normal block with the hash that the All tab shows holding the line.
    static const Block *shownBlock(const Receipt &receipt, const QString &hash,
                                   const QString &line);

private:
    struct RecallEntry
    {
        qint64 atMs = 0;
        QString cid;
        QList<Block> before;
        QList<quint64> lines; // uids the change altered
        QList<quint64> blocks;
    };

    Receipt *find(const QString &cid);
    void merge(const ModelStep &step);
    void confirm(Receipt &receipt, const ModelStep &step);
    void recallNewest();
    void clear(int cutoff);
    void advance(qint64 seconds);
    // Applies change to every line with the hash in every normal block with the block hash,
    // recording the change for recall and the lines it altered for the post.
    void cook(Receipt &receipt, const QString &blockHash, const QString &lineHash,
              const std::function<bool(Line &)> &change, const QString &status);
    void record(const Receipt &before, const Receipt &after);
    QStringList recipients(const Receipt &acting) const;
    static bool hasLines(const Receipt &receipt);
    static QString lineText(const Receipt &receipt, const Block &block, const Line &line);

    QList<Receipt> m_receipts;
    QList<ModelStep> m_messages;
    QList<RecallEntry> m_history;
    qint64 m_monotonicMs = 0;
    qint64 m_clockBaseMs = 0; // where the running cooking clock started
    quint64 m_nextUid = 1;
    bool m_clearedSinceStart = false;
    // A line cooked on the test's clock since the start: a crash now would lose that time,
    // as the rows keep countdowns as of their last write and the test's clock is not the wall
    // clock a start measures the time off by.
    bool m_cookedSinceStart = false;
    std::optional<Post> m_post;
    bool m_postChecked = false;
};
