/*
 * Turns stored service times into lists and totals for the screen to draw. load() requests a save
 * and waits for its ticket through two one-off connections, read() then sums up the records on a
 * separate thread, and show() copies the result into the properties back on this object's thread.
 * Each read ends in show(), with empty figures and an error text when the records could not be
 * had.
 */
#include "screens/statistics_state.h"

#include "helper/storage_helper.h"
#include "models/service_figures.h"
#include "models/shown_text.h"
#include "storage/order_box.h"

#include <QThread>
#include <QVariantMap>

#include <cmath>
#include <memory>

namespace {

int wholeSeconds(std::optional<double> seconds)
{
    // Rounds to the nearest second: 89.6 becomes 90, and a missing value becomes -1.
    return seconds ? int(std::lround(*seconds)) : -1;
}

} // namespace

StatisticsState::StatisticsState(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
}

void StatisticsState::setStore(OrderNotifier *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
}

void StatisticsState::load()
{
    OrderBox *box = StorageHelper::instance()->orderBox();
    // Drops the wait of an earlier load(), so calling it twice does not leave two sets of
    // connections behind.
    disconnect(m_durable);
    disconnect(m_failed);
    if (!m_store || !box || !box->isOpen()) {
        read(box);
        return;
    }
    // Not waited for: the screen draws the figures once the save is on disk.
    m_waitingFor = m_store->saveOrders();
    // Checked before connecting, since a save already on disk may send no further signal.
    if (box->isDurable(m_waitingFor)) {
        read(box);
        return;
    }
    m_durable = connect(box, &OrderBox::durable, this, [this, box](quint64 ticket) {
        // A later save covers the earlier ones: while waiting for ticket 7, ticket 6 is ignored
        // and ticket 8 starts the read.
        if (ticket >= m_waitingFor)
            read(box);
    });
    // The records already on disk are still worth showing.
    m_failed = connect(box, &OrderBox::writeFailed, this, [this, box] { read(box); });
}

void StatisticsState::read(OrderBox *box)
{
    // Whichever signal came first ends the wait for the other, so one load() is not read twice.
    disconnect(m_durable);
    disconnect(m_failed);
    const QDateTime now = m_clock();
    if (!box || !box->isOpen()) {
        show(ServiceFigures({}, now), QStringLiteral("the order box is not open"));
        return;
    }
    // A week of a busy kitchen takes tens of milliseconds to read and sum up: a reader of
    // its own does it beside the screen's opening, on its own connection to the box.
    const QString path = box->path();
    // Today counts as one of the WeekDays, hence the minus one. The same now goes to the reader,
    // so a midnight passing in between cannot shift the days.
    const qint64 sinceMs =
            ServiceFigures::dayStart(now, ServiceFigures::WeekDays - 1).toMSecsSinceEpoch();
    struct Result
    {
        std::optional<ServiceFigures> figures;
        QString error;
    };
    // Shared by the reader and the finished handler, so it outlives this object if the screen
    // closes early. It needs no lock, as the handler reads it only after the reader has finished
    // writing.
    auto result = std::make_shared<Result>();
    QThread *reader = QThread::create([result, path, sinceMs, now] {
        const std::optional<QList<ServiceTime>> records =
                OrderBox::readServiceTimesFile(path, sinceMs, &result->error,
                                               OrderBox::ServiceTimeFields::Figures);
        if (records)
            result->error.clear();
        // Filled even when reading failed, which is what lets the finished handler dereference
        // figures unchecked.
        result->figures.emplace(records.value_or(QList<ServiceTime>()), now);
    });
    // Queued to this object's thread; dropped when the screen has gone meanwhile.
    connect(reader, &QThread::finished, this,
            [this, result] { show(*result->figures, result->error); });
    // Bound to the thread object itself, so it is deleted even when this object has gone.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
}

void StatisticsState::show(const ServiceFigures &figures, const QString &error)
{
    m_error = error;
    m_finishedToday = figures.finishedToday();
    m_finishedWeek = figures.finishedWeek();
    m_stations.clear();
    for (const ServiceFigures::StationFigures &station : figures.stations()) {
        m_stations.append(QVariantMap{
                { QStringLiteral("name"), ShownText::bounded(station.name) },
                { QStringLiteral("finished"), station.finished },
                { QStringLiteral("averageSeconds"), wholeSeconds(station.averageSeconds) },
                { QStringLiteral("p90Seconds"),
                  station.p90Seconds ? int(*station.p90Seconds) : -1 },
        });
    }
    m_hours.clear();
    m_maxHourOrders = 0;
    m_maxHourMakeSeconds = 0;
    for (const ServiceFigures::HourFigures &hour : figures.hours()) {
        const int make = wholeSeconds(hour.averageMakeSeconds);
        m_maxHourOrders = std::max(m_maxHourOrders, hour.orders);
        // Starting from 0 keeps the -1 of hours without a time out of the maximum: -1, 240 and 180
        // give 240, and no times at all give 0.
        m_maxHourMakeSeconds = std::max(m_maxHourMakeSeconds, make);
        m_hours.append(QVariantMap{ { QStringLiteral("hour"), hour.hour },
                                    { QStringLiteral("orders"), hour.orders },
                                    { QStringLiteral("makeSeconds"), make } });
    }
    // Also set after a failure, so loaded means an answer is in and error tells whether it was a
    // good one.
    m_loaded = true;
    emit changed();
}
