#include "bench_application.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/monotonic_clock.h"
#include "notifiers/order_notifier.h"
#include "storage/order_box.h"
#include "widgets/all_day_summary_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class HandClock : public MonotonicClock
{
public:
    qint64 elapsedMs() const override { return now; }
    qint64 now = 0;
};

constexpr int Orders = 1000;
constexpr int StationsPerOrder = 3;
constexpr int LinesPerStation = 4;

// One realistic receipt: 3 blocks of 4 lines; every sixth line cooking (2000 of 12000).
Order makeOrder(int n)
{
    Order order;
    order.id = QString::number(100000 + n);
    order.cid = QStringLiteral("cid-%1").arg(n);
    order.orderNumber = QString::number(n);
    order.tableName = QStringLiteral("Hall 1 / Table %1").arg(n % 40);
    order.waiterName = QStringLiteral("Waiter");
    order.brand = QStringLiteral("alpha");
    order.senderIp = QStringLiteral("192.168.1.%1").arg(10 + n % 5);
    for (int s = 0; s < StationsPerOrder; ++s) {
        Station station;
        station.stationHash = QStringLiteral("st-%1-%2").arg(n).arg(s);
        station.name = QStringLiteral("Station %1").arg(s);
        station.status = StationStatus::inProgress;
        for (int l = 0; l < LinesPerStation; ++l) {
            auto line = OrderProductPtr::create();
            const int k = (n * StationsPerOrder + s) * LinesPerStation + l;
            line->productHash = QStringLiteral("ph-%1").arg(k);
            line->name = QStringLiteral("Chicken shawarma plate, large");
            line->count = 1 + l % 3;
            line->portionSize = QStringLiteral("1");
            line->initCookingTime = 600;
            line->cookingTime = 600 - k % 600;
            line->status = k % 6 == 0 ? ProductStatus::inProgress
                                      : (k % 6 < 4 ? ProductStatus::new_ : ProductStatus::ready);
            station.orderProducts.append(line);
        }
        station.productCount = station.orderProducts.size();
        order.stations.append(station);
    }
    return order;
}

QList<Order> makeOrders()
{
    QList<Order> orders;
    orders.reserve(Orders);
    for (int n = 0; n < Orders; ++n) {
        Order order = makeOrder(n);
        order.index = n;
        for (qsizetype s = 0; s < order.stations.size(); ++s)
            order.stations[s].index = s;
        orders.append(order);
    }
    return orders;
}

// A list that shares nothing with the caller's, as a store holds after start-up.
void loadUnshared(OrderNotifier &store, const QList<Order> &orders)
{
    QList<Order> fresh = orders;
    // A list grown by arrivals has room to spare; an exact fit would reallocate every time.
    fresh.reserve(orders.size() * 2);
    store.updateList(fresh);
}

// One more receipt into a store of 1000: merge, placement, renumbering, notification (the save
// is measured with the order box). Arg 0: a new receipt; 1: a repeated one, whose blocks go in
// front of an existing order that then moves to the end.
void BM_AcceptOrder(benchmark::State &state)
{
    ensureBenchApplication();
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    store.cookingClock()->stop();
    const QList<Order> base = makeOrders();
    loadUnshared(store, base);
    Order incoming = makeOrder(Orders);
    if (state.range(0) == 1)
        incoming.cid = base.at(Orders / 2).cid;
    for (auto _ : state) {
        store.mergeOrder(incoming);
        state.PauseTiming();
        loadUnshared(store, base);
        store.clearNotificationStations();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AcceptOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// All five views and four counts rebuilt after a change.
void BM_UpdateCacheAfterChange(benchmark::State &state)
{
    ensureBenchApplication();
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    store.cookingClock()->stop();
    loadUnshared(store, makeOrders());
    int rebuilds = 0;
    for (auto _ : state) {
        store.markCacheDirty();
        store.updateCacheIfNeeded();
        benchmark::DoNotOptimize(store.cookingCount());
        if (++rebuilds % 256 == 0) { // let the one-second waits go
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["cooking"] = store.cookingCount();
}
BENCHMARK(BM_UpdateCacheAfterChange)->Unit(benchmark::kMillisecond);

// One second of the cooking clock over 12000 lines, 2000 of them in progress.
void BM_CookingClockTick(benchmark::State &state)
{
    ensureBenchApplication();
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    loadUnshared(store, makeOrders());
    CookingClock *cooking = store.cookingClock();
    for (auto _ : state) {
        clock->now += 1000;
        cooking->poll();
    }
    state.counters["ticks"] = double(cooking->ticks());
}
BENCHMARK(BM_CookingClockTick)->Unit(benchmark::kMicrosecond);

// One second of the cooking clock in a rush: every line of the board in progress (first arg:
// lines, 12 a receipt), their due moments spread over the next hour so that some turn overdue
// nearly every second; with the second arg 1 the tab views and counts are read again after
// each tick as the board reads them. "uiShare" is the part of each second (in seconds) the UI
// thread spends on it.
void BM_CookingClockTickAllCooking(benchmark::State &state)
{
    ensureBenchApplication();
    const int lines = int(state.range(0));
    const int orders = lines / (StationsPerOrder * LinesPerStation);
    QList<Order> list;
    list.reserve(orders);
    for (int n = 0; n < orders; ++n) {
        Order order = makeOrder(n);
        order.index = n;
        for (Station &station : order.stations) {
            for (const OrderProductPtr &line : std::as_const(station.orderProducts)) {
                line->status = ProductStatus::inProgress;
                line->cookingTime = 1 + qHash(line->productHash) % 3600;
            }
        }
        list.append(order);
    }
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    loadUnshared(store, list);
    store.updateCacheIfNeeded();
    CookingClock *cooking = store.cookingClock();
    for (auto _ : state) {
        clock->now += 1000;
        cooking->poll();
        if (state.range(1) == 1)
            store.updateCacheIfNeeded();
        benchmark::DoNotOptimize(store.delayedCount());
        state.PauseTiming();
        QCoreApplication::processEvents(); // the one-second waits of the views
        state.ResumeTiming();
    }
    state.counters["delayed"] = store.delayedCount();
    // Seconds of work per tick, each tick standing for one second.
    state.counters["uiShare"] = benchmark::Counter(
            double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CookingClockTickAllCooking)
        ->ArgsProduct({ { 15000, 60000 }, { 0, 1 } })
        ->Iterations(300)
        ->Unit(benchmark::kMillisecond);

// A status tap on one product in a store of 1000 orders: the store finds and changes the
// line, marks its row for the next save and notes the block's speed-of-service times.
void BM_ProductStatusTap(benchmark::State &state)
{
    ensureBenchApplication();
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    store.cookingClock()->stop();
    loadUnshared(store, makeOrders());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Order &order = store.getOrders().at(round++ % Orders);
        const Station &station = order.stations.at(0);
        const OrderProductPtr line = station.orderProducts.at(0);
        const ProductStatus next = line->status == ProductStatus::ready ? ProductStatus::inProgress
                                                                        : ProductStatus::ready;
        state.ResumeTiming();
        store.setProductStatus(order, station, line, next);
    }
}
BENCHMARK(BM_ProductStatusTap)->Unit(benchmark::kMicrosecond);

// The whole list replaced, as a recall puts an order back: 1000 orders, every block's
// speed-of-service state looked at again.
void BM_UpdateListOf1000(benchmark::State &state)
{
    ensureBenchApplication();
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    store.cookingClock()->stop();
    const QList<Order> orders = makeOrders();
    loadUnshared(store, orders);
    for (auto _ : state)
        store.updateList(store.getOrders());
}
BENCHMARK(BM_UpdateListOf1000)->Unit(benchmark::kMicrosecond);

// The UI thread's share of a save after a status tap, with 1000 orders in a real box: the
// changed order's map is made here, its text and the disk write happen on the writer thread.
void BM_SaveOneChangedOf1000UiThread(benchmark::State &state)
{
    ensureBenchApplication();
    QTemporaryDir dir;
    if (!StorageHelper::instance()->open(dir.path())) {
        state.SkipWithError("cannot open the data folder");
        return;
    }
    OrderBox *box = StorageHelper::instance()->orderBox();
    auto clock = std::make_shared<HandClock>();
    OrderNotifier store(clock);
    store.cookingClock()->stop();
    loadUnshared(store, makeOrders());
    box->waitForDurable(store.saveOrders());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Order &order = store.getOrders().at(round++ % Orders);
        const Station &station = order.stations.at(0);
        const ProductStatus next = station.orderProducts.at(0)->status == ProductStatus::ready
                ? ProductStatus::inProgress
                : ProductStatus::ready;
        store.setProductStatus(order, station, station.orderProducts.at(0), next);
        state.ResumeTiming();
        const quint64 ticket = store.saveOrders();
        state.PauseTiming();
        if (!box->waitForDurable(ticket)) {
            state.SkipWithError("write failed");
            break;
        }
        state.ResumeTiming();
    }
    StorageHelper::instance()->close();
}
BENCHMARK(BM_SaveOneChangedOf1000UiThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Start-up: 1000 stored orders (2000 products in progress) read, parsed and advanced by the
// time the display was off.
void BM_LoadStoredOrders(benchmark::State &state)
{
    ensureBenchApplication();
    QTemporaryDir dir;
    if (!StorageHelper::instance()->open(dir.path())) {
        state.SkipWithError("cannot open the data folder");
        return;
    }
    {
        OrderNotifier writer(std::make_shared<HandClock>());
        writer.cookingClock()->stop();
        loadUnshared(writer, makeOrders());
        StorageHelper::instance()->orderBox()->waitForDurable(writer.saveOrders());
    }
    OrderNotifier store(std::make_shared<HandClock>());
    store.cookingClock()->stop();
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 90000;
    store.setWallClock([later] { return later; });
    for (auto _ : state) {
        if (!store.loadStoredOrders() || store.getOrders().size() != Orders) {
            state.SkipWithError("load failed");
            break;
        }
    }
    StorageHelper::instance()->close();
}
BENCHMARK(BM_LoadStoredOrders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The all-day summary panel open on the realistic board of 1000 orders (12000 lines, 10000
// to make, 40 dishes, every third with a modifier): one line started, then the rows made
// again and brought up to date in place, as the panel does after every store change.
void BM_SummaryRefresh1000(benchmark::State &state)
{
    QList<Order> orders = makeOrders();
    int k = 0;
    for (Order &order : orders) {
        for (Station &station : order.stations) {
            for (OrderProductPtr &line : station.orderProducts) {
                line->name = QStringLiteral("Dish %1").arg(k % 40);
                if (k % 3 == 0)
                    line->modifiers = {Modifier{QStringLiteral("Side"),
                                                {Ingredient{QStringLiteral("Fries"), true}}}};
                ++k;
            }
        }
    }
    OrderNotifier store(std::make_shared<HandClock>());
    store.cookingClock()->stop();
    loadUnshared(store, orders);
    AllDaySummaryModel model;
    model.setStore(&store);
    const OrderProductPtr line = store.getOrders().first().stations.first().orderProducts.at(1);
    for (auto _ : state) {
        line->status = line->status == ProductStatus::new_ ? ProductStatus::inProgress
                                                           : ProductStatus::new_;
        model.refresh();
    }
    state.counters["rows"] = double(model.count());
}
BENCHMARK(BM_SummaryRefresh1000)->Unit(benchmark::kMillisecond);

} // namespace
