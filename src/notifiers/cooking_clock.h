#pragma once

#include "models/order.h"
#include "notifiers/monotonic_clock.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

// The one cooking clock of the store. Once a second it advances every product in progress:
// a countdown while not delayed, at zero the product stores 1 and becomes delayed (the store
// then notifies), afterwards an overdue count up. Ticks are scheduled against the monotonic
// start (tick k at start + k s), so they never drift, and a late tick catches up by every
// whole second that passed. Store notifications never touch the timer. The store applies each
// step to its own products (advanced()), so the clock never needs to know the store.
class CookingClock : public QObject
{
    Q_OBJECT
public:
    explicit CookingClock(std::shared_ptr<MonotonicClock> clock, QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_active; }

    // Applies every whole second elapsed since the last tick; the timer calls it, tests may too.
    void poll();
    // Whole seconds applied since start().
    qint64 ticks() const { return m_ticks; }
    // Milliseconds the timer was last set to wait for the next tick.
    int scheduledWaitMs() const { return m_timer.interval(); }

    // Advances each distinct product record in progress by the given seconds. A line shared by
    // several stations is advanced once. True when at least one product became delayed;
    // overdueAt, when given, receives the places of the orders holding one, in order.
    static bool advanceProducts(const QList<Order> &orders, qint64 seconds,
                                QList<qsizetype> *overdueAt = nullptr);
    // One product by the given seconds; true when it became delayed.
    static bool advanceProduct(OrderProduct &product, qint64 seconds);

signals:
    // Every whole second since the last step; the store advances its products on it.
    void advanced(qint64 seconds);
    // After every applied step, once the products hold their new times (views redraw them).
    void ticked();

private:
    void scheduleNext();

    std::shared_ptr<MonotonicClock> m_clock;
    QTimer m_timer;
    qint64 m_startMs = 0;
    qint64 m_ticks = 0;
    bool m_active = false;
};
