#include "bench_application.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/monotonic_clock.h"
#include "notifiers/order_notifier.h"

#include <QCoreApplication>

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

} // namespace
