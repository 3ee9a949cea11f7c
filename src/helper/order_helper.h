#pragma once

#include "models/order.h"
#include "models/order_product.h"
#include "models/station.h"

#include <QJSEngine>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class OrderStore;
class QQmlEngine;

// The kitchen's status rules for products and stations, and the status messages that
// report every change back to the POS terminals. Holds no status state: every rule changes
// the records through the order store and reports only through sendToTerminal().
class OrderHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static OrderHelper *instance();
    // QML's OrderHelper is this one instance; no engine deletes it.
    static OrderHelper *create(QQmlEngine *, QJSEngine *)
    {
        QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
        return instance();
    }

    // Product transitions. order, station and product are the records the view shows.
    void new_(OrderStore *store, const Order &order, const Station &station,
              const OrderProductPtr &product);
    void inProgress(OrderStore *store, const Order &order, const Station &station,
                    const OrderProductPtr &product);
    void ready(OrderStore *store, const Order &order, const Station &station,
               const OrderProductPtr &product);

    // True for an empty list.
    static bool receiveIfAllIsInProgress(const QList<OrderProductPtr> &products);
    static bool receiveIfAllIsNew(const QList<OrderProductPtr> &products);
    // False as soon as one product is in progress and not delayed.
    static bool receiveIfAllIsDelay(const Station &station);

    // Station transitions the cards call; they act on the store's own station record.
    void receiveAll(OrderStore *store, const Order &order, const Station &station);
    void setStationReady(OrderStore *store, const Order &order, const Station &station);
    void abortAll(OrderStore *store, const Order &order, const Station &station);

    // Posts one status message to the order's terminal, then to every other terminal with
    // an order in the store that still has a line, one after another. Returns at once;
    // failures are only logged.
    void sendToTerminal(OrderStore *store, const Order &order, const Station &station,
                        const QList<OrderProductPtr> &products, const QString &statusName);

    // senderIp of every order, first appearance first, without repeats.
    static QStringList getUniqueIps(const QList<Order> &orders);
    // The same for the orders that still have a line: the terminals with food on the board.
    static QStringList getTerminalIps(const QList<Order> &orders);
    // "new_"/"new" -> "NEW", "inProgress" -> "IN_PROGRESS", "ready" -> "READY".
    static QString convertStatusToProperFormat(const QString &name);

    // The width of one order card and one station card: the window width / 3.7 within
    // MinItemWidth..MaxItemWidth, fixed by the first call with a laid-out window for the rest
    // of the run.
    static constexpr double MinItemWidth = 355.0;
    static constexpr double MaxItemWidth = 455.0;
    Q_INVOKABLE double getItemWidth(double windowWidth);
    // The same width, computed afresh (a window that has not settled yet).
    Q_INVOKABLE static double itemWidthFor(double windowWidth);

    quint16 terminalPort() const { return m_terminalPort; }
    void setTerminalPort(quint16 port);

    // Milliseconds one terminal gets for its whole answer.
    int terminalTimeout() const { return m_terminalTimeout; }
    void setTerminalTimeout(int msecs);

signals:
    // Every post of one sendToTerminal call has been answered, has failed or was skipped.
    void terminalUpdateFinished();

private:
    explicit OrderHelper(QObject *parent = nullptr);
    static QStringList uniqueIps(const QList<Order> &orders, bool withLinesOnly);
    void setProductAndPost(OrderStore *store, const Order &order, const Station &station,
                           const OrderProductPtr &product, ProductStatus status);

    quint16 m_terminalPort = 8100;
    int m_terminalTimeout = 3000;
    std::optional<double> m_itemWidth;
};
