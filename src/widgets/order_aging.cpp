/*
 * Keeps one current time and two thresholds, and turns the moment an order began waiting into a
 * level and a text. The timer drives tick(), which moves m_now, and a settings change drives
 * readThresholds(); each signals only when a value really moved. level() and text() pass the
 * stored values to the static levelAt() and textAt(), which use their arguments alone. Moments are
 * in milliseconds, ages and thresholds in seconds.
 */
#include "order_aging.h"

#include "helper/format_helper.h"
#include "helper/storage_helper.h"
#include "storage/settings_store.h"

#include <QDateTime>

#include <limits>

OrderAging::OrderAging(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &OrderAging::tick);
    if (SettingsStore *settings = StorageHelper::instance()->settings())
        connect(settings, &SettingsStore::valuesChanged, this, &OrderAging::readThresholds);
    // Without this first reading m_now would stay 0 until the first tick, and every age would be
    // clamped to zero.
    m_now = m_clock();
    readThresholds();
}

void OrderAging::setClock(Clock clock)
{
    m_clock = std::move(clock);
    tick();
}

void OrderAging::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running) {
        // The time stood still while stopped, so it is caught up here; the timer's first timeout
        // comes only a second later.
        tick();
        m_timer.start();
    } else {
        m_timer.stop();
    }
    emit runningChanged();
}

void OrderAging::tick()
{
    const qint64 now = m_clock();
    if (now == m_now)
        return;
    m_now = now;
    emit nowChanged();
}

void OrderAging::readThresholds()
{
    const StorageHelper *storage = StorageHelper::instance();
    const int warning = storage->getAgingWarningMinutes() * 60;
    const int late = storage->getAgingLateMinutes() * 60;
    if (warning == m_warningSeconds && late == m_lateSeconds)
        return;
    m_warningSeconds = warning;
    m_lateSeconds = late;
    emit thresholdsChanged();
}

qint64 OrderAging::waitingSince(const Order &order)
{
    // The largest value means that no line was found yet: the first line that counts replaces it,
    // and if none does the result is 0.
    qint64 oldest = std::numeric_limits<qint64>::max();
    for (const Station &station : order.stations) {
        if (station.isAbort)
            continue;
        for (const OrderProductPtr &line : station.orderProducts) {
            if (!line || line->isAbort)
                continue;
            if (line->status != ProductStatus::new_ && line->status != ProductStatus::inProgress)
                continue;
            oldest = std::min(oldest, line->createdAt);
        }
    }
    return oldest == std::numeric_limits<qint64>::max() ? 0 : oldest;
}

OrderAging::Level OrderAging::levelFor(qint64 ageSeconds, qint64 warningSeconds,
                                       qint64 lateSeconds)
{
    // With a warning time of 600 and a late time of 900, 599 is Fresh, 600 is Warning and 900 is
    // Late.
    if (ageSeconds >= lateSeconds)
        return Late;
    if (ageSeconds >= warningSeconds)
        return Warning;
    return Fresh;
}

QString OrderAging::formatAge(qint64 seconds)
{
    return FormatHelper::formatDuration(std::max<qint64>(0, seconds));
}

qint64 OrderAging::ageSeconds(double waitingSince, double now)
{
    // A line stamped ahead of this clock (the POS machine's clock, or ours, moved) has
    // waited no time yet rather than a negative one.
    return std::max<qint64>(0, (qint64(now) - qint64(waitingSince)) / 1000);
}

int OrderAging::level(double waitingSince) const
{
    return levelAt(waitingSince, double(m_now), m_warningSeconds, m_lateSeconds);
}

QString OrderAging::text(double waitingSince) const
{
    return textAt(waitingSince, double(m_now));
}

int OrderAging::levelAt(double waitingSince, double now, int warningSeconds, int lateSeconds)
{
    // Must come before the age is worked out: counted from 0, the age would run from 1970 and show
    // as Late.
    if (waitingSince <= 0)
        return None;
    return levelFor(ageSeconds(waitingSince, now), warningSeconds, lateSeconds);
}

QString OrderAging::textAt(double waitingSince, double now)
{
    return waitingSince <= 0 ? QString() : formatAge(ageSeconds(waitingSince, now));
}
