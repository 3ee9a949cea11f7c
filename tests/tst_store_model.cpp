// The store's model check: random sequences of POS messages, cooks' taps, clearings, restarts
// and time, played on the real store and compared after every step with a model of the
// kitchen written from the POS protocol. RC_PARAMS sets the number of cases and the seed
// (tools/model-check.sh runs a long hunt); a failure prints the shrunk sequence.
#include "kitchen_model.h"
#include "model_check.h"
#include "store_rig.h"

#include <QtTest>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

namespace {

using Command = rc::state::Command<KitchenModel, StoreRig>;

// One step, checked against the model right after the store played it.
class StepCommand : public Command
{
public:
    // The step is moved in and never changed afterwards, so one command can be replayed unchanged
    // while rapidcheck shrinks a sequence.
    explicit StepCommand(ModelStep step) : m_step(std::move(step)) { }

    void checkPreconditions(const KitchenModel &model) const override
    {
        // pickStep() may propose a step that the model refuses, and shrinking drops earlier steps
        // that a later one relied on. This precondition discards such steps, so that the store is
        // not blamed for a sequence the model rules out.
        RC_PRE(model.allows(m_step));
    }
    void apply(KitchenModel &model) const override { model.apply(m_step); }
    // rapidcheck hands over the model as it was before the step, so a copy is moved on by the same
    // step first. Problems the rig reports while playing and differences found afterwards are
    // joined, and one failure lists them all.
    void run(const KitchenModel &before, StoreRig &rig) const override
    {
        KitchenModel after = before;
        after.apply(m_step);
        QStringList problems = rig.run(m_step);
        problems += ModelCheck::differences(after, rig);
        if (!problems.isEmpty())
            RC_FAIL(problems.join(QLatin1Char('\n')).toStdString());
    }
    void show(std::ostream &os) const override { os << m_step; }

private:
    ModelStep m_step;
};

// One of the list; shrinks towards the first.
template<typename T>
T pick(const QList<T> &list)
{
    // The upper bound is exclusive, so the last index drawn is size() - 1. An empty list has no
    // index to draw, which is why callers need a non-empty one.
    return list.at(*rc::gen::inRange<qsizetype>(0, list.size()));
}

QString name(const char *prefix, int number)
{
    return QLatin1String(prefix) + QString::number(number);
}

// Hashes carry the message number: message 3 gives blocks b3.1, b3.2 and lines p3.1.1, p3.1.2.
// Fresh messages with different numbers therefore share no hash; shared hashes come from repeats
// and cancellations. Ranges exclude their upper end, so there are 1 to 4 blocks, stations 1 to 3
// and 1 to 5 lines of count 1 to 3.
QList<ModelStep::Block> newBlocks(int message)
{
    QList<ModelStep::Block> blocks;
    const int blockCount = *rc::gen::inRange(1, 5);
    for (int b = 1; b <= blockCount; ++b) {
        ModelStep::Block block;
        block.hash = QStringLiteral("b%1.%2").arg(message).arg(b);
        block.stationId = *rc::gen::inRange(1, 4);
        const int lineCount = *rc::gen::inRange(1, 6);
        for (int l = 1; l <= lineCount; ++l) {
            ModelStep::Line line;
            line.hash = QStringLiteral("p%1.%2.%3").arg(message).arg(b).arg(l);
            line.count = *rc::gen::inRange(1, 4);
            // Each of these times can be overrun by a single clock step from pickStep(): 30 passes
            // 20, 65 passes 60, 200 passes 90 and 400 passes 300.
            line.planned = *rc::gen::element<qint64>(20, 60, 90, 300);
            block.lines.append(line);
        }
        blocks.append(block);
    }
    return blocks;
}

QString table()
{
    // Four names are few enough that receipts often meet at one table, and a move may name the
    // table the receipt already has.
    return *rc::gen::element(QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"),
                             QStringLiteral("Terrace"));
}

// A step the kitchen could meet in the model's state.
ModelStep pickStep(const KitchenModel &model)
{
    using Receipt = KitchenModel::Receipt;
    using Block = KitchenModel::Block;
    const int number = model.messageCount() + 1;
    const QList<Receipt> &receipts = model.receipts();
    enum What { NewReceipt, Addition, Repeat, Cancellation, Table, Product, Start, Finish,
                Dialog, Confirm, Recall, Clearing, Restart, Clock };
    const bool any = !receipts.isEmpty();
    // A hunt may leave kinds out (KDS_MODEL_WITHOUT=clearing,confirm) to look past a fault
    // it keeps finding.
    const QStringList without = qEnvironmentVariable("KDS_MODEL_WITHOUT").split(QLatin1Char(','));
    // A kind with weight 0 is never drawn. Names are split at commas without trimming, so a space
    // after a comma would keep that kind in. NewReceipt does not go through here and always weighs
    // 4, so the total can't drop to zero.
    const auto weight = [&](const char *kind, unsigned w, bool possible = true) {
        return possible && !without.contains(QLatin1String(kind)) ? w : 0u;
    };
    // In a kitchen without messages or receipts only NewReceipt (4) and Clock (3) have weight, so
    // about four of seven first steps bring a receipt.
    const What what = *rc::gen::weightedElement<What>(
            {{4, NewReceipt}, {weight("addition", 2, any), Addition},
             {weight("repeat", 1, model.messageCount() > 0), Repeat},
             {weight("cancellation", 3, any), Cancellation}, {weight("table", 1, any), Table},
             {weight("product", 5, any), Product}, {weight("start", 3, any), Start},
             {weight("finish", 3, any), Finish}, {weight("dialog", 2, any), Dialog},
             {weight("confirm", 3, any), Confirm}, {weight("recall", 1, any), Recall},
             {weight("clearing", 1, any), Clearing}, {weight("restart", 1, any), Restart},
             {weight("clock", 3), Clock}});
    switch (what) {
    case NewReceipt:
        return ModelStep::message(name("c", number), name("", 5000 + number), table(),
                                  *rc::gen::inRange(0, 3), newBlocks(number));
    case Addition: {
        const Receipt r = pick(receipts);
        // The cid stays, while the receipt id and the table may each be kept or replaced. This
        // covers additions that also renumber or move the receipt.
        const QString id = *rc::gen::element(r.id, name("", 5000 + number));
        return ModelStep::message(r.cid, id, *rc::gen::element(r.table, table()),
                                  *rc::gen::inRange(0, 3), newBlocks(number));
    }
    case Repeat:
        return pick(model.messages());
    case Cancellation: {
        const Receipt r = pick(receipts);
        QList<Block> open;
        for (const Block &b : r.blocks) {
            if (!b.isAbort && !b.lines.isEmpty())
                open.append(b);
        }
        // Receipts may exist with no open block left. A small clock step stands in, because the
        // generator has to return some step.
        if (open.isEmpty())
            return ModelStep::clock(1);
        const Block b = pick(open);
        ModelStep::Block cancel;
        cancel.isAbort = true;
        cancel.stationId = b.stationId;
        // Reusing the block's own hash makes an order block and its cancellation differ only in
        // isAbort.
        cancel.hash = *rc::gen::element(b.hash, name("x", number));
        for (const KitchenModel::Line &line : b.lines) {
            // The first line is always taken, so a cancellation is never empty; each further line
            // is a coin toss. A line of count 3 loses 1, 2 or 3.
            if (cancel.lines.isEmpty() || *rc::gen::arbitrary<bool>())
                cancel.lines.append({line.hash, *rc::gen::inRange<qint64>(1, line.count + 1),
                                     line.planned});
        }
        return ModelStep::message(r.cid, r.id, r.table, r.sender, {cancel});
    }
    case Table:
        return ModelStep::tableMove(pick(receipts).cid, table());
    case Product:
    case Start:
    case Finish:
    case Dialog: {
        const Receipt r = pick(receipts);
        QList<Block> open;
        for (const Block &b : r.blocks) {
            if (!b.isAbort && !b.lines.isEmpty())
                open.append(b);
        }
        if (open.isEmpty())
            return ModelStep::clock(1);
        const Block b = pick(open);
        // The line is drawn for all four kinds, but start and finish name only the block.
        const KitchenModel::Line line = pick(b.lines);
        if (what == Start)
            return ModelStep::stationStart(r.cid, b.hash);
        if (what == Finish)
            return ModelStep::stationFinish(r.cid, b.hash);
        if (what == Product)
            return ModelStep::productButton(r.cid, b.hash, line.hash);
        // Leaving out the current status makes the dialog always ask for a change, and at least
        // two choices remain for pick().
        QList<ProductStatus> others;
        for (ProductStatus s : {ProductStatus::new_, ProductStatus::inProgress, ProductStatus::ready}) {
            if (s != line.status)
                others.append(s);
        }
        return ModelStep::dialog(r.cid, b.hash, line.hash, pick(others));
    }
    case Confirm: {
        QList<ModelStep> cards;
        for (const Receipt &r : receipts) {
            QMap<QString, int> seen;
            for (const Block &b : r.blocks) {
                if (!b.isAbort || b.lines.isEmpty())
                    continue;
                // Numbers the cancellations that share a hash within one receipt. Confirmed ones
                // are counted too: if the first of two b1 cancellations is confirmed, the second
                // is still occurrence 1. Moving the count below the confirmed check would address
                // the wrong card.
                const int occurrence = seen[b.hash]++;
                if (!b.confirmed && !b.lines.isEmpty())
                    cards.append(ModelStep::confirm(r.cid, b.hash, occurrence));
            }
        }
        if (cards.isEmpty())
            return ModelStep::clock(1);
        return pick(cards);
    }
    case Recall:
        return model.clearedSinceStart() ? ModelStep::clock(1) : ModelStep::recall();
    case Clearing:
        return ModelStep::clearing(*rc::gen::inRange(0, model.messageCount() + 1));
    case Restart:
    {
        const ModelStep crash = ModelStep::restart(true);
        // The model is asked first, so the coin is tossed only where a crash is allowed; otherwise
        // the restart is an orderly one.
        return model.allows(crash) && *rc::gen::arbitrary<bool>() ? crash : ModelStep::restart(false);
    }
    case Clock:
        return ModelStep::clock(*rc::gen::element<qint64>(1, 7, 30, 65, 200, 400),
                                *rc::gen::weightedElement<bool>({{15, false}, {1, true}}));
    }
    // Every case above returns; this only gives the function a value on its last path.
    return ModelStep::clock(1);
}

} // namespace

class tst_StoreModel : public QObject
{
    Q_OBJECT

private slots:
    void kitchenFollowsTheProtocol();
};

void tst_StoreModel::kitchenFollowsTheProtocol()
{
    const bool held = rc::check("the store shows, posts and keeps what the protocol says", [] {
        // The lambda runs once for each generated or shrunk case, so each starts with a new rig to
        // match the new KitchenModel below.
        StoreRig rig;
        if (!rig.isReady())
            RC_FAIL(rig.setupError().toStdString());
        rc::state::check(KitchenModel(), rig, [](const KitchenModel &model) {
            // The model is captured by value because the generator may run after the reference
            // passed in has gone.
            return rc::gen::exec([model]() -> std::shared_ptr<const Command> {
                return std::make_shared<const StepCommand>(pickStep(model));
            });
        });
    });
    QVERIFY(held);
}

QTEST_GUILESS_MAIN(tst_StoreModel)
#include "tst_store_model.moc"
