#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The tab bar's "HH:mm" clock. It turns exactly at the start of every minute: each tick is
// set one minute after the last one, aligned down to the start of its minute, so it never
// drifts.
class MinuteClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    using Clock = std::function<QDateTime()>;

    // A timer that fires this much before its minute waits for the rest; a clock that jumped
    // back further than this just shows the new time.
    static constexpr qint64 EarlyToleranceMsecs = 1000;

    explicit MinuteClock(QObject *parent = nullptr);

    // Tests pass their own clock; the time is read at every tick.
    void setClock(Clock clock);

    QString text() const { return m_text; }
    QDateTime nextTickAt() const { return m_nextTick; }
    bool isRunning() const { return m_timer.isActive(); }

    // The start of the minute that follows `last` by one minute.
    static QDateTime nextTick(const QDateTime &last);
    // Milliseconds from `now` to the next tick.
    static qint64 msecsToNextTick(const QDateTime &now);

    // The timer's work; public so tests can drive it with their clock.
    void tick();

signals:
    void textChanged();

private:
    void showNow(const QDateTime &now);
    void schedule(const QDateTime &now);

    Clock m_clock;
    QTimer m_timer;
    QDateTime m_nextTick;
    QString m_text;
};
