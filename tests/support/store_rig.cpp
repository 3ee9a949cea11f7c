/*
 * Plays model steps against a real store and gathers what the terminals were sent. The constructor
 * opens the box, store, history, actions, dialog and journal in that order, and closeStore takes
 * them down from the dependents to the box. Each run call clears the last step's posts, brings the
 * store's views up to date, carries out one step and then waits for the terminals' answers. A
 * message step also records a real-time gap, which a later clearing step uses as its cut-off.
 * Problems come back as texts, so a failed wait is reported and the run goes on.
 */
#include "store_rig.h"

#include "kitchen_model.h"
#include "pos_fixtures.h"
#include "terminal_fixture.h"

#include "helper/helper.h"
#include "helper/order_clearing.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "notifiers/recall_history.h"
#include "screens/dialogs/change_status_dialog_state.h"
#include "screens/tabs/board_actions.h"
#include "storage/order_box.h"
#include "storage/order_journal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

// The store's own wall clock stands still before every row is written: a restart then
// advances no countdown by the real time the test took (the model's restarts take none).
constexpr qint64 StandingWallMs = 1700000000000;
// Bounds each wait for the journal, the box, the views or the terminals, so a missing answer ends
// as a problem text and not as a hang.
constexpr int WaitMs = 5000;

// Waits until the real clock has passed the moment.
void passMoment(qint64 ms)
{
    // The comparison includes the moment itself, so the clock is strictly later on return:
    // passMoment(5001) comes back at 5002 at the earliest.
    while (QDateTime::currentMSecsSinceEpoch() <= ms)
        QThread::usleep(200);
}

// Serves events until the condition holds, without the sleeps of QTest's waits: the check
// waits for something after most steps.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = WaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested ahead of the time, so one that already holds returns true
        // without serving any events, and one met by a last, overlong pass still counts.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Keeps the store's own order, because compareBox matches the two arrays place by place.
QJsonArray listOf(const OrderNotifier &store)
{
    QJsonArray list;
    for (const Order &order : store.getOrders())
        list.append(order.toJson());
    return list;
}

// Going through a variant lets one call print both objects and arrays; plain values use their text
// form.
QString compact(const QJsonValue &value)
{
    const QString text = value.isObject() || value.isArray()
            ? QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact))
            : value.toVariant().toString();
    // Cuts long values so a report stays readable: 80 characters stay whole, while 81 become 77
    // plus three dots, again 80.
    return text.size() > 80 ? text.left(77) + QStringLiteral("...") : text;
}

// The paths at which two JSON values differ, with both values.
void jsonDifferences(const QJsonValue &box, const QJsonValue &store, const QString &path,
                     QStringList &out)
{
    // Equal subtrees end the descent here, so the report names the deepest differing places, such
    // as "orders[0].stations[1].index".
    if (box == store)
        return;
    if (box.isObject() && store.isObject()) {
        const QJsonObject a = box.toObject();
        const QJsonObject b = store.toObject();
        // The keys of both sides are joined, so a key held by one side alone is reported too; the
        // other side's value is then undefined and prints as empty text.
        QStringList keys = a.keys() + b.keys();
        keys.removeDuplicates();
        for (const QString &key : keys)
            jsonDifferences(a.value(key), b.value(key), path + QLatin1Char('.') + key, out);
        return;
    }
    // Arrays of unequal length are not descended into: after one missing element every later place
    // could differ, so the whole arrays are reported once below.
    if (box.isArray() && store.isArray() && box.toArray().size() == store.toArray().size()) {
        const QJsonArray a = box.toArray();
        const QJsonArray b = store.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            jsonDifferences(a.at(i), b.at(i), QStringLiteral("%1[%2]").arg(path).arg(i), out);
        return;
    }
    // One arg call fills all three places in a single pass, so a "%2" inside a printed value is
    // not taken for a marker.
    out.append(QStringLiteral("  %1: box %2, store %3").arg(path, compact(box), compact(store)));
}

} // namespace

// Each early return leaves m_ready false and a reason in m_setupError, so a caller must look at
// isReady before the first run.
StoreRig::StoreRig(QObject *parent)
    : QObject(parent), m_clock(std::make_shared<HandClock>())
{
    if (!m_dir.isValid()) {
        m_setupError = QStringLiteral("no temporary folder");
        return;
    }
    m_terminals = std::make_unique<TerminalFixture>();
    if (!m_terminals->isListening()) {
        m_setupError = QStringLiteral("the fake terminals do not listen");
        return;
    }
    if (!openStore())
        return;
    // Set after openStore, which opens the settings' storage. A restart does not set them again.
    // The receive type matches the "manual" that sendMessage gives the journal.
    StorageHelper *settings = StorageHelper::instance();
    settings->setReceiveType(QStringLiteral("manual"));
    settings->setPositionType(QStringLiteral("right"));
    settings->setSendNotfToTerminal(QStringLiteral("enabled"));
    settings->setManagementType(QStringLiteral("singleBulk"));
    // Gap 0 lies before the first message, so a clearing with cut-off 0 has no message ahead of
    // it.
    m_gaps.append(QDateTime::currentMSecsSinceEpoch());
    passMoment(m_gaps.last() + 1);
    m_ready = true;
}

// Closes by hand while the fake terminals and the temporary folder still exist; the storage helper
// is a shared instance that outlives the rig and would otherwise stay open on a removed folder.
// This also works after a set-up that stopped early, since resetting an empty pointer does
// nothing.
StoreRig::~StoreRig()
{
    closeStore();
}

// Used for the first start and for each restart, on the same folder. On failure it returns false
// with the reason in m_setupError and leaves what was already built for closeStore to release.
bool StoreRig::openStore()
{
    QString error;
    if (!StorageHelper::instance()->open(m_dir.path(), &error)) {
        m_setupError = QStringLiteral("the box did not open: ") + error;
        return false;
    }
    // The hand clock belongs to the rig and not to the store, so a store made by a restart goes on
    // from the same reading. Both clocks are in place before the stored orders load.
    m_store = std::make_unique<OrderNotifier>(m_clock);
    m_store->setWallClock([] { return StandingWallMs; });
    if (!m_store->loadStoredOrders()) {
        m_setupError = QStringLiteral("the stored orders did not load");
        return false;
    }
    // From here on each object gets plain pointers to the ones made before it, which fixes the
    // order of building and, reversed, that of closing.
    m_history = std::make_unique<RecallHistory>();
    m_history->setClock(m_clock);
    m_history->setStore(m_store.get());
    m_actions = std::make_unique<BoardActions>();
    m_actions->setStore(m_store.get());
    m_actions->setHistory(m_history.get());
    m_dialog = std::make_unique<ChangeStatusDialogState>();
    m_dialog->setActions(m_actions.get());
    m_journal = std::make_unique<OrderJournal>();
    // The journal takes its path from the order box, so the box has to be open by now.
    if (!m_journal->open(StorageHelper::instance()->orderBox()->path(), &error)) {
        m_setupError = QStringLiteral("the journal did not open: ") + error;
        return false;
    }
    connect(m_journal.get(), &OrderJournal::appended, this,
            [this](quint64 seq, const QByteArray &message, const QString &receiveType) {
                // As the board merges what the intake took.
                const auto order = Order::fromMessageText(message, receiveType);
                // A message that does not parse changes neither the orders nor the journal number.
                if (!order)
                    return;
                // The merge comes before the number: the other way round, the store would for a
                // moment carry the number of a message it does not hold yet.
                m_store->mergeOrder(Helper::setStationColor(*order));
                m_store->setJournalSeq(seq);
            });
    return true;
}

void StoreRig::closeStore()
{
    // The dialog points to the actions, the actions to the history and the store, so they go in
    // that order. The journal is closed before the store goes, because its appended handler uses
    // m_store.
    m_dialog.reset();
    m_actions.reset();
    m_history.reset();
    if (m_journal)
        m_journal->close();
    m_journal.reset();
    m_store.reset();
    StorageHelper::instance()->close();
}

// Fills the three results on a hit alone and leaves them untouched otherwise. Order and station
// are handed out as copies, the line as the pointer held in the view.
bool StoreRig::locate(const QList<Order> &view, const QString &cid, const QString &block,
                      bool isAbort, const QString &product, int occurrence, Order *order,
                      Station *station, OrderProductPtr *line)
{
    for (const Order &o : view) {
        if (o.cid != cid)
            continue;
        // The occurrence counts the blocks with the hash that hold the product.
        int seen = 0;
        // Example with occurrence 1 and two matching blocks: the first compares 0 < 1, is skipped
        // and raises seen to 1; the second compares 1 < 1 and is taken. Blocks without the product
        // do not raise the count, because the test before the "or" already skips them.
        for (const Station &s : o.stations) {
            if (s.isAbort != isAbort || s.stationHash != block)
                continue;
            const auto held = std::find_if(s.orderProducts.cbegin(), s.orderProducts.cend(),
                                           [&](const OrderProductPtr &p) {
                                               // A null product accepts the block's first line,
                                               // which is how the station and confirm steps ask. A
                                               // block without lines is never found, even then.
                                               return product.isNull() || p->productHash == product;
                                           });
            if (held == s.orderProducts.cend() || seen++ < occurrence)
                continue;
            *order = o;
            *station = s;
            *line = *held;
            return true;
        }
        // The search ends with the first order that has the cid; a later order with the same cid
        // is not looked at.
        return false;
    }
    return false;
}

QStringList StoreRig::run(const ModelStep &step)
{
    using Kind = ModelStep::Kind;
    QStringList problems;
    // Cleared per step, so that received() describes this step's posts and not those of earlier
    // ones.
    m_terminals->reset();
    m_received.clear();
    Order order;
    Station station;
    OrderProductPtr line;
    m_store->updateCacheIfNeeded();
    switch (step.kind) {
    case Kind::Message:
        problems += sendMessage(step);
        break;
    case Kind::TableMove:
        m_store->updateTableName(step.cid, step.table);
        break;
    case Kind::ProductButton:
        // A target that is not there leaves the step without effect and without a problem, which
        // lets a shrunk sequence still play. Confirm differs and reports a missing card.
        if (locate(m_store->allOrders(), step.cid, step.block, false, step.product, 0, &order,
                   &station, &line))
            m_actions->productButton(order.id, line);
        break;
    case Kind::StationStart:
    case Kind::StationFinish:
        if (locate(m_store->allOrders(), step.cid, step.block, false, QString(), 0, &order,
                   &station, &line)) {
            // The card's button, kept for recall as the card keeps it.
            const RecallHistory::Snapshot before = m_history->take(station.orderProducts);
            // The snapshot above has to precede the rules, since they change the lines it is meant
            // to remember; it is recorded once they have run.
            OrderHelper *rules = OrderHelper::instance();
            if (step.kind == Kind::StationStart)
                rules->receiveAll(m_store.get(), order, station);
            else
                rules->setStationReady(m_store.get(), order, station);
            m_history->record(before);
        }
        break;
    case Kind::Dialog:
        if (locate(m_store->getOrders(), step.cid, step.block, false, step.product, 0, &order,
                   &station, &line)) {
            // Product and current status go in before the choices are read, so the list belongs to
            // this line.
            m_dialog->setProduct(QVariant::fromValue(line));
            m_dialog->setCurrentStatus(statusName(line->status));
            const QList<RadioModel> &choices = m_dialog->statuses();
            const auto choice = std::find_if(choices.cbegin(), choices.cend(),
                                             [&](const RadioModel &c) {
                                                 return c.value == statusName(step.status);
                                             });
            // A status that the dialog does not offer is not forced: the step then changes
            // nothing. Otherwise the choice is made by its place in the list, as checkStatus takes
            // an index.
            if (choice != choices.cend()) {
                m_dialog->checkStatus(int(choice - choices.cbegin()));
                m_dialog->change();
            }
        }
        break;
    case Kind::Confirm:
        // The store's own block shares its line records with the card that shows it.
        if (locate(m_store->getOrders(), step.cid, step.block, true, QString(), step.occurrence,
                   &order, &station, &line))
            m_actions->abortAll(order.id, station);
        else
            problems.append(QStringLiteral("no cancellation card to confirm"));
        break;
    case Kind::Recall:
        m_history->recall();
        break;
    case Kind::Clearing: {
        // If gap 1 is 5000, cut-off 1 becomes 5001: whatever was stamped up to 5000 is before it,
        // and message 2 is not sent until 5002 or later. A number with no gap falls back to the
        // latest one.
        const qint64 cutoff = m_gaps.value(step.cutoff, m_gaps.last()) + 1;
        OrderClearing::clearBefore(m_store.get(), true, QDateTime::fromMSecsSinceEpoch(cutoff));
        break;
    }
    case Kind::Restart:
        problems += restart(step.crash);
        break;
    case Kind::Clock:
        // The quiet wait takes real time and comes before the hand clock moves, so pending changes
        // settle at the old reading.
        if (step.quiet && !waitUntil([this] { return !m_store->isCacheDirty(); }, WaitMs))
            problems.append(QStringLiteral("the views stayed stale"));
        m_clock->now += step.seconds * 1000 + ModelStep::ExtraMs;
        // Polled by hand so that the effects of the new time fall within this step and its posts
        // are collected below.
        m_store->cookingClock()->poll();
        break;
    }
    // Runs after every kind of step, so a step that should send nothing is checked for stray posts
    // as well.
    collectPosts();
    return problems;
}

QStringList StoreRig::sendMessage(const ModelStep &step)
{
    QJsonArray blocks;
    // The receipt's id, cid and table are repeated in each station object, since that is where the
    // message format carries them.
    for (const ModelStep::Block &block : step.blocks) {
        QJsonArray lines;
        for (const ModelStep::Line &l : block.lines) {
            QJsonObject line = PosFixtures::line(l.hash, 1, block.isAbort);
            line.insert(QStringLiteral("count"), l.count);
            line.insert(QStringLiteral("cookingTime"), l.planned);
            lines.append(line);
        }
        QJsonObject object = PosFixtures::station(block.hash, lines, block.stationId);
        object.insert(QStringLiteral("receiptId"), step.receiptId);
        object.insert(QStringLiteral("receiptCid"), step.cid);
        object.insert(QStringLiteral("tableName"), step.table);
        object.insert(QStringLiteral("stationName"), QStringLiteral("Station %1").arg(block.stationId));
        blocks.append(object);
    }
    QJsonObject message = PosFixtures::message(blocks);
    message.insert(QStringLiteral("senderIp"), KitchenModel::terminalIp(step.sender));
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);

    QStringList problems;
    bool answered = false;
    m_journal->append(text, QStringLiteral("manual"),
                      [&](std::optional<quint64> seq, const QString &error) {
                          answered = true;
                          if (!seq)
                              problems.append(QStringLiteral("not journaled: ") + error);
                      });
    // Asks for the commit at once, so the wait below does not depend on when the journal would
    // commit by itself.
    m_journal->commitNow();
    if (!waitUntil([&answered] { return answered; }, WaitMs))
        problems.append(QStringLiteral("the journal never answered"));
    // Taken once the wait for the journal is over. Passing the moment after it keeps the next
    // message clear of a cut-off placed in this gap.
    m_gaps.append(QDateTime::currentMSecsSinceEpoch());
    passMoment(m_gaps.last() + 1);
    return problems;
}

// Saves, waits until the save is durable, then compares the box's rows with the store's orders.
// Without a durable save or a readable box there is nothing to compare, so those cases return at
// once.
QStringList StoreRig::compareBox()
{
    QStringList problems;
    const quint64 ticket = m_store->saveOrders();
    if (!StorageHelper::instance()->orderBox()->waitForDurable(ticket, WaitMs))
        return {QStringLiteral("the save before the restart did not land")};
    QString error;
    std::optional<QJsonArray> stored = StorageHelper::instance()->orderBox()->read(&error);
    if (!stored)
        return {QStringLiteral("the box could not be read back: ") + error};
    QJsonArray held = listOf(*m_store);
    // A hunt may look past a known stale index (KDS_MODEL_WITHOUT=index).
    const bool withIndex = !qEnvironmentVariable("KDS_MODEL_WITHOUT").split(QLatin1Char(','))
                                    .contains(QLatin1String("index"));
    // A countdown in progress is kept as of its row's write: the next start advances it by
    // the time since (and the cooking clock writes nothing).
    const auto comparable = [withIndex](QJsonArray list) {
        // JSON objects and arrays are values here: each level is edited as a copy and has to be
        // put back into its parent, or the removal would be lost.
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject order = list.at(i).toObject();
            if (!withIndex)
                order.remove(QStringLiteral("index"));
            QJsonArray stations = order.value(QStringLiteral("stations")).toArray();
            for (qsizetype k = 0; k < stations.size(); ++k) {
                QJsonObject station = stations.at(k).toObject();
                if (!withIndex)
                    station.remove(QStringLiteral("index"));
                QJsonArray lines = station.value(QStringLiteral("orderProducts")).toArray();
                for (qsizetype j = 0; j < lines.size(); ++j) {
                    QJsonObject line = lines.at(j).toObject();
                    // Both sides go through the same function, so the two countdown fields drop
                    // out for running lines and are still compared for lines in other states.
                    if (line.value(QStringLiteral("status")).toString() == statusName(ProductStatus::inProgress)) {
                        line.remove(QStringLiteral("cookingTime"));
                        line.remove(QStringLiteral("isDelay"));
                    }
                    lines.replace(j, line);
                }
                station.insert(QStringLiteral("orderProducts"), lines);
                stations.replace(k, station);
            }
            order.insert(QStringLiteral("stations"), stations);
            list.replace(i, order);
        }
        return list;
    };
    held = comparable(held);
    stored = comparable(*stored);
    if (*stored != held) {
        QStringList where;
        jsonDifferences(*stored, held, QStringLiteral("orders"), where);
        problems.append(QStringLiteral("the box read back differs from the store:\n")
                        + where.join(QLatin1Char('\n')));
    }
    // The comparison above cannot see an index that is equally wrong in box and store, so each is
    // also checked against its place. A missing index reads as -1, which matches no place and is
    // reported.
    for (qsizetype i = 0; withIndex && i < stored->size(); ++i) {
        const QJsonObject order = stored->at(i).toObject();
        const qint64 index = order.value(QStringLiteral("index")).toInteger(-1);
        if (index != i)
            problems.append(QStringLiteral("the box holds index %1 at place %2").arg(index).arg(i));
        const QJsonArray stations = order.value(QStringLiteral("stations")).toArray();
        for (qsizetype k = 0; k < stations.size(); ++k) {
            const qint64 block = stations.at(k).toObject().value(QStringLiteral("index")).toInteger(-1);
            if (block != k)
                problems.append(QStringLiteral("the box holds block index %1 at place %2 of order %3")
                                        .arg(block)
                                        .arg(k)
                                        .arg(i));
        }
    }
    return problems;
}

QStringList StoreRig::restart(bool crash)
{
    QStringList problems;
    // A crash skips the comparison and the full save, so the next start sees what had reached the
    // box and the journal by then.
    if (crash) {
        // Whatever the store writes by itself lands first; nothing else is saved.
        if (!waitUntil([this] { return !m_store->isStatusSavePending(); }, WaitMs))
            problems.append(QStringLiteral("the status save never ran"));
    } else {
        // Compared before all rows are rewritten below, since that rewrite could cover up a row
        // the ordinary saves had left stale.
        problems += compareBox();
        // The test's clock is not the wall clock that a start measures the time off by:
        // every row is written afresh, so the start has no time off to add.
        m_store->updateList(m_store->getOrders());
        if (!StorageHelper::instance()->orderBox()->waitForDurable(m_store->saveOrders(), WaitMs))
            problems.append(QStringLiteral("the save before the restart did not land"));
    }
    closeStore();
    // The terminals, the hand clock and the gaps live on through a restart, so later steps can
    // still clear at a gap from before it.
    if (!openStore())
        problems.append(m_setupError);
    return problems;
}

void StoreRig::collectPosts()
{
    // The count is read once, so the wait has a fixed goal.
    m_updatesStarted = TerminalFixture::startedUpdates();
    // A time-out becomes an entry of its own, which makes the received list visibly wrong, and the
    // requests that did arrive are still added after it.
    if (!waitUntil([this] { return m_terminals->finishedUpdates() >= m_updatesStarted; }))
        m_received.append(Received{QStringLiteral("(not all updates were answered)"), {}, {}, {}, 0});
    for (const FakeTerminal::Request &request : m_terminals->requests()) {
        Received got;
        got.terminal = request.terminal;
        // A missing key or unreadable body gives an empty object at each level, so such a request
        // still appears, with its terminal but no status or hashes.
        const QJsonObject data = QJsonDocument::fromJson(request.body)
                                         .object()
                                         .value(QStringLiteral("payload"))
                                         .toObject()
                                         .value(QStringLiteral("data"))
                                         .toObject();
        for (const QJsonValue &value : data.value(QStringLiteral("products")).toArray()) {
            const QJsonObject product = value.toObject();
            const QString hash = product.value(QStringLiteral("product_hash")).toString();
            // Each product overwrites the status, so the entry ends up with that of the last one
            // in the request.
            got.status = product.value(QStringLiteral("status")).toString();
            if (!got.hashes.contains(hash))
                got.hashes.append(hash);
            // A repeated hash is listed once above, and its later seconds replace the earlier ones
            // here.
            got.secondsLeft.insert(hash, product.value(QStringLiteral("cookingTime_diff")).toInteger());
            // Tests the status just read from this product. NEW entries of 60 and 90 give 90; with
            // none the value stays 0.
            if (got.status == QLatin1String("NEW"))
                got.cookingTimeOfNew = std::max(got.cookingTimeOfNew,
                                                product.value(QStringLiteral("cookingTime")).toInteger());
        }
        // Sorted so that a comparison does not depend on the order of products in the request.
        got.hashes.sort();
        m_received.append(got);
    }
}
