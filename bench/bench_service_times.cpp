#include "bench_application.h"
#include "models/service_figures.h"
#include "storage/order_box.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Days = 90;
constexpr int BlocksPerDay = 1000;
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;

// 90 days of a busy kitchen: 1000 finished blocks a day over six stations.
bool fill(OrderBox &box, qint64 nowMs)
{
    for (int day = 0; day < Days; ++day) {
        OrderBoxChanges changes;
        for (int n = 0; n < BlocksPerDay; ++n) {
            ServiceTimeChange change;
            change.receiptCid = QStringLiteral("cid-%1-%2").arg(day).arg(n / 3);
            change.stationHash = QStringLiteral("hash-%1").arg(n);
            change.receiptId = QString::number(day * BlocksPerDay + n);
            change.orderNumber = QString::number(n / 3);
            change.stationName = QStringLiteral("Station %1").arg(n % 6);
            change.lineCount = 1 + n % 4;
            change.receivedMs = nowMs - day * DayMs - qint64(n) * 50000;
            change.started = ServiceTimeChange::Mark::Fill;
            change.startedMs = change.receivedMs + 60000 + n % 90 * 1000;
            change.finished = ServiceTimeChange::Mark::Set;
            change.finishedMs = change.startedMs + 300000 + n % 240 * 1000;
            changes.serviceTimes.append(change);
        }
        if (!box.waitForDurable(box.putChanges(changes), 60000))
            return false;
    }
    return true;
}

// What opening the statistics screen does on the UI thread once its save is on disk: the
// records of the last 7 days read from a box holding 90 days, and the figures worked out.
void BM_StatisticsReadAndFigures(benchmark::State &state)
{
    ensureBenchApplication();
    QTemporaryDir dir;
    OrderBox box;
    const QDateTime now = QDateTime::currentDateTime();
    if (!box.open(dir.filePath(QStringLiteral("orders.sqlite"))) || !fill(box, now.toMSecsSinceEpoch())) {
        state.SkipWithError("cannot fill the box");
        return;
    }
    const qint64 sinceMs = ServiceFigures::dayStart(now, ServiceFigures::WeekDays - 1).toMSecsSinceEpoch();
    qsizetype rows = 0;
    for (auto _ : state) {
        const std::optional<QList<ServiceTime>> records = box.readServiceTimes(sinceMs);
        const ServiceFigures figures(records.value_or(QList<ServiceTime>()), now);
        rows = records ? records->size() : 0;
        benchmark::DoNotOptimize(figures.finishedWeek());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_StatisticsReadAndFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
