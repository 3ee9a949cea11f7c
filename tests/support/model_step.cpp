/*
 * Builds the steps of a check sequence and prints each one back as the C++ call that makes it.
 * Each factory sets the kind and the fields that kind uses, leaving the rest at their defaults,
 * and the description switches on the kind to read the same fields back. The arguments printed
 * must therefore stay in the order of the factory's parameters. A new kind needs both a factory
 * and a case in the switch.
 */
#include "model_step.h"

#include <QStringList>

namespace {

// Wraps the text unchanged, without escaping: T1 becomes u"T1"_s. The place it is pasted into
// needs Qt's string literal operators in scope.
QString quoted(const QString &text)
{
    return QStringLiteral("u\"") + text + QStringLiteral("\"_s");
}

// Gives the enumerator as source code, not the wire name. The switch has no default, so a compiler
// that warns about unhandled enumerators can point out a new status here.
QString statusText(ProductStatus status)
{
    switch (status) {
    case ProductStatus::new_:
        return QStringLiteral("ProductStatus::new_");
    case ProductStatus::inProgress:
        return QStringLiteral("ProductStatus::inProgress");
    case ProductStatus::ready:
        return QStringLiteral("ProductStatus::ready");
    case ProductStatus::removed:
        return QStringLiteral("ProductStatus::removed");
    }
    return {};
}

} // namespace

// The step as the C++ that makes it, so a counterexample pastes into a table row.
QString ModelStep::describe() const
{
    switch (kind) {
    // Built from the inside out: lines, then blocks, then the call. Block s1 of station 2 with 2
    // of p1 planned at 300 prints as {u"s1"_s, 2, false, {{u"p1"_s, 2, 300}}}.
    case Kind::Message: {
        QStringList blockTexts;
        for (const Block &b : blocks) {
            QStringList lineTexts;
            for (const Line &l : b.lines)
                lineTexts.append(QStringLiteral("{%1, %2, %3}").arg(quoted(l.hash)).arg(l.count).arg(l.planned));
            // The braces initialize by position, so these values have to keep the order in which
            // Block declares its members; the same holds for Line above.
            blockTexts.append(QStringLiteral("{%1, %2, %3, {%4}}")
                                      .arg(quoted(b.hash))
                                      .arg(b.stationId)
                                      .arg(b.isAbort ? QStringLiteral("true") : QStringLiteral("false"),
                                           lineTexts.join(QStringLiteral(", "))));
        }
        return QStringLiteral("ModelStep::message(%1, %2, %3, %4, {%5})")
                .arg(quoted(cid), quoted(receiptId), quoted(table))
                .arg(sender)
                .arg(blockTexts.join(QStringLiteral(", ")));
    }
    case Kind::TableMove:
        return QStringLiteral("ModelStep::tableMove(%1, %2)").arg(quoted(cid), quoted(table));
    case Kind::ProductButton:
        return QStringLiteral("ModelStep::productButton(%1, %2, %3)")
                .arg(quoted(cid), quoted(block), quoted(product));
    case Kind::StationStart:
        return QStringLiteral("ModelStep::stationStart(%1, %2)").arg(quoted(cid), quoted(block));
    case Kind::StationFinish:
        return QStringLiteral("ModelStep::stationFinish(%1, %2)").arg(quoted(cid), quoted(block));
    case Kind::Dialog:
        return QStringLiteral("ModelStep::dialog(%1, %2, %3, %4)")
                .arg(quoted(cid), quoted(block), quoted(product), statusText(status));
    case Kind::Confirm:
        return QStringLiteral("ModelStep::confirm(%1, %2, %3)")
                .arg(quoted(cid), quoted(block))
                .arg(occurrence);
    case Kind::Recall:
        return QStringLiteral("ModelStep::recall()");
    case Kind::Clearing:
        return QStringLiteral("ModelStep::clearing(%1)").arg(cutoff);
    case Kind::Restart:
        return QStringLiteral("ModelStep::restart(%1)")
                .arg(crash ? QStringLiteral("true") : QStringLiteral("false"));
    // The second argument is printed only when set: 60 seconds give clock(60), or clock(60, true)
    // when quiet. The short form relies on quiet being false by default.
    case Kind::Clock:
        return QStringLiteral("ModelStep::clock(%1%2)")
                .arg(seconds)
                .arg(quiet ? QStringLiteral(", true") : QString());
    }
    // Reached only if kind holds a value outside the cases above; the step then prints as an empty
    // text.
    return {};
}

ModelStep ModelStep::message(const QString &cid, const QString &receiptId, const QString &table,
                             int sender, const QList<Block> &blocks)
{
    ModelStep step;
    step.kind = Kind::Message;
    step.cid = cid;
    step.receiptId = receiptId;
    step.table = table;
    step.sender = sender;
    step.blocks = blocks;
    return step;
}

ModelStep ModelStep::tableMove(const QString &cid, const QString &table)
{
    ModelStep step;
    step.kind = Kind::TableMove;
    step.cid = cid;
    step.table = table;
    return step;
}

ModelStep ModelStep::productButton(const QString &cid, const QString &block, const QString &product)
{
    ModelStep step;
    step.kind = Kind::ProductButton;
    step.cid = cid;
    step.block = block;
    step.product = product;
    return step;
}

ModelStep ModelStep::stationStart(const QString &cid, const QString &block)
{
    ModelStep step;
    step.kind = Kind::StationStart;
    step.cid = cid;
    step.block = block;
    return step;
}

// Takes the same targets as a station start, so it reuses that factory. The kind has to be
// overwritten afterwards, or the step would stay a start.
ModelStep ModelStep::stationFinish(const QString &cid, const QString &block)
{
    ModelStep step = stationStart(cid, block);
    step.kind = Kind::StationFinish;
    return step;
}

// Starts from a product button step for its three targets, then replaces the kind and adds the
// chosen status, which the button step leaves at its default.
ModelStep ModelStep::dialog(const QString &cid, const QString &block, const QString &product,
                            ProductStatus status)
{
    ModelStep step = productButton(cid, block, product);
    step.kind = Kind::Dialog;
    step.status = status;
    return step;
}

ModelStep ModelStep::confirm(const QString &cid, const QString &block, int occurrence)
{
    ModelStep step = stationStart(cid, block);
    step.kind = Kind::Confirm;
    step.occurrence = occurrence;
    return step;
}

// Carries no target: which change is undone follows from the steps played before it, so the same
// recall can act on different receipts in different sequences.
ModelStep ModelStep::recall()
{
    ModelStep step;
    step.kind = Kind::Recall;
    return step;
}

ModelStep ModelStep::clearing(int cutoff)
{
    ModelStep step;
    step.kind = Kind::Clearing;
    step.cutoff = cutoff;
    return step;
}

ModelStep ModelStep::restart(bool crash)
{
    ModelStep step;
    step.kind = Kind::Restart;
    step.crash = crash;
    return step;
}

ModelStep ModelStep::clock(qint64 seconds, bool quiet)
{
    ModelStep step;
    step.kind = Kind::Clock;
    step.seconds = seconds;
    step.quiet = quiet;
    return step;
}

// Lets code that prints values through a standard stream show a step as C++ that can be pasted, in
// UTF-8.
std::ostream &operator<<(std::ostream &os, const ModelStep &step)
{
    return os << step.describe().toStdString();
}
