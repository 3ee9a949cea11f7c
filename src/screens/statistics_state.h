#pragma once

#include "notifiers/order_notifier.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class OrderBox;
class ServiceFigures;

// The statistics screen's state: the speed-of-service figures (ServiceFigures) as the screen
// draws them. load() first has the store save, so the figures include the status changes
// made since the last save, and reads the records once that save is on disk, beside the UI
// thread; loaded turns true when the figures are in. They stay as they were read until the
// next load(). Times are whole seconds, -1 where there is none.
class StatisticsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int finishedToday READ finishedToday NOTIFY changed)
    Q_PROPERTY(int finishedWeek READ finishedWeek NOTIFY changed)
    // {name, finished, averageSeconds, p90Seconds}, by station name.
    Q_PROPERTY(QVariantList stations READ stations NOTIFY changed)
    // 24 entries {hour, orders, makeSeconds}.
    Q_PROPERTY(QVariantList hours READ hours NOTIFY changed)
    Q_PROPERTY(int maxHourOrders READ maxHourOrders NOTIFY changed)
    Q_PROPERTY(int maxHourMakeSeconds READ maxHourMakeSeconds NOTIFY changed)
public:
    explicit StatisticsState(QObject *parent = nullptr);

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    // Local time; tests pass their own.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    Q_INVOKABLE void load();

    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }
    int finishedToday() const { return m_finishedToday; }
    int finishedWeek() const { return m_finishedWeek; }
    QVariantList stations() const { return m_stations; }
    QVariantList hours() const { return m_hours; }
    int maxHourOrders() const { return m_maxHourOrders; }
    int maxHourMakeSeconds() const { return m_maxHourMakeSeconds; }

signals:
    void storeChanged();
    void changed();

private:
    void read(OrderBox *box);
    void show(const ServiceFigures &figures, const QString &error);

    QPointer<OrderNotifier> m_store;
    std::function<QDateTime()> m_clock;
    quint64 m_waitingFor = 0;
    QMetaObject::Connection m_durable;
    QMetaObject::Connection m_failed;
    bool m_loaded = false;
    QString m_error;
    int m_finishedToday = 0;
    int m_finishedWeek = 0;
    QVariantList m_stations;
    QVariantList m_hours;
    int m_maxHourOrders = 0;
    int m_maxHourMakeSeconds = 0;
};
