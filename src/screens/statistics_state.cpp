#include "screens/statistics_state.h"

#include "helper/order_box.h"
#include "helper/service_figures.h"
#include "helper/storage_helper.h"

#include <QVariantMap>

#include <cmath>

namespace {

int wholeSeconds(std::optional<double> seconds)
{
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
    disconnect(m_durable);
    disconnect(m_failed);
    if (!m_store || !box || !box->isOpen()) {
        read(box);
        return;
    }
    // Not waited for: the screen draws the figures once the save is on disk.
    m_waitingFor = m_store->saveOrders();
    if (box->isDurable(m_waitingFor)) {
        read(box);
        return;
    }
    m_durable = connect(box, &OrderBox::durable, this, [this, box](quint64 ticket) {
        if (ticket >= m_waitingFor)
            read(box);
    });
    // The records already on disk are still worth showing.
    m_failed = connect(box, &OrderBox::writeFailed, this, [this, box] { read(box); });
}

void StatisticsState::read(OrderBox *box)
{
    disconnect(m_durable);
    disconnect(m_failed);
    const QDateTime now = m_clock();
    QString error;
    std::optional<QList<ServiceTime>> records;
    if (box && box->isOpen()) {
        records = box->readServiceTimes(
                ServiceFigures::dayStart(now, ServiceFigures::WeekDays - 1).toMSecsSinceEpoch(),
                &error);
    } else {
        error = QStringLiteral("the order box is not open");
    }
    const ServiceFigures figures(records.value_or(QList<ServiceTime>()), now);

    m_error = records ? QString() : error;
    m_finishedToday = figures.finishedToday();
    m_finishedWeek = figures.finishedWeek();
    m_stations.clear();
    for (const ServiceFigures::StationFigures &station : figures.stations()) {
        m_stations.append(QVariantMap{
                { QStringLiteral("name"), station.name },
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
        m_maxHourMakeSeconds = std::max(m_maxHourMakeSeconds, make);
        m_hours.append(QVariantMap{ { QStringLiteral("hour"), hour.hour },
                                    { QStringLiteral("orders"), hour.orders },
                                    { QStringLiteral("makeSeconds"), make } });
    }
    m_loaded = true;
    emit changed();
}
