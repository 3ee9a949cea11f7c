#pragma once

#include "order_list_model.h"

#include "models/order.h"
#include "notifiers/order_notifier.h"
#include "notifiers/recall_history.h"
#include "widgets/board_rules.h"
#include "widgets/product_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class OrderHelper;

// What the buttons of a tab's cards do. Each press carries the records its card shows: the
// station card's rows (which hold its station) and, for a product, the line record itself.
// The action finds the very block that shares those records in the tab's current view and
// applies the status rules through OrderHelper. Hashes are not enough: a cancellation and a
// repeated receipt put blocks with the same hashes into one order. A press on something the
// view no longer holds, or that no longer offers that button, changes nothing and posts
// nothing.
class BoardActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(OrderListModel::Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    // Where each change is kept for recall; none: nothing is kept.
    Q_PROPERTY(RecallHistory *history READ history WRITE setHistory NOTIFY historyChanged)
public:
    explicit BoardActions(QObject *parent = nullptr);

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    OrderListModel::Tab tab() const { return m_tab; }
    void setTab(OrderListModel::Tab tab);
    RecallHistory *history() const { return m_history; }
    void setHistory(RecallHistory *history);

    // Station card: receive all (S1) on a station that is not an abort station.
    Q_INVOKABLE bool receiveAll(const QString &orderId, ProductListModel *rows);
    bool receiveAll(const QString &orderId, const Station &shown);
    // Station card's finish bar: ready (S2) on a station that is not an abort station.
    Q_INVOKABLE bool stationReady(const QString &orderId, ProductListModel *rows);
    bool stationReady(const QString &orderId, const Station &shown);
    // Abort station card: abort all (S3), with the whole cancellation the store holds, also
    // when the tab shows only some of its lines.
    Q_INVOKABLE bool abortAll(const QString &orderId, ProductListModel *rows);
    bool abortAll(const QString &orderId, const Station &shown);
    // Product row button: start a product that is neither in progress nor ready (P1), finish
    // one in progress (P2); a ready product's check mark does nothing.
    Q_INVOKABLE bool productButton(const QString &orderId, ProductListModel *rows, int row);
    bool productButton(const QString &orderId, const OrderProductPtr &product);
    // The bump key: the station's own button as its card offers it now (receive all, ready,
    // abort all); where the card has none, the button of its first product not ready.
    Q_INVOKABLE bool bump(const QString &orderId, ProductListModel *rows);
    // Change status dialog: "new_" (P3), "inProgress" (P1), anything else ready (P2), on the
    // line record (ProductListModel::record) wherever the store holds it now, whatever tab
    // shows it. Never for an abort station; a line that already has the status is left alone.
    Q_INVOKABLE bool changeStatus(const QVariant &product, const QString &status);
    // Whether the store still holds the line record (the dialog's product is not gone).
    Q_INVOKABLE bool holds(const QVariant &product) const;

signals:
    void storeChanged();
    void tabChanged();
    void historyChanged();

private:
    struct Target
    {
        Order order;
        Station station;
        OrderProductPtr product;
    };
    using StationRule = void (OrderHelper::*)(OrderStore *, const Order &, const Station &);
    // Applies the station rule when the card offers that button for the station now.
    bool confirmCancellation(const QString &orderId, const Station &shown);
    bool pressProduct(const QString &orderId, const OrderProductPtr &product);
    bool chooseStatus(const Target &target, ProductStatus wanted);
    bool applyToStation(const QString &orderId, const Station &shown,
                        BoardRules::StationButton button, StationRule rule);
    // The block of the view that shares a line record with the one shown, or that holds the
    // product, in the order with the id (any order for a null id).
    std::optional<Target> findStation(const QString &orderId, const Station &shown) const;
    std::optional<Target> findProduct(const QString &orderId,
                                      const OrderProductPtr &product) const;
    // The stored block that holds the line record, in any order and any tab.
    std::optional<Target> findStored(const OrderProductPtr &product) const;
    static std::optional<Target> find(const QList<Order> &orders, const QString &orderId,
                                      const std::function<bool(const OrderProductPtr &)> &isShown);

    // Runs the action and keeps the order as it stood before, when the action changed it.
    bool recorded(const QList<OrderProductPtr> &lines, const std::function<bool()> &action,
                  bool silent = false);

    QPointer<OrderNotifier> m_store;
    QPointer<RecallHistory> m_history;
    OrderListModel::Tab m_tab = OrderListModel::Tab::All;
};
