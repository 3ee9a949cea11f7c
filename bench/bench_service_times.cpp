#include "bench_application.h"
#include "helper/storage_helper.h"
#include "models/service_figures.h"
#include "notifiers/order_notifier.h"
#include "screens/statistics_state.h"
#include "service_time_fill.h"
#include "storage/order_box.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

// What opening the statistics screen does on the UI thread once its save is on disk: the
// records of the last 7 days read from a box holding 90 days, and the figures worked out.
void BM_StatisticsReadAndFigures(benchmark::State &state)
{
    ensureBenchApplication();
    QTemporaryDir dir;
    OrderBox box;
    const QDateTime now = QDateTime::currentDateTime();
    if (!box.open(dir.filePath(QStringLiteral("orders.sqlite")))
        || !fillServiceTimes(box, now.toMSecsSinceEpoch(), 1000)) {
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
                && fillServiceTimes(*StorageHelper::instance()->orderBox(),
                                    m_now.toMSecsSinceEpoch(), BusyKitchenBlocksPerDay);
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
