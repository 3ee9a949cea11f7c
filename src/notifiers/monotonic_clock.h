#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// A clock that never jumps with the wall clock. Tests derive from it to drive time by hand.
class MonotonicClock
{
public:
    MonotonicClock() { m_timer.start(); }
    virtual ~MonotonicClock() = default;

    MonotonicClock(const MonotonicClock &) = delete;
    MonotonicClock &operator=(const MonotonicClock &) = delete;

    // Milliseconds since the clock was made.
    virtual qint64 elapsedMs() const { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};
