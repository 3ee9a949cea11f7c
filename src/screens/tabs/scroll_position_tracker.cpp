/*
 * Turns scroll distances into card indexes for a shared notifier. scrolled() stores a changed
 * index, then report() sends it at once or when the one-shot timer fires.
 */
#include "scroll_position_tracker.h"

#include <cmath>

ScrollPositionTracker::ScrollPositionTracker(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScrollPositionTracker::report);
}

void ScrollPositionTracker::setNotifier(ScrollbarPositionNotifier *notifier)
{
    if (m_notifier == notifier)
        return;
    m_notifier = notifier;
    emit notifierChanged();
}

void ScrollPositionTracker::setItemWidth(double width)
{
    if (qFuzzyCompare(m_itemWidth, width))
        return;
    m_itemWidth = width;
    emit itemWidthChanged();
}

void ScrollPositionTracker::setDelay(int msecs)
{
    if (m_delay == msecs)
        return;
    m_delay = msecs;
    emit delayChanged();
}

int ScrollPositionTracker::positionFor(double distance, double itemWidth)
{
    // The negated tests also send NaN to 0, and a zero width never reaches the division. At width
    // 355, distance 355 gives 1 and 356 gives 2.
    if (!(itemWidth > 0.0) || !(distance > 0.0))
        return 0;
    return int(std::ceil(distance / itemWidth));
}

void ScrollPositionTracker::scrolled(double distance, int orderCount)
{
    if (m_timer.isActive())
        return;
    const int index = positionFor(distance, m_itemWidth);
    // With 3 orders only 0 to 2 pass; an empty list rejects every index.
    if (index == m_lastIndex || index >= orderCount)
        return;
    m_lastIndex = index;
    emit lastIndexChanged();
    if (m_delay > 0)
        m_timer.start(m_delay);
    else
        report();
}

void ScrollPositionTracker::report()
{
    if (m_notifier)
        m_notifier->setIndex(m_lastIndex);
}
