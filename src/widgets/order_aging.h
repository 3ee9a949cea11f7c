#pragma once

#include "models/order.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// How long the orders on the board have waited, for their headers: the wall-clock time that
// every header counts its age from, moved on once a second, and the warning and late times
// of the settings (read again whenever the settings change). One instance serves the board,
// so a second costs one timer, not one per card.
//
// An order's age runs from its oldest line still to make (new or in progress, not a
// cancellation); an order with none has no age.
class OrderAging : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Milliseconds since the Unix epoch, moved on once a second while running.
    Q_PROPERTY(double now READ now NOTIFY nowChanged)
    Q_PROPERTY(int warningSeconds READ warningSeconds NOTIFY thresholdsChanged)
    Q_PROPERTY(int lateSeconds READ lateSeconds NOTIFY thresholdsChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
public:
    enum Level { None, Fresh, Warning, Late };
    Q_ENUM(Level)

    using Clock = std::function<qint64()>;

    explicit OrderAging(QObject *parent = nullptr);

    // Tests pass their own wall clock (milliseconds since the Unix epoch).
    void setClock(Clock clock);

    double now() const { return double(m_now); }
    int warningSeconds() const { return m_warningSeconds; }
    int lateSeconds() const { return m_lateSeconds; }
    bool isRunning() const { return m_timer.isActive(); }
    void setRunning(bool running);

    // For an order waiting since waitingSince (ms since the epoch; 0: nothing to make), now.
    int level(double waitingSince) const;
    QString text(double waitingSince) const;
    // The same at the moment now, for QML: a binding passes now and the two times so it is
    // evaluated again whenever one of them moves.
    Q_INVOKABLE static int levelAt(double waitingSince, double now, int warningSeconds,
                                   int lateSeconds);
    Q_INVOKABLE static QString textAt(double waitingSince, double now);

    // The oldest line still to make of the order, in ms since the epoch; 0 when it has none.
    static qint64 waitingSince(const Order &order);
    // Late from the late time on, else warning from the warning time on (a late time at or
    // under the warning time thus leaves no amber stretch).
    static Level levelFor(qint64 ageSeconds, qint64 warningSeconds, qint64 lateSeconds);
    // "mm:ss", from an hour on "h:mm:ss" ("2:05:07"), as every time on the board.
    static QString formatAge(qint64 seconds);

    // Reads the clock and the settings again; the timer calls it, tests may too.
    void tick();
    void readThresholds();

signals:
    void nowChanged();
    void thresholdsChanged();
    void runningChanged();

private:
    static qint64 ageSeconds(double waitingSince, double now);

    Clock m_clock;
    QTimer m_timer;
    qint64 m_now = 0;
    int m_warningSeconds = 0;
    int m_lateSeconds = 0;
};
