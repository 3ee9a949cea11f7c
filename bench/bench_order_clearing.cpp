#include "bench_application.h"
#include "helper/order_clearing.h"
#include "models/terminal_response.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Orders = 1000;
constexpr int StationsPerOrder = 3;
constexpr int LinesPerStation = 4;
constexpr qint64 CutoffMs = 1710284400000; // a fixed cut-off; half the lines are older

// 12000 lines: a third ready, one in twelve aborted, received on both sides of the cut-off.
QList<Order> makeOrders()
{
    QList<Order> orders;
    for (int n = 0; n < Orders; ++n) {
        Order order;
        order.id = QString::number(100000 + n);
        order.cid = QStringLiteral("cid-%1").arg(n);
        for (int s = 0; s < StationsPerOrder; ++s) {
            Station station;
            station.stationHash = QStringLiteral("st-%1-%2").arg(n).arg(s);
            for (int l = 0; l < LinesPerStation; ++l) {
                const int k = (n * StationsPerOrder + s) * LinesPerStation + l;
                auto line = OrderProductPtr::create();
                line->productHash = QStringLiteral("ph-%1").arg(k);
                line->status = k % 3 == 0 ? ProductStatus::ready : ProductStatus::inProgress;
                line->isAbort = k % 12 == 5;
                line->createdAt = CutoffMs + (k % 2 == 0 ? -60000 : 60000);
                station.orderProducts.append(line);
            }
            order.stations.append(station);
        }
        orders.append(order);
    }
    return orders;
}

// The list work of one clearing run over 1000 orders: copy the store's list, drop the due
// lines (the save is measured with the order box).
void BM_ClearLines(benchmark::State &state)
{
    ensureBenchApplication();
    const QList<Order> base = makeOrders();
    qsizetype removed = 0;
    for (auto _ : state) {
        QList<Order> orders = base;
        removed = OrderClearing::removeClearedLines(orders, CutoffMs);
        benchmark::DoNotOptimize(orders);
    }
    state.counters["removed"] = double(removed);
}
BENCHMARK(BM_ClearLines)->Unit(benchmark::kMillisecond);

// One terminal status message for a station of four changed lines, as the compact body.
void BM_TerminalMessageText(benchmark::State &state)
{
    ensureBenchApplication();
    TerminalResponse message;
    message.brand = QStringLiteral("alpha");
    message.ip = QStringLiteral("192.168.1.10");
    message.payload.data.id = 100042;
    message.payload.data.cid = QStringLiteral("cid-42");
    for (int l = 0; l < LinesPerStation; ++l) {
        OrderProduct product;
        product.productId = 500 + l;
        product.productHash = QStringLiteral("ph-%1").arg(l);
        product.receiptProductCid = QStringLiteral("rpc-%1").arg(l);
        product.count = 1 + l;
        product.initCookingTime = 600;
        product.cookingTime = 420;
        product.batchId = QStringLiteral("batch-1");
        RpmGroup group;
        group.id = l;
        group.cid = QStringLiteral("g-%1").arg(l);
        Rpm rpm;
        rpm.id = l;
        rpm.cid = QStringLiteral("r-%1").arg(l);
        rpm.isMain = true;
        rpm.count = 1;
        group.rpms = QList<Rpm>{rpm};
        product.rpmsGroups = {group};
        message.payload.data.products.append(
                TerminalProduct::fromProduct(product, QStringLiteral("READY"), 3));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(message.toJsonText());
}
BENCHMARK(BM_TerminalMessageText)->Unit(benchmark::kMicrosecond);

} // namespace
