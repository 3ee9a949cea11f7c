#pragma once

#include "models/order.h"
#include "models/order_product.h"
#include "models/station.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

// Small order records for the store's tests: only the fields a test cares about are set.
namespace StoreFixtures {

OrderProductPtr line(const QString &hash, ProductStatus status = ProductStatus::new_,
                     qint64 count = 1, qint64 cookingTime = 0);
Station station(const QString &hash, const QList<OrderProductPtr> &lines,
                StationStatus status = StationStatus::new_, bool isAbort = false);
Order order(const QString &id, const QString &cid, const QList<Station> &stations = {});
// Order "1" (cid "c") with the one block "s" holding the lines.
Order oneBlockOrder(const QList<OrderProductPtr> &lines);

// A line received at the given moment.
OrderProductPtr receivedLine(const QString &hash, ProductStatus status, const QDateTime &received,
                             bool isAbort = false);
// A local date and time, as the clearing reads "now".
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int msec = 0);
// Hashes of the lines of a station, in order.
QStringList hashesOf(const Station &station);

// Hashes of the stations of an order, in order.
QStringList stationHashes(const Order &order);
// Texts from plain literals, for expected lists.
QStringList texts(std::initializer_list<const char *> list);
// ids of the orders, in order.
QStringList orderIds(const QList<Order> &orders);

} // namespace StoreFixtures
