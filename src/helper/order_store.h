#pragma once

#include "models/order.h"
#include "models/order_product.h"
#include "models/station.h"

#include <QList>

class QObject;

// What the status rules and the clearing change in the order store. The store implements it,
// so the helpers that act on it sit below the store and never include it.
class OrderStore
{
public:
    virtual const QList<Order> &getOrders() const = 0;
    // Replaces the list without notifying; the views are marked stale all the same.
    virtual void replaceOrders(const QList<Order> &orders) = 0;
    virtual void update() = 0; // notifies only
    virtual void markCacheDirty() = 0;
    // Starts the save of what changed and returns its ticket.
    virtual quint64 saveOrders() = 0;
    // The next save removes the speed-of-service records kept too long before nowMs.
    virtual void expireServiceTimes(qint64 nowMs) = 0;

    virtual void setProductStatus(const Order &order, const Station &station,
                                  const OrderProductPtr &product, ProductStatus status) = 0;
    // Posts the lines it alters to the terminals before changing them.
    virtual void setStationStatus(const Order &order, const Station &station,
                                  ProductStatus productStatus, StationStatus stationStatus) = 0;
    // Every block of the station's hash and kind whose lines are all in progress takes that
    // status as its own (the card then offers to finish it); no line moves, nothing is posted.
    virtual void startBlocksAllInProgress(const Order &order, const Station &station) = 0;
    // Acknowledges a cancellation: takes the cancelled quantities off the open blocks.
    virtual void removeStation(const Order &order, const Station &station) = 0;

    // The store as an object, for a guard that outlives one call.
    virtual QObject *storeObject() = 0;

protected:
    ~OrderStore() = default;
};
