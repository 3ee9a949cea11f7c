#pragma once

#include "order_list_model.h"

#include "models/order.h"
#include "widgets/board_rules.h"
#include "notifiers/order_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class OrderHelper;

// What the buttons of a tab's cards do. Each press names the order, station and product by
// their identities; the action finds them in the tab's current view (the copies the cards are
// made from) and applies the status rules through OrderHelper. A press on something the view
// no longer holds, or that no longer offers that button, changes nothing and posts nothing.
class BoardActions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(OrderListModel::Tab tab READ tab WRITE setTab NOTIFY tabChanged)
public:
    explicit BoardActions(QObject *parent = nullptr);

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    OrderListModel::Tab tab() const { return m_tab; }
    void setTab(OrderListModel::Tab tab);

    // Station card: receive all (S1) on a station that is not an abort station.
    Q_INVOKABLE bool receiveAll(const QString &orderId, const QString &stationHash);
    // Station card's finish bar: ready (S2) on a station that is not an abort station.
    Q_INVOKABLE bool stationReady(const QString &orderId, const QString &stationHash);
    // Abort station card: abort all (S3).
    Q_INVOKABLE bool abortAll(const QString &orderId, const QString &stationHash);
    // Product row button: start a product that is neither in progress nor ready (P1), finish
    // one in progress (P2); a ready product's check mark does nothing.
    Q_INVOKABLE bool productButton(const QString &orderId, const QString &stationHash,
                                   const QString &productHash);
    // Change status dialog: "new_" (P3), "inProgress" (P1), anything else ready (P2).
    // Never for a product of an abort station.
    Q_INVOKABLE bool changeStatus(const QString &orderId, const QString &stationHash,
                                  const QString &productHash, const QString &status);

signals:
    void storeChanged();
    void tabChanged();

private:
    struct Target
    {
        Order order;
        Station station;
        OrderProductPtr product;
    };
    using StationRule = void (OrderHelper::*)(OrderNotifier *, const Order &, const Station &);
    // Applies the station rule when the card offers that button for the station now.
    bool applyToStation(const QString &orderId, const QString &stationHash,
                        BoardRules::StationButton button, StationRule rule);
    // The first order of the view with the id that holds the station (and the product).
    std::optional<Target> find(const QString &orderId, const QString &stationHash,
                               const QString &productHash = QString()) const;

    QPointer<OrderNotifier> m_store;
    OrderListModel::Tab m_tab = OrderListModel::Tab::All;
};
