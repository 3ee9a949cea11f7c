/*
 * Keeps a minute text current with a single-shot timer that arms itself again: each run reads the
 * clock, shows the time and aims at the start of the next minute. The clock is read once per run
 * and that value is handed on, so the text and the next wake-up agree.
 */
#include "minute_clock.h"

#include "helper/format_helper.h"

MinuteClock::MinuteClock(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MinuteClock::tick);
    const QDateTime now = m_clock();
    showNow(now);
    schedule(now);
}

void MinuteClock::setClock(Clock clock)
{
    m_clock = std::move(clock);
    const QDateTime now = m_clock();
    showNow(now);
    schedule(now);
}

QDateTime MinuteClock::nextTick(const QDateTime &last)
{
    const QDateTime later = last.addSecs(60);
    const QTime time = later.time();
    // For 12:34:56.789, adding 60 s gives 12:35:56.789, and taking off 56789 ms leaves
    // 12:35:00.000.
    return later.addMSecs(-(qint64(time.second()) * 1000 + time.msec()));
}

qint64 MinuteClock::msecsToNextTick(const QDateTime &now)
{
    return now.msecsTo(nextTick(now));
}

void MinuteClock::tick()
{
    const QDateTime now = m_clock();
    const qint64 early = now.msecsTo(m_nextTick);
    // Due at 12:35:00.000 but woken at 12:34:59.990, early is 10: the timer waits 10 ms more and
    // m_nextTick stays as it is.
    if (early > 0 && early <= EarlyToleranceMsecs) {
        // Woken a little before the minute: showing now would keep the old minute.
        m_timer.start(int(early));
        return;
    }
    showNow(now);
    schedule(now);
}

void MinuteClock::showNow(const QDateTime &now)
{
    const QString text = FormatHelper::formatClock(now.toMSecsSinceEpoch());
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void MinuteClock::schedule(const QDateTime &now)
{
    m_nextTick = nextTick(now);
    m_timer.start(int(qMax<qint64>(1, now.msecsTo(m_nextTick))));
}
