/*
 * Measures what saving and loading 1000 orders costs in an SQLite-backed order box, next to two
 * reference figures: a bare SQLite commit and plain JSON serialising. Orders are generated as
 * stored JSON from their index, so a given index gives the same content each time. The box
 * benchmarks first fill a box in a temporary folder through openFilledBox() and stop if that
 * fails. The write benchmarks then prepare a change with the clock paused, hand it over and wait
 * for the returned ticket to become durable. A round counter makes the content differ from one
 * save to the next.
 */
#include "bench_application.h"
#include "storage/order_box.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


namespace {

// One stored product line. Order 7, station 2, position 3 gives productHash "ph-7-2-3" and
// product_id 10000 + 3 * 37 + 2 = 10113. The hash is unique over the whole list, while the product
// id repeats in other orders, as the same dish would. With four positions, 1 and 3 are in progress
// and 0 and 2 are new.
QJsonObject line(int order, int station, int position)
{
    const QString hash = QStringLiteral("%1-%2-%3").arg(order).arg(station).arg(position);
    return QJsonObject{
        {QStringLiteral("productHash"), QStringLiteral("ph-") + hash},
        {QStringLiteral("product_id"), 10000 + position * 37 + station},
        {QStringLiteral("rp_cid"), QStringLiteral("rp-cid-") + hash},
        {QStringLiteral("count"), 1 + position % 3},
        {QStringLiteral("name"), QStringLiteral("Chicken shawarma plate, large")},
        {QStringLiteral("position"), position},
        {QStringLiteral("cookingTime"), 540},
        {QStringLiteral("initCookingTime"), 600},
        {QStringLiteral("cookingNote"), position == 0 ? QStringLiteral("no onions, extra sauce")
                                                      : QString()},
        {QStringLiteral("isAbort"), false},
        {QStringLiteral("portionSize"), QStringLiteral("1")},
        {QStringLiteral("isSoldByWeight"), false},
        {QStringLiteral("createdAt"), qint64(1712345678901) + order * 1000},
        {QStringLiteral("status"),
         position % 2 ? QStringLiteral("inProgress") : QStringLiteral("new_")},
        {QStringLiteral("isDelay"), false},
        {QStringLiteral("showSecondTag"), false},
        {QStringLiteral("showThirdTag"), false},
        {QStringLiteral("isSet"), false},
        {QStringLiteral("modifiers"),
         QJsonArray{QJsonObject{
             {QStringLiteral("key"), QStringLiteral("Sauce")},
             {QStringLiteral("ingredients"),
              QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("Garlic")},
                                     {QStringLiteral("status"), true}},
                         QJsonObject{{QStringLiteral("title"), QStringLiteral("Chili")},
                                     {QStringLiteral("status"), false}}}}}}},
        {QStringLiteral("rpmsGroups"), QJsonArray()},
        {QStringLiteral("batch_id"), QStringLiteral("batch-%1").arg(order)},
    };
}

// One stored order of 3 stations with 4 lines each, so the 1000 orders hold 12000 lines. dailyId
// starts again after 300 orders and the table after 40: index 301 has daily id "1" and "Table 21",
// but its receiptId, receiptCid and orderNumber stay unique.
QJsonObject order(int index)
{
    QJsonArray stations;
    for (int s = 0; s < 3; ++s) {
        QJsonArray lines;
        for (int l = 0; l < 4; ++l)
            lines.append(line(index, s, l));
        // productCount is written as a plain 4 and has to match the inner loop's limit. colorCode
        // is widened to qint64 because the value does not fit a signed 32-bit int.
        stations.append(QJsonObject{
            {QStringLiteral("stationId"), s + 1},
            {QStringLiteral("stationHash"), QStringLiteral("sh-%1-%2").arg(index).arg(s)},
            {QStringLiteral("stationName"), QStringLiteral("Grill %1").arg(s)},
            {QStringLiteral("terminalName"), QStringLiteral("POS 2")},
            {QStringLiteral("comment"), QString()},
            {QStringLiteral("status"), QStringLiteral("inProgress")},
            {QStringLiteral("productCount"), 4},
            {QStringLiteral("index"), s},
            {QStringLiteral("isAbort"), false},
            {QStringLiteral("colorCode"), qint64(0xFF2CB16D)},
            {QStringLiteral("orderProducts"), lines},
        });
    }
    return QJsonObject{
        {QStringLiteral("receiptId"), QStringLiteral("receipt-%1").arg(index)},
        {QStringLiteral("dailyId"), QString::number(index % 300)},
        {QStringLiteral("orderNumber"), QString::number(100000 + index)},
        {QStringLiteral("receiptCid"), QStringLiteral("cid-%1").arg(index)},
        {QStringLiteral("saleType"), QStringLiteral("dine_in")},
        {QStringLiteral("tableName"), QStringLiteral("Table %1").arg(index % 40)},
        {QStringLiteral("waiterName"), QStringLiteral("Dilnoza")},
        {QStringLiteral("brand"), QStringLiteral("Main kitchen")},
        {QStringLiteral("senderIp"), QStringLiteral("192.168.1.23")},
        {QStringLiteral("guestCount"), 2},
        {QStringLiteral("stationId"), 1},
        {QStringLiteral("index"), index},
        {QStringLiteral("stations"), stations},
    };
}

QJsonArray orders(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(order(i));
    return list;
}

constexpr int OrderCount = 1000;

// The list as the store hands it over: every map built afresh (nothing shared with the
// last save). With everyOrder, every order differs from the last save (an order placed at
// the front renumbers them all); otherwise only one.
QJsonArray changedList(int round, bool everyOrder)
{
    QJsonArray list;
    for (int i = 0; i < OrderCount; ++i) {
        // Starts from the generated order, not from the last round's list. Callers must begin with
        // round 1: with everyOrder and round 0 the index would equal the one openFilledBox()
        // stored, and nothing would differ.
        QJsonObject entry = order(i);
        if (everyOrder)
            entry.insert(QStringLiteral("index"), i + round);
        else if (i == round % OrderCount)
            entry.insert(QStringLiteral("tableName"), QStringLiteral("Terrace %1").arg(round));
        list.append(entry);
    }
    return list;
}

// Opens a box at path holding the 1000 orders; on failure the benchmark is skipped.
bool openFilledBox(OrderBox &box, const QString &path, benchmark::State &state)
{
    // Comes before open(), because the SQL driver needs the application object. Waiting for the
    // first put() keeps the initial write of 1000 orders out of the first timed save.
    ensureBenchApplication();
    if (box.open(path) && box.waitForDurable(box.put(orders(OrderCount))))
        return true;
    // The error is already recorded here, so callers only have to return on false.
    state.SkipWithError("cannot fill the order box");
    return false;
}

// Time from putChanges() until the save is durable, after the box holds the 1000 orders:
// one changed order as a status tap leaves it, or every order.
void BM_OrderBoxWriteUntilDurable(benchmark::State &state)
{
    // The benchmark's argument: 0 changes one order per save, 1 changes all 1000.
    const bool everyOrder = state.range(0) != 0;
    // Declared before the box, so it is destroyed after it and the folder outlasts the box that
    // uses it.
    QTemporaryDir dir;
    OrderBox box;
    if (!openFilledBox(box, dir.filePath(QStringLiteral("orders.sqlite")), state))
        return;
    int round = 0;
    for (auto _ : state) {
        // Building the changed maps is left out of the time; only the hand-over and the wait
        // count.
        state.PauseTiming();
        ++round;
        OrderBoxChanges changes;
        for (int i = 0; i < OrderCount; ++i) {
            // Without everyOrder one index passes per round: round 1 takes order 1, round 1000
            // takes order 0 again.
            if (!everyOrder && i != round % OrderCount)
                continue;
            QJsonObject entry = order(i);
            // The round number in the name makes the text differ from what the box holds, even
            // when the same order comes up again after 1000 rounds.
            entry.insert(QStringLiteral("tableName"), QStringLiteral("Terrace %1").arg(round));
            changes.written.append(StoredOrder{i, i, entry, 1760000000000 + round});
        }
        state.ResumeTiming();
        if (!box.waitForDurable(box.putChanges(std::move(changes)))) {
            state.SkipWithError("write failed");
            return;
        }
    }
}
// Real time is needed because the call mostly waits for the disk, which the CPU time of this
// thread would not show.
BENCHMARK(BM_OrderBoxWriteUntilDurable)
    ->ArgName("everyOrderChanged")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same through a whole-list put(), which compares the list with the last one written.
void BM_OrderBoxWriteWholeListUntilDurable(benchmark::State &state)
{
    const bool everyOrder = state.range(0) != 0;
    QTemporaryDir dir;
    OrderBox box;
    if (!openFilledBox(box, dir.filePath(QStringLiteral("orders.sqlite")), state))
        return;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The round is raised before use, so the first list is already made for round 1.
        QJsonArray list = changedList(++round, everyOrder);
        state.ResumeTiming();
        if (!box.waitForDurable(box.put(list))) {
            state.SkipWithError("write failed");
            return;
        }
        state.PauseTiming();
        list = QJsonArray(); // freeing the old maps is the store's cost, not the save's
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OrderBoxWriteWholeListUntilDurable)
    ->ArgName("everyOrderChanged")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: one SQLite commit of one small row, WAL and synchronous=FULL, same folder.
void BM_SqliteWalCommitFloor(benchmark::State &state)
{
    ensureBenchApplication();
    QTemporaryDir dir;
    const QString name = QStringLiteral("bench-floor");
    {
        // The inner block ends the life of db and query before removeDatabase(). Qt warns that a
        // connection is still in use if any such object is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("floor.sqlite")));
        QSqlQuery query(db);
        // The steps run in order and stop at the first failure. With WAL and synchronous=FULL,
        // SQLite syncs the log at each commit, and that sync is the cost to be measured.
        if (!db.open() || !query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
            || !query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
            || !query.exec(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)"))) {
            state.SkipWithError("cannot open the floor database");
        } else {
            // Prepared once, so parsing the SQL is not part of each round. The key is fixed at 1,
            // so the table keeps a single row however long the loop runs.
            query.prepare(QStringLiteral("INSERT OR REPLACE INTO t VALUES (1, ?)"));
            int round = 0;
            for (auto _ : state) {
                db.transaction();
                // exec() starts the positional binding over, so each round's value goes to the
                // same placeholder.
                query.addBindValue(QStringLiteral("row %1").arg(++round));
                query.exec();
                db.commit();
            }
        }
        // Releases the prepared statement before the connection is closed. This is reached after a
        // failed setup as well.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
BENCHMARK(BM_SqliteWalCommitFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Serialising the whole list as one text, for comparison.
void BM_OrderBoxSerialiseWhole(benchmark::State &state)
{
    // Built once and without a box, so the loop shows the pure CPU cost of the text, with no disk
    // access.
    const QJsonArray list = orders(OrderCount);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = QJsonDocument(list).toJson(QJsonDocument::Compact);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_OrderBoxSerialiseWhole)->Unit(benchmark::kMillisecond);

// Start-up load: read the stored rows and parse them into the list.
void BM_OrderBoxRead(benchmark::State &state)
{
    QTemporaryDir dir;
    OrderBox box;
    if (!openFilledBox(box, dir.filePath(QStringLiteral("orders.sqlite")), state))
        return;
    for (auto _ : state) {
        const std::optional<QJsonArray> stored = box.read();
        // An empty or short result would make the load look faster than it is, so the count is
        // checked on each pass.
        if (!stored || stored->size() != OrderCount) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(stored->size());
    }
}
BENCHMARK(BM_OrderBoxRead)->Unit(benchmark::kMillisecond);

// The export's read of a box another instance holds open.
void BM_OrderBoxReadFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders.sqlite"));
    // Stays open until the function ends, so each readFile() below meets a file that is in use.
    // readFile() is static and gets only the path, sharing no object with this box.
    OrderBox running;
    if (!openFilledBox(running, path, state))
        return;
    for (auto _ : state) {
        const std::optional<QJsonArray> stored = OrderBox::readFile(path);
        if (!stored || stored->size() != OrderCount) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(stored->size());
    }
}
BENCHMARK(BM_OrderBoxReadFile)->Unit(benchmark::kMillisecond);

} // namespace
