/*
 * Plays a sequence of steps on a fresh store and on the kitchen model side by side, and reports in
 * text where the two disagree. For each step the loop asks the model whether it can happen, runs
 * it on the rig, applies it to the model and then compares the two. Both sides are rendered as
 * plain strings, so the formats built here have to match the model's character for character.
 * Problems gather in one list that the helpers append to, and play stops at the first step that
 * leaves it non-empty.
 */
#include "model_check.h"

#include "kitchen_model.h"
#include "store_rig.h"

#include "notifiers/order_notifier.h"

#include <QMap>

namespace ModelCheck {

namespace {

QString lineText(const Order &order, const Station &station, const OrderProduct &line)
{
    // The first three values are filled in one go; the later calls then take the lowest markers
    // left, %4 for the quantity and %5 and %6 for the status and the delay mark.
    return QStringLiteral("%1/%2/%3 x%4 %5%6")
            .arg(order.cid, station.stationHash, line.productHash)
            .arg(line.count)
            .arg(statusName(line.status), line.isDelay ? QStringLiteral("!") : QString());
}

QStringList boardOf(const OrderNotifier &store)
{
    QStringList text;
    for (const Order &order : store.getOrders()) {
        text.append(QStringLiteral("%1 id=%2 table=%3").arg(order.cid, order.id, order.tableName));
        for (const Station &station : order.stations) {
            // A block without lines prints nothing, not even its heading. The receipt's own line
            // is already out by then, so a receipt with only empty blocks still has to match the
            // model's board.
            if (station.orderProducts.isEmpty())
                continue;
            text.append(QStringLiteral("  %1%2").arg(
                    station.stationHash,
                    station.isAbort ? QStringLiteral(" (cancellation)") : QString()));
            for (const OrderProductPtr &line : station.orderProducts) {
                QString shown = QStringLiteral("    ") + lineText(order, station, *line);
                // Time left is compared only for normal lines that are not delayed; on cancelled
                // and delayed lines a differing cookingTime goes unreported.
                if (!line->isAbort && !line->isDelay)
                    shown += QStringLiteral(" left=%1").arg(line->cookingTime);
                text.append(shown);
            }
        }
    }
    return text;
}

// One entry per line and no headings, so the size of the result is also the number of lines in the
// view. The recount of the store's counters depends on that.
QStringList tabOf(const QList<Order> &view)
{
    QStringList text;
    for (const Order &order : view) {
        for (const Station &station : order.stations) {
            for (const OrderProductPtr &line : station.orderProducts)
                text.append(lineText(order, station, *line));
        }
    }
    return text;
}

// Sums a product over the normal blocks of its receipt: 2 in one block and 3 in another give a
// single entry of 5. A product whose lines are all past cooking has no entry, which the map
// comparison tells apart from an entry of 0.
QMap<QString, qint64> toCookOf(const QList<Order> &allView)
{
    QMap<QString, qint64> quantities;
    for (const Order &order : allView) {
        for (const Station &station : order.stations) {
            if (station.isAbort)
                continue;
            for (const OrderProductPtr &line : station.orderProducts) {
                if (line->status == ProductStatus::new_ || line->status == ProductStatus::inProgress)
                    quantities[order.cid + QLatin1Char('/') + line->productHash] += line->count;
            }
        }
    }
    return quantities;
}

// Marks by membership, not by position. If the lists hold the same lines in another order, or one
// repeats a line, they are reported as different with no star on either side.
QString listed(const QStringList &lines, const QStringList &other)
{
    QString text;
    for (const QString &line : lines)
        text += (other.contains(line) ? QStringLiteral("\n      ") : QStringLiteral("\n    * ")) + line;
    return text.isEmpty() ? QStringLiteral("\n      (nothing)") : text;
}

void compareLists(QStringList &problems, const QString &what, const QStringList &expected,
                  const QStringList &actual)
{
    if (expected == actual)
        return;
    // The three texts go in with one call, so a percent sign inside a listed line is not taken for
    // a marker.
    problems.append(QStringLiteral("%1 differs (* marks what the other lacks)\n  model:%2\n  store:%3")
                            .arg(what, listed(expected, actual), listed(actual, expected)));
}

QString quantities(const QMap<QString, qint64> &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts.append(QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()));
    return parts.join(QStringLiteral(", "));
}

// Works in two stages: first who got which status for which products, then the times inside each
// message, which can be set against each other only once the first stage agrees.
void comparePosts(QStringList &problems, const KitchenModel &model, const StoreRig &rig)
{
    if (!model.postIsChecked())
        return;
    const std::optional<KitchenModel::Post> &post = model.post();
    QStringList got;
    for (const StoreRig::Received &r : rig.received())
        got.append(QStringLiteral("%1 %2 [%3]").arg(r.terminal, r.status, r.hashes.join(QLatin1Char(','))));
    // One update reaches several terminals: with two recipients the store must have started 1
    // update, while both lists hold 2 entries, in the order served.
    const int wanted = post ? 1 : 0;
    QStringList expected;
    if (post) {
        for (const QString &ip : post->recipients)
            expected.append(QStringLiteral("%1 %2 [%3]").arg(ip, post->status,
                                                               post->hashes.join(QLatin1Char(','))));
    }
    if (rig.updatesStarted() != wanted || got != expected) {
        problems.append(QStringLiteral("status updates: model %1 update(s), store %2\n  model:%3\n  store:%4")
                                .arg(wanted)
                                .arg(rig.updatesStarted())
                                .arg(listed(expected, got), listed(got, expected)));
        return;
    }
    if (!post)
        return;
    for (const StoreRig::Received &r : rig.received()) {
        for (const QString &hash : post->hashes) {
            const qint64 sent = r.secondsLeft.value(hash);
            const auto left = post->secondsLeft.constFind(hash);
            // With 120 seconds in the model the store must send exactly 120. With no entry the
            // line is overdue, so 0 or -5 passes and 1 is reported.
            if (left != post->secondsLeft.cend() ? sent != *left : sent > 0)
                problems.append(QStringLiteral("status update to %1: %2 reports cookingTime_diff %3, "
                                               "the model %4")
                                        .arg(r.terminal, hash)
                                        .arg(sent)
                                        .arg(left != post->secondsLeft.cend()
                                                     ? QString::number(*left)
                                                     : QStringLiteral("overdue (0 or less)")));
        }
        if (post->status == QLatin1String("NEW") && r.cookingTimeOfNew != 0)
            problems.append(QStringLiteral("status update to %1: NEW with cookingTime %2, not 0")
                                    .arg(r.terminal)
                                    .arg(r.cookingTimeOfNew));
    }
}

} // namespace

QStringList differences(const KitchenModel &model, StoreRig &rig)
{
    QStringList problems;
    OrderNotifier *store = rig.store();
    if (!store)
        return {QStringLiteral("no store")};
    // Must come before the views are taken: the table of tabs holds pointers to the store's own
    // lists, and they are read until the end of the function.
    store->updateCacheIfNeeded();
    compareLists(problems, QStringLiteral("board"), model.board(), boardOf(*store));

    using Tab = KitchenModel::Tab;
    // Rows and names follow the order of the Tab enum, because both lists are indexed by its
    // value: Tab::Abort is 3 and picks the fourth row and the fourth name.
    const QList<std::pair<Tab, const QList<Order> *>> tabs{
            {Tab::All, &store->allOrders()},     {Tab::Cooking, &store->cookingOrders()},
            {Tab::Delay, &store->delayOrders()}, {Tab::Abort, &store->abortOrders()},
            {Tab::Ready, &store->readyOrders()}};
    const QStringList names{QStringLiteral("All"), QStringLiteral("Cooking"), QStringLiteral("Delay"),
                            QStringLiteral("Abort"), QStringLiteral("Ready")};
    for (const auto &[tab, view] : tabs)
        compareLists(problems, names.at(int(tab)) + QStringLiteral(" tab"), model.tab(tab), tabOf(*view));

    const QList<std::pair<int, Tab>> counts{{store->cookingCount(), Tab::Cooking},
                                            {store->delayedCount(), Tab::Delay},
                                            {store->abortCount(), Tab::Abort},
                                            {store->readyCount(), Tab::Ready}};
    // A three-way check, so a stale counter shows even when the views agree: a count of 3 with 2
    // lines in both the store's view and the model is reported here, though the tab comparison
    // passed.
    for (const auto &[count, tab] : counts) {
        const qsizetype recount = tabOf(*tabs.at(int(tab)).second).size();
        const qsizetype expected = model.tab(tab).size();
        if (count != recount || count != expected)
            problems.append(QStringLiteral("%1 count %2: its view holds %3 lines, the model %4")
                                    .arg(names.at(int(tab)))
                                    .arg(count)
                                    .arg(recount)
                                    .arg(expected));
    }

    const QMap<QString, qint64> toCook = toCookOf(store->allOrders());
    if (toCook != model.toCook())
        problems.append(QStringLiteral("still to cook: model %1; store %2")
                                .arg(quantities(model.toCook()), quantities(toCook)));

    comparePosts(problems, model, rig);
    return problems;
}

QString play(const QList<ModelStep> &steps)
{
    StoreRig rig;
    if (!rig.isReady())
        return rig.setupError();
    KitchenModel model;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const ModelStep &step = steps.at(i);
        const QString where = QStringLiteral("step %1, %2").arg(i + 1).arg(step.describe());
        // Asked before either side is touched, as the answer depends on the state the earlier
        // steps left.
        if (!model.allows(step))
            return where + QStringLiteral(": the model does not allow this step here");
        QStringList problems = rig.run(step);
        model.apply(step);
        // Compares after both sides have taken the step and before the next one, since the model
        // keeps only the post of the last applied step.
        problems += differences(model, rig);
        if (!problems.isEmpty())
            return where + QStringLiteral(":\n") + problems.join(QLatin1Char('\n'));
    }
    return {};
}

} // namespace ModelCheck
