#include "bench_application.h"
#include "helper/order_box.h"
#include "helper/service_figures.h"
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "screens/statistics_state.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

constexpr int Days = 90;
constexpr int BlocksPerDay = 1000;
constexpr int BusyBlocksPerDay = 10000;
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;

// 90 days of finished blocks over six stations, blocksPerDay a day spread over the 24 hours
// before each day's moment.
bool fill(OrderBox &box, qint64 nowMs, int blocksPerDay = BlocksPerDay)
{
    const qint64 spacingMs = DayMs / blocksPerDay;
    for (int day = 0; day < Days; ++day) {
        OrderBoxChanges changes;
        for (int n = 0; n < blocksPerDay; ++n) {
            ServiceTimeChange change;
            change.receiptCid = QStringLiteral("cid-%1-%2").arg(day).arg(n / 3);
            change.stationHash = QStringLiteral("hash-%1").arg(n);
            change.receiptId = QString::number(day * blocksPerDay + n);
            change.orderNumber = QString::number(n / 3);
            change.stationName = QStringLiteral("Station %1").arg(n % 6);
            change.lineCount = 1 + n % 4;
            change.receivedMs = nowMs - day * DayMs - qint64(n) * qMin<qint64>(50000, spacingMs);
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

// A box of 90 days of a busy kitchen, 10,000 blocks a day (900,000 records), filled once per
// run in the program's own data folder.
class BusyKitchen
{
public:
    static BusyKitchen &instance()
    {
        static BusyKitchen kitchen;
        return kitchen;
    }
    ~BusyKitchen() { StorageHelper::instance()->close(); }
    bool isReady() const { return m_ready; }
    QDateTime now() const { return m_now; }

private:
    BusyKitchen()
    {
        ensureBenchApplication();
        // Mid-afternoon: today already holds most of a day's blocks.
        m_now = QDateTime(QDate::currentDate(), QTime(15, 0));
        m_ready = m_dir.isValid() && StorageHelper::instance()->open(m_dir.path())
                && fill(*StorageHelper::instance()->orderBox(), m_now.toMSecsSinceEpoch(),
                        BusyBlocksPerDay);
    }
    QTemporaryDir m_dir;
    QDateTime m_now;
    bool m_ready = false;
};

// The statistics screen opened: from load() (the store's save, the reader thread's read of
// the last 7 days, the figures) until its figures are in for the screen to draw.
void BM_StatisticsOpenBusyKitchen(benchmark::State &state)
{
    BusyKitchen &kitchen = BusyKitchen::instance();
    if (!kitchen.isReady()) {
        state.SkipWithError("cannot fill the box");
        return;
    }
    OrderNotifier store;
    int finishedWeek = 0;
    for (auto _ : state) {
        StatisticsState screen;
        screen.setStore(&store);
        const QDateTime now = kitchen.now();
        screen.setClock([now] { return now; });
        screen.load();
        const QDeadlineTimer deadline(60000);
        while (!screen.loaded() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (!screen.loaded()) {
            state.SkipWithError("the figures never came");
            return;
        }
        finishedWeek = screen.finishedWeek();
    }
    state.counters["finishedWeek"] = finishedWeek;
}
BENCHMARK(BM_StatisticsOpenBusyKitchen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
