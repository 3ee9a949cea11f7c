/*
 * Works out a card's seconds from a start value and the ticks passed since, so the timer itself
 * doesn't change between restarts.
 */
#include "station_timer.h"

#include "helper/order_helper.h"

StationTimer StationTimer::start(const Station &station, qint64 tick)
{
    StationTimer timer;
    timer.m_isDelay = OrderHelper::receiveIfAllIsDelay(station);
    timer.m_startTick = tick;
    for (const OrderProductPtr &product : station.orderProducts) {
        if (product && product->status == ProductStatus::inProgress)
            timer.m_startSeconds = qMax(timer.m_startSeconds, product->cookingTime);
    }
    return timer;
}

// Started at tick 100 with 90 s, it shows 60 at tick 130 and 0 at tick 200; when delayed, 120 and
// 190.
qint64 StationTimer::secondsAt(qint64 tick) const
{
    const qint64 elapsed = qMax<qint64>(0, tick - m_startTick);
    if (m_isDelay)
        return m_startSeconds + elapsed;
    return qMax<qint64>(0, m_startSeconds - elapsed);
}
