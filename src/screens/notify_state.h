#pragma once

#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The notify overlay's logic: the station tiles it shows (the store's notification
// stations, kept current while it is open), starting the alert with the sound of the newest
// station (and switching to the abort sound when a cancellation arrives while it is open),
// closing by time, and the closing itself.
class NotifyState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(NotificationNotifier *notifier READ notifier WRITE setNotifier NOTIFY notifierChanged)
    // One map per tile: name (upper case), color (ARGB), isAbort.
    Q_PROPERTY(QVariantList stations READ stations NOTIFY stationsChanged)
    Q_PROPERTY(bool closing READ isClosing NOTIFY closingChanged)
public:
    explicit NotifyState(QObject *parent = nullptr);

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    NotificationNotifier *notifier() const { return m_notifier; }
    void setNotifier(NotificationNotifier *notifier);

    QVariantList stations() const { return m_stations; }
    bool isClosing() const { return m_closing; }

    // A tile's height: with more than three stations they share the window, less 20 pixels
    // each; otherwise a quarter of the window.
    Q_INVOKABLE static double tileHeight(int stationCount, double windowHeight);
    // Whether the newest notified station asks for the abort sound: its first product's
    // flag, or the station's own when it has no products; false with no station.
    static bool newestIsAbort(const QList<Station> &stations);

    // The overlay opened: begins the alert.
    Q_INVOKABLE void startAlert();
    // Ends the alert, empties the notification stations and asks to close every page above
    // the board. Only the first call of an open overlay does anything.
    Q_INVOKABLE void stopAndExit();
    // Rereads the store's notification stations.
    Q_INVOKABLE void refresh();

signals:
    void storeChanged();
    void notifierChanged();
    void stationsChanged();
    void closingChanged();
    // Close every page above the board.
    void exitRequested();

private:
    void checkTime();

    QPointer<OrderNotifier> m_store;
    QPointer<NotificationNotifier> m_notifier;
    QVariantList m_stations;
    bool m_started = false;
    bool m_alertIsAbort = false;
    bool m_closing = false;
    bool m_closeQueued = false;
};
