/*
 * Builds order records bottom up, lines into stations and stations into orders, and reads hashes
 * and ids back as string lists that a test can compare in one step. The builders keep no state, so
 * equal hashes or ids in one test come only from its own arguments.
 */
#include "store_fixtures.h"

namespace StoreFixtures {

OrderProductPtr line(const QString &hash, ProductStatus status, qint64 count, qint64 cookingTime)
{
    auto product = OrderProductPtr::create();
    product->productHash = hash;
    product->name = QStringLiteral("Product ") + hash;
    product->count = count;
    product->status = status;
    product->cookingTime = cookingTime;
    // Both cooking times start equal; a test that needs them to differ changes one afterwards.
    product->initCookingTime = cookingTime;
    product->portionSize = QStringLiteral("1");
    return product;
}

Station station(const QString &hash, const QList<OrderProductPtr> &lines, StationStatus status,
                bool isAbort)
{
    Station s;
    s.stationHash = hash;
    s.name = QStringLiteral("Station ") + hash;
    s.orderProducts = lines;
    // Counts lines, not pieces: two lines with count 3 each give 2.
    s.productCount = lines.size();
    s.status = status;
    s.isAbort = isAbort;
    return s;
}

Order order(const QString &id, const QString &cid, const QList<Station> &stations)
{
    Order o;
    o.id = id;
    o.cid = cid;
    // The order number repeats the id, so order "1" also has number "1".
    o.orderNumber = id;
    o.stations = stations;
    return o;
}

Order oneBlockOrder(const QList<OrderProductPtr> &lines)
{
    return order(QStringLiteral("1"), QStringLiteral("c"), { station(QStringLiteral("s"), lines) });
}

OrderProductPtr receivedLine(const QString &hash, ProductStatus status, const QDateTime &received,
                             bool isAbort)
{
    OrderProductPtr product = line(hash, status);
    // Stored as milliseconds since the epoch, so the same moment gives the same number whatever
    // time zone the QDateTime is in.
    product->createdAt = received.toMSecsSinceEpoch();
    product->isAbort = isAbort;
    return product;
}

QDateTime local(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // Months count from 1, as QDate does; an impossible date such as 30 February gives an invalid
    // QDateTime.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::LocalTime);
}

QStringList hashesOf(const Station &station)
{
    QStringList hashes;
    for (const OrderProductPtr &product : station.orderProducts)
        hashes.append(product->productHash);
    return hashes;
}

QStringList stationHashes(const Order &order)
{
    QStringList hashes;
    for (const Station &s : order.stations)
        hashes.append(s.stationHash);
    return hashes;
}

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList result;
    // Literals are read as UTF-8, so non-ASCII text compares correctly.
    for (const char *text : list)
        result.append(QString::fromUtf8(text));
    return result;
}

QStringList orderIds(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &o : orders)
        ids.append(o.id);
    return ids;
}

} // namespace StoreFixtures
