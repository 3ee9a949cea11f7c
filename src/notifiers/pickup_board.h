#pragma once

#include "models/order.h"
#include "notifiers/monotonic_clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

#include <memory>

class OrderNotifier;
class PickupSnapshot;

// The guests' view of the order store: the display numbers of the orders being prepared and
// of those ready to collect, published as the pickup page's JSON document. Store changes are
// coalesced into one rebuild; the document is built here, on the UI thread, and only the
// finished bytes cross to the pickup server. An order stays under Ready for the set minutes
// from the moment this board saw it turn ready, and leaves at once when the store drops it.
// The orders already ready when the board first finds the store filled (those restored at
// start) count from when their last block finished, as the order box recorded it by wall
// clock, so a restart neither keeps them longer nor brings back the ones gone. Guests see
// numbers only: no table, waiter or product.
class PickupBoard : public QObject
{
    Q_OBJECT
public:
    enum class Stage { None, Preparing, Ready };
    Q_ENUM(Stage)

    static constexpr int DefaultCoalesceMsecs = 200;

    // wallClock gives milliseconds since the epoch, to age the recorded finishes (the
    // system's clock when empty).
    PickupBoard(OrderNotifier *store, std::shared_ptr<PickupSnapshot> snapshot,
                std::shared_ptr<MonotonicClock> clock = std::make_shared<MonotonicClock>(),
                std::function<qint64()> wallClock = {}, QObject *parent = nullptr);
    ~PickupBoard() override;

    // The order number unless it is empty or "null", else the daily number, else the receipt id.
    static QString displayNumber(const Order &order);
    // Preparing while a line that is not cancelled is new or in progress; Ready when every
    // such line is ready; None when it has no such line.
    static Stage stageOf(const Order &order);

    void setCoalesceDelay(int msecs) { m_coalesce.setInterval(msecs); }
    // Read from the settings at every rebuild unless set here.
    void setReadyMinutes(int minutes) { m_readyMinutes = minutes; }
    int readyMinutes() const;

    QStringList preparing() const { return m_preparing; }
    QStringList ready() const { return m_ready; }
    std::shared_ptr<PickupSnapshot> snapshot() const { return m_snapshot; }

    // Rebuilds now (a change normally waits for the coalescing delay).
    void rebuild();

signals:
    void rebuilt();

private:
    void scheduleRebuild();
    QByteArray document() const;
    // When each of the receipts finished, on m_clock, from the box's records.
    QHash<QString, qint64> recordedReadySince(const QStringList &receiptCids, qint64 now) const;

    QPointer<OrderNotifier> m_store;
    std::shared_ptr<PickupSnapshot> m_snapshot;
    std::shared_ptr<MonotonicClock> m_clock;
    std::function<qint64()> m_wallClock;
    // Whether the store's first orders were seen (their ready moments come from the box).
    bool m_sawOrders = false;
    // When each order (by receipt client id) was first seen ready, on m_clock.
    QHash<QString, qint64> m_readySince;
    QStringList m_preparing;
    QStringList m_ready;
    QTimer m_coalesce;
    QTimer m_expiry; // the next order to leave Ready
    int m_readyMinutes = 0; // 0: the stored setting
};
