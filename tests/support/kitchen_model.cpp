/*
 * Holds a kitchen board in plain lists and works out what a step does to it: receipts hold blocks,
 * blocks hold lines. A caller asks allows() whether a step fits the present state, and apply()
 * carries it out. Changes made by cook() and confirm() pass through record(), which keeps the
 * blocks as they were for recallNewest() to restore from. Uids given in merge() identify blocks
 * and lines throughout, because hashes may repeat. Time moves in advance(), while board(), tab()
 * and toCook() only read the result.
 */
#include "kitchen_model.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace {

// What the recall history keeps: the last ten changes, none older than five minutes.
constexpr int RecallChanges = 10;
constexpr qint64 RecallAgeMs = 5 * 60 * 1000;

QString wireName(ProductStatus status)
{
    switch (status) {
    case ProductStatus::new_:
        return QStringLiteral("NEW");
    case ProductStatus::inProgress:
        return QStringLiteral("IN_PROGRESS");
    default:
        return QStringLiteral("READY");
    }
}

// Whole seconds only: 2999 ms after the base gives 2.
qint64 ticksAt(qint64 ms, qint64 baseMs)
{
    return (ms - baseMs) / 1000;
}

} // namespace

QString KitchenModel::terminalIp(int sender)
{
    return QStringLiteral("127.0.0.%1").arg(2 + sender);
}

const KitchenModel::Receipt *KitchenModel::receipt(const QString &cid) const
{
    for (const Receipt &r : m_receipts) {
        if (r.cid == cid)
            return &r;
    }
    return nullptr;
}

KitchenModel::Receipt *KitchenModel::find(const QString &cid)
{
    // Non-const access detaches the list from the copies that share it.
    for (Receipt &r : m_receipts) {
        if (r.cid == cid)
            return &r;
    }
    return nullptr;
}

// Picks the first ordinary block with the hash that still has an unfinished line and holds the
// line asked for. A null line, not an empty one, accepts any line. With two blocks of one hash,
// the front one all ready, the one behind it is picked. The line asked for may itself be ready, as
// the two checks are separate.
const KitchenModel::Block *KitchenModel::shownBlock(const Receipt &receipt, const QString &hash,
                                                    const QString &line)
{
    for (const Block &block : receipt.blocks) {
        if (block.isAbort || block.hash != hash)
            continue;
        const bool open = std::any_of(block.lines.cbegin(), block.lines.cend(), [](const Line &l) {
            return l.status != ProductStatus::ready;
        });
        const bool holds = std::any_of(block.lines.cbegin(), block.lines.cend(),
                                       [&](const Line &l) { return line.isNull() || l.hash == line; });
        if (open && holds)
            return &block;
    }
    return nullptr;
}

bool KitchenModel::allows(const ModelStep &step) const
{
    using Kind = ModelStep::Kind;
    const Receipt *r = receipt(step.cid);
    const auto hasBlock = [&](bool needLine) {
        if (!r)
            return false;
        for (const Block &block : r->blocks) {
            if (block.isAbort || block.hash != step.block)
                continue;
            if (!needLine)
                return true;
            for (const Line &line : block.lines) {
                if (line.hash == step.product)
                    return true;
            }
        }
        return false;
    };
    switch (step.kind) {
    case Kind::Message:
        return !step.blocks.isEmpty()
                && std::all_of(step.blocks.cbegin(), step.blocks.cend(),
                               [](const ModelStep::Block &b) { return !b.lines.isEmpty(); });
    case Kind::TableMove:
    case Kind::Clock:
        return true;
    case Kind::Restart:
        // A restart leaves cooked times as they are in apply(), so a crash is accepted only while
        // no second has been counted since the last start.
        return !step.crash || !m_cookedSinceStart;
    case Kind::ProductButton:
        return hasBlock(true);
    case Kind::StationStart:
    case Kind::StationFinish:
        // hasBlock() is false without a receipt, so r is not used when null. One copy set back by
        // the dialog is enough to rule out the station buttons for the hash.
        return hasBlock(false)
                && std::none_of(r->blocks.cbegin(), r->blocks.cend(), [&](const Block &b) {
                       return !b.isAbort && b.hash == step.block && b.setBack;
                   });
    case Kind::Dialog: {
        if (!hasBlock(true))
            return false;
        // The dialog offers every status but the line's own.
        for (const Block &block : r->blocks) {
            if (block.isAbort || block.hash != step.block)
                continue;
            for (const Line &line : block.lines) {
                // The first copy in board order decides, even if a later copy has another status.
                if (line.hash == step.product)
                    return line.status != step.status;
            }
        }
        return false;
    }
    case Kind::Confirm: {
        if (!r)
            return false;
        // The occurrence counts the cancellation blocks with the hash that hold a line.
        int seen = 0;
        for (const Block &block : r->blocks) {
            if (!block.isAbort || block.hash != step.block || block.lines.isEmpty())
                continue;
            // Confirmed blocks are counted too, so the numbering holds as confirmations go on:
            // with the first confirmed, occurrence 1 still means the second.
            if (seen++ == step.occurrence)
                return !block.confirmed;
        }
        return false;
    }
    case Kind::Recall:
        // clear() leaves m_history alone, so recalling an older change could bring back lines
        // already cleared away. Only a restart, which empties the history, lifts this.
        return !m_clearedSinceStart;
    case Kind::Clearing:
        return step.cutoff >= 0 && step.cutoff <= messageCount();
    }
    return false;
}

// Carries out one step. A button or dialog step whose receipt, block or line is not there changes
// nothing. m_post afterwards holds what this step sends to the terminals, or nothing, since it is
// emptied first and only cook() fills it.
void KitchenModel::apply(const ModelStep &step)
{
    using Kind = ModelStep::Kind;
    m_post.reset();
    m_postChecked = step.kind != Kind::Recall;
    Receipt *r = find(step.cid);
    switch (step.kind) {
    case Kind::Message:
        merge(step);
        break;
    case Kind::TableMove:
        for (Receipt &each : m_receipts) {
            if (each.cid == step.cid)
                each.table = step.table;
        }
        break;
    case Kind::ProductButton: {
        const Block *shown = r ? shownBlock(*r, step.block, step.product) : nullptr;
        if (!shown)
            break;
        const auto line = std::find_if(shown->lines.cbegin(), shown->lines.cend(),
                                       [&](const Line &l) { return l.hash == step.product; });
        // A ready line has no next status, so the tap does nothing.
        if (line == shown->lines.cend() || line->status == ProductStatus::ready)
            break;
        // Every copy a repeated message made takes the status of the line tapped.
        const ProductStatus wanted = line->status == ProductStatus::new_
                ? ProductStatus::inProgress
                : ProductStatus::ready;
        // A copy that is already ready goes back to in progress when the tapped line was new.
        cook(*r, step.block, step.product, [wanted](Line &l) {
            if (l.status == wanted)
                return false;
            l.status = wanted;
            return true;
        }, wireName(wanted));
        break;
    }
    case Kind::StationStart:
        if (r)
            cook(*r, step.block, QString(), [](Line &l) {
                if (l.status != ProductStatus::new_)
                    return false;
                l.status = ProductStatus::inProgress;
                return true;
            }, wireName(ProductStatus::inProgress));
        break;
    case Kind::StationFinish:
        if (r)
            cook(*r, step.block, QString(), [](Line &l) {
                if (l.status == ProductStatus::ready)
                    return false;
                l.status = ProductStatus::ready;
                return true;
            }, wireName(ProductStatus::ready));
        break;
    case Kind::Dialog: {
        if (!r)
            break;
        const ProductStatus wanted = step.status;
        // Marked before cook() takes its snapshot, so recalling this change does not take the mark
        // away. The mark is set even when no line changes.
        for (Block &block : r->blocks) {
            if (!block.isAbort && block.hash == step.block && wanted != ProductStatus::ready)
                block.setBack = true;
        }
        cook(*r, step.block, step.product, [wanted](Line &l) {
            if (l.status == wanted)
                return false;
            l.status = wanted;
            // Only this choice resets the time; a line put back to in progress goes on from the
            // seconds already cooked.
            if (wanted == ProductStatus::new_) {
                // Back to new: the countdown starts again from the planned time.
                l.cooked = 0;
                l.delayed = false;
            }
            return true;
        }, wireName(wanted));
        break;
    }
    case Kind::Confirm:
        if (r)
            confirm(*r, step);
        break;
    case Kind::Recall:
        recallNewest();
        break;
    case Kind::Clearing:
        clear(step.cutoff);
        break;
    case Kind::Restart:
        // Nothing the kitchen sees changes; the recall history and the clock start afresh.
        m_history.clear();
        // Seconds are counted from the restart: after one at 2500 ms, the next tick falls at 3500,
        // not 3000.
        m_clockBaseMs = m_monotonicMs;
        m_clearedSinceStart = false;
        m_cookedSinceStart = false;
        break;
    case Kind::Clock:
        advance(step.seconds);
        break;
    }
}

// Adds a message to the board. Blocks are not joined by hash: a repeated message gives a second
// set of blocks with the same hashes, told apart by uid.
void KitchenModel::merge(const ModelStep &step)
{
    m_messages.append(step);
    // Counts this message too, so the first is 1; clear() compares its cutoff with this number.
    const int number = int(m_messages.size());
    QList<Block> incoming;
    for (const ModelStep::Block &sent : step.blocks) {
        Block block;
        block.hash = sent.hash;
        block.stationId = sent.stationId;
        block.isAbort = sent.isAbort;
        block.uid = m_nextUid++;
        for (const ModelStep::Line &sentLine : sent.lines) {
            Line line;
            line.hash = sentLine.hash;
            line.count = sentLine.count;
            line.planned = sentLine.planned;
            line.message = number;
            line.isAbort = sent.isAbort;
            line.uid = m_nextUid++;
            block.lines.append(line);
        }
        incoming.append(block);
    }
    Receipt receipt;
    if (const Receipt *existing = find(step.cid)) {
        // Copied out before removeIf() drops the original, which existing points to.
        receipt = *existing;
        m_receipts.removeIf([&](const Receipt &r) { return r.cid == step.cid; });
    } else {
        receipt.cid = step.cid;
        // Set once: later messages for the cid keep the first sender.
        receipt.sender = step.sender;
    }
    // New blocks go in front; the receipt takes the message's id and table and moves to the
    // end of the board like a new order.
    receipt.blocks = incoming + receipt.blocks;
    receipt.id = step.receiptId;
    receipt.table = step.table;
    m_receipts.append(receipt);
}

// Confirms one cancellation and takes its quantities off the receipt's ordinary lines, whatever
// their status. A quantity beyond what those lines hold is dropped.
void KitchenModel::confirm(Receipt &receipt, const ModelStep &step)
{
    const Receipt before = receipt;
    int seen = 0;
    qsizetype at = -1;
    for (qsizetype i = 0; i < receipt.blocks.size(); ++i) {
        const Block &block = receipt.blocks.at(i);
        if (block.isAbort && block.hash == step.block && !block.lines.isEmpty()
            && seen++ == step.occurrence) {
            at = i;
            break;
        }
    }
    if (at < 0 || receipt.blocks.at(at).confirmed)
        return;
    Block &cancellation = receipt.blocks[at];
    for (Line &cancelled : cancellation.lines) {
        qint64 remaining = cancelled.count;
        // Newest block first; a later block with an earlier one's hash is a repeat of it and
        // loses what that one lost.
        QHash<QString, qint64> takenByHash;
        for (Block &block : receipt.blocks) {
            if (block.isAbort)
                continue;
            // For 3 cancelled and blocks A with 2, B with 5, A with 2: the first A loses 2, B
            // loses the remaining 1, and the second A loses 2 like the first.
            const bool repeat = takenByHash.contains(block.hash);
            qint64 left = repeat ? takenByHash.value(block.hash) : remaining;
            qint64 took = 0;
            for (Line &line : block.lines) {
                if (line.hash != cancelled.hash || left == 0)
                    continue;
                const qint64 taken = std::min(line.count, left);
                line.count -= taken;
                left -= taken;
                took += taken;
            }
            if (!repeat) {
                remaining -= took;
                // Stored even when 0, so a repeat of a block that lost nothing loses nothing too.
                takenByHash.insert(block.hash, took);
            }
        }
        // Once all its lines are ready, the cancellation is off the All tab.
        cancelled.status = ProductStatus::ready;
    }
    // Set before the removals below, which can shift the list under this reference.
    cancellation.confirmed = true;
    for (Block &block : receipt.blocks)
        block.lines.removeIf([](const Line &l) { return l.count == 0; });
    // Only a block left with no line goes.
    receipt.blocks.removeIf([](const Block &b) { return !b.isAbort && b.lines.isEmpty(); });
    record(before, receipt);
    m_post.reset(); // acknowledging a cancellation posts nothing
}

// Offers change each matching line in every ordinary block with the hash; a null lineHash matches
// them all. change returns true only when it altered the line, and if none was altered, nothing is
// recorded or posted. Otherwise the receipt goes to record() and m_post is filled.
void KitchenModel::cook(Receipt &receipt, const QString &blockHash, const QString &lineHash,
                        const std::function<bool(Line &)> &change, const QString &status)
{
    const Receipt before = receipt;
    // The block tapped is the first the All tab shows: its lines' times are the ones posted.
    const Block *shown = shownBlock(receipt, blockHash, lineHash);
    // Looked up before the change, since finishing the last line would make the block no longer
    // shown. The uid is kept because writing to receipt.blocks detaches it from before and leaves
    // the pointer on the old copy.
    const quint64 tapped = shown ? shown->uid : 0;
    QStringList hashes;
    QMap<QString, Line> posted;
    for (Block &block : receipt.blocks) {
        if (block.isAbort || block.hash != blockHash)
            continue;
        for (Line &line : block.lines) {
            if (!lineHash.isNull() && line.hash != lineHash)
                continue;
            if (!change(line))
                continue;
            if (!hashes.contains(line.hash))
                hashes.append(line.hash);
        }
    }
    if (hashes.isEmpty())
        return;
    for (const Block &block : receipt.blocks) {
        if (block.isAbort || block.hash != blockHash)
            continue;
        for (const Line &line : block.lines) {
            // The first copy on the board is taken, then replaced if the tapped block has one.
            // This runs after all changes, so the times are the new ones.
            if (hashes.contains(line.hash) && (!posted.contains(line.hash) || block.uid == tapped))
                posted.insert(line.hash, line);
        }
    }
    QMap<QString, qint64> left;
    for (const Line &line : std::as_const(posted)) {
        // Seconds to go: planned 600 with 45 cooked gives 555. Delayed lines get no entry.
        if (!line.delayed)
            left.insert(line.hash, line.planned - line.cooked);
    }
    record(before, receipt);
    hashes.sort();
    m_post = Post{recipients(receipt), status, hashes, left};
}

// Notes a change for recall. It keeps all blocks as they were, plus the uids of blocks that
// vanished or changed confirmation and of lines that vanished or differ, so that recall can leave
// the rest alone.
void KitchenModel::record(const Receipt &before, const Receipt &after)
{
    RecallEntry entry;
    entry.atMs = m_monotonicMs;
    entry.cid = before.cid;
    entry.before = before.blocks;
    for (const Block &old : before.blocks) {
        const auto now = std::find_if(after.blocks.cbegin(), after.blocks.cend(),
                                      [&](const Block &b) { return b.uid == old.uid; });
        if (now == after.blocks.cend() || now->confirmed != old.confirmed)
            entry.blocks.append(old.uid);
        for (const Line &line : old.lines) {
            const Line *current = nullptr;
            if (now != after.blocks.cend()) {
                for (const Line &l : now->lines) {
                    if (l.uid == line.uid)
                        current = &l;
                }
            }
            if (!current || current->status != line.status || current->count != line.count
                || current->delayed != line.delayed || current->cooked != line.cooked)
                entry.lines.append(line.uid);
        }
    }
    m_history.append(entry);
    while (m_history.size() > RecallChanges)
        m_history.removeFirst();
}

bool KitchenModel::hasRecallable() const
{
    // The newest entry is enough to look at: entries are in time order, so when it is too old, all
    // are.
    return !m_history.isEmpty() && m_monotonicMs - m_history.last().atMs < RecallAgeMs;
}

// Undoes the newest change, touching only what record() noted, so blocks that came later and the
// receipt's id and table stay. The entry is used up even when its receipt is no longer on the
// board.
void KitchenModel::recallNewest()
{
    if (!hasRecallable())
        return;
    const RecallEntry entry = m_history.takeLast();
    Receipt *r = find(entry.cid);
    if (!r)
        return;
    const auto indexOf = [](const QList<Block> &blocks, quint64 uid) {
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (blocks.at(i).uid == uid)
                return i;
        }
        return qsizetype(-1);
    };
    for (qsizetype i = 0; i < entry.before.size(); ++i) {
        const Block &old = entry.before.at(i);
        const bool blockTouched = entry.blocks.contains(old.uid);
        const bool anyLine = std::any_of(old.lines.cbegin(), old.lines.cend(), [&](const Line &l) {
            return entry.lines.contains(l.uid);
        });
        // Left as it is now, with the cooking time gained since.
        if (!blockTouched && !anyLine)
            continue;
        qsizetype at = indexOf(r->blocks, old.uid);
        if (at < 0) {
            // The block went with the change: it comes back after the block before it.
            qsizetype place = 0;
            // Looks for the nearest earlier block still there: with A, B, C before and N, A, C
            // now, B goes in at index 2, after A. With none left it goes to the front.
            for (qsizetype j = i - 1; j >= 0; --j) {
                const qsizetype prior = indexOf(r->blocks, entry.before.at(j).uid);
                if (prior >= 0) {
                    place = prior + 1;
                    break;
                }
            }
            r->blocks.insert(place, old);
            continue;
        }
        Block &block = r->blocks[at];
        block.confirmed = old.confirmed;
        for (qsizetype k = 0; k < old.lines.size(); ++k) {
            const Line &line = old.lines.at(k);
            if (!entry.lines.contains(line.uid))
                continue;
            const auto now = std::find_if(block.lines.begin(), block.lines.end(),
                                          [&](const Line &l) { return l.uid == line.uid; });
            // The whole line returns, cooked time included, so seconds counted since the change
            // are lost.
            if (now != block.lines.end()) {
                *now = line;
                continue;
            }
            qsizetype place = 0;
            for (qsizetype j = k - 1; j >= 0; --j) {
                const auto prior = std::find_if(block.lines.cbegin(), block.lines.cend(),
                                                [&](const Line &l) {
                                                    return l.uid == old.lines.at(j).uid;
                                                });
                if (prior != block.lines.cend()) {
                    place = (prior - block.lines.cbegin()) + 1;
                    break;
                }
            }
            block.lines.insert(place, line);
        }
    }
}

// Removes confirmed cancellation lines whatever their message, and ready lines up to the cutoff:
// with cutoff 3, a ready line of message 3 goes and one of message 4 stays. Emptied blocks remain
// in a receipt that has other lines, so code that reads blocks must expect them.
void KitchenModel::clear(int cutoff)
{
    for (Receipt &receipt : m_receipts) {
        for (Block &block : receipt.blocks) {
            block.lines.removeIf([&](const Line &line) {
                if (block.isAbort)
                    return block.confirmed;
                return line.status == ProductStatus::ready && line.message <= cutoff;
            });
        }
    }
    // A receipt left with no line leaves the board.
    m_receipts.removeIf([](const Receipt &r) { return !hasLines(r); });
    m_clearedSinceStart = true;
}

void KitchenModel::advance(qint64 seconds)
{
    const qint64 next = m_monotonicMs + seconds * 1000 + ModelStep::ExtraMs;
    // The difference of two whole-second counts carries fractions over: going from 1900 to 3100 ms
    // past the base gives 3 - 1 = 2 ticks.
    const qint64 ticks = ticksAt(next, m_clockBaseMs) - ticksAt(m_monotonicMs, m_clockBaseMs);
    m_monotonicMs = next;
    for (Receipt &receipt : m_receipts) {
        for (Block &block : receipt.blocks) {
            for (Line &line : block.lines) {
                if (line.status != ProductStatus::inProgress)
                    continue;
                line.cooked += ticks;
                m_cookedSinceStart = m_cookedSinceStart || ticks > 0;
                // Planned 60 is delayed at the 60th tick. A planned time of 0 sets the flag at the
                // first advance, even without a tick.
                if (line.cooked >= line.planned)
                    line.delayed = true;
            }
        }
    }
}

bool KitchenModel::hasLines(const Receipt &receipt)
{
    return std::any_of(receipt.blocks.cbegin(), receipt.blocks.cend(),
                       [](const Block &b) { return !b.lines.isEmpty(); });
}

// The acting receipt's terminal comes first, even if nothing is left on that receipt. Other
// terminals follow once each, in board order, if they have a receipt with lines.
QStringList KitchenModel::recipients(const Receipt &acting) const
{
    QStringList ips{terminalIp(acting.sender)};
    for (const Receipt &r : m_receipts) {
        const QString ip = terminalIp(r.sender);
        if (hasLines(r) && !ips.contains(ip))
            ips.append(ip);
    }
    return ips;
}

QString KitchenModel::lineText(const Receipt &receipt, const Block &block, const Line &line)
{
    return QStringLiteral("%1/%2/%3 x%4 %5%6")
            .arg(receipt.cid, block.hash, line.hash)
            .arg(line.count)
            .arg(statusName(line.status), line.delayed ? QStringLiteral("!") : QString());
}

QStringList KitchenModel::board() const
{
    QStringList text;
    for (const Receipt &r : m_receipts) {
        text.append(QStringLiteral("%1 id=%2 table=%3").arg(r.cid, r.id, r.table));
        for (const Block &block : r.blocks) {
            if (block.lines.isEmpty())
                continue;
            text.append(QStringLiteral("  %1%2").arg(
                    block.hash, block.isAbort ? QStringLiteral(" (cancellation)") : QString()));
            for (const Line &line : block.lines) {
                QString shown = QStringLiteral("    ") + lineText(r, block, line);
                if (!line.isAbort && !line.delayed)
                    shown += QStringLiteral(" left=%1").arg(line.planned - line.cooked);
                text.append(shown);
            }
        }
    }
    return text;
}

QStringList KitchenModel::tab(Tab tab) const
{
    QStringList text;
    for (const Receipt &r : m_receipts) {
        for (const Block &block : r.blocks) {
            const bool allReady =
                    std::all_of(block.lines.cbegin(), block.lines.cend(), [](const Line &l) {
                        return l.status == ProductStatus::ready;
                    });
            for (const Line &line : block.lines) {
                bool shown = false;
                switch (tab) {
                case Tab::All:
                    // A ready line stays on this tab while another line of its block is open.
                    shown = !allReady;
                    break;
                case Tab::Cooking:
                    shown = line.status == ProductStatus::inProgress;
                    break;
                case Tab::Delay:
                    shown = line.status == ProductStatus::inProgress && line.delayed;
                    break;
                case Tab::Abort:
                    shown = line.isAbort;
                    break;
                case Tab::Ready:
                    shown = !block.isAbort && line.status == ProductStatus::ready;
                    break;
                }
                if (shown)
                    text.append(lineText(r, block, line));
            }
        }
    }
    return text;
}

// Quantities not yet ready, keyed by cid and line hash. The same product in several blocks of a
// receipt is added up: 2 in one and 3 in another give 5.
QMap<QString, qint64> KitchenModel::toCook() const
{
    QMap<QString, qint64> quantities;
    for (const Receipt &r : m_receipts) {
        for (const Block &block : r.blocks) {
            if (block.isAbort)
                continue;
            for (const Line &line : block.lines) {
                if (line.status != ProductStatus::ready)
                    quantities[r.cid + QLatin1Char('/') + line.hash] += line.count;
            }
        }
    }
    return quantities;
}
