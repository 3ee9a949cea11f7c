#pragma once

#include "models/order.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QTimer>

#include <chrono>
#include <functional>

class OrderStore;

// Removes finished and cancelled product lines: every ready line received before the
// cut-off ("autoClearCache" days before today at the "cacheRestart" time) and every
// cancelled line a cook has confirmed (a ready line, or one of a ready abort station).
// Stations stay, even when left empty; an order left with no line at all goes.
//
// An instance is the home page's clearing: one run at start, then one every hour.
class OrderClearing : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::milliseconds DefaultInterval = std::chrono::hours(1);

    explicit OrderClearing(OrderStore *store, QObject *parent = nullptr);

    // The clock the runs read "now" from (local time); tests pass a fixed one.
    void setClock(Clock clock);
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const;
    bool isActive() const { return m_timer.isActive(); }

    // The home page's start step: one run that notifies (the board is already built from the
    // store), the horizontal board layout stored, then the hourly runs that notify.
    void start();
    void stop();

    // One run with the settings as they are now; see the class comment.
    static void clearCache(OrderStore *store, bool sendUpdate, const QDateTime &now);
    // The cut-off a run at now would use, with the settings as they are now.
    static QDateTime currentCutoff(const QDateTime &now);
    // One run with the given cut-off.
    static void clearBefore(OrderStore *store, bool sendUpdate, const QDateTime &cutoff);

    // The restart time; a malformed text gives 00:00 and *ok false.
    static QTime parseRestartTime(const QString &text, bool *ok = nullptr);
    // The number of days; anything but a whole number of at least 0 gives 1 and *ok false.
    static int parseDays(const QString &text, bool *ok = nullptr);
    // The local date-time `days` calendar days before now's date, at `restart`.
    static QDateTime cutoff(const QDateTime &now, int days, QTime restart);
    // Removes the lines due at cutoffMs from the orders, then the orders left with no line;
    // returns how many lines went.
    static qsizetype removeClearedLines(QList<Order> &orders, qint64 cutoffMs);

signals:
    // After every run this object made (the start-up one and each hourly one).
    void cleared();

private:
    void run(bool sendUpdate);

    OrderStore *m_store = nullptr;
    QPointer<QObject> m_storeAlive; // m_store is used only while this holds
    Clock m_clock;
    QTimer m_timer;
};
