/*
 * Turns an order line into a self-contained entry, working out its cooking figures on the way, and
 * then writes that entry as JSON. QJsonObject keeps its keys sorted, so the order of the inserts
 * is lost; keyOrder() carries the wanted order separately and must name the same keys as toJson().
 */
#include "terminal_product.h"

#include <QJsonArray>

TerminalProduct TerminalProduct::fromProduct(const OrderProduct &product,
                                             const QString &wireStatus, qint64 stationId)
{
    TerminalProduct entry;
    entry.productId = product.productId;
    entry.productHash = product.productHash;
    entry.receiptProductCid = product.receiptProductCid;
    entry.rpmGroups = product.rpmsGroups;
    // Stored as the caller gives it, with no check against the known values.
    entry.status = wireStatus;
    // Once delayed, cookingTime holds the seconds overdue instead of the seconds left.
    if (product.isDelay) {
        // With initCookingTime 300 and 20 seconds overdue, the difference is -20 and the time
        // cooked is 320.
        entry.cookingTimeDiff = -product.cookingTime;
        entry.cookingTime = product.initCookingTime + product.cookingTime;
    } else {
        // With initCookingTime 300 and 120 seconds left, the difference is 120 and the time cooked
        // is 180. In both branches the two figures add up to initCookingTime.
        entry.cookingTimeDiff = product.cookingTime;
        entry.cookingTime = product.initCookingTime - product.cookingTime;
    }
    entry.stationId = stationId;
    entry.count = product.count;
    entry.batchId = product.batchId;
    return entry;
}

QJsonObject TerminalProduct::toJson() const
{
    // Stays an empty array when there are no groups, so "rpm_groups" is still written.
    QJsonArray groups;
    for (const RpmGroup &group : rpmGroups)
        groups.append(group.toJson());

    QJsonObject map;
    map.insert(QLatin1String("product_id"), productId);
    map.insert(QLatin1String("product_hash"), productHash);
    map.insert(QLatin1String("receipt_product_cid"), receiptProductCid);
    map.insert(QLatin1String("rpm_groups"), groups);
    map.insert(QLatin1String("status"), status);
    map.insert(QLatin1String("cookingTime_diff"), cookingTimeDiff);
    map.insert(QLatin1String("cookingTime"), cookingTime);
    map.insert(QLatin1String("station_id"), stationId);
    map.insert(QLatin1String("count"), count);
    map.insert(QLatin1String("batch_id"), batchId);
    return map;
}

QStringList TerminalProduct::keyOrder()
{
    return {QStringLiteral("product_id"),  QStringLiteral("product_hash"),
            QStringLiteral("receipt_product_cid"), QStringLiteral("rpm_groups"),
            QStringLiteral("status"),      QStringLiteral("cookingTime_diff"),
            QStringLiteral("cookingTime"), QStringLiteral("station_id"),
            QStringLiteral("count"),       QStringLiteral("batch_id")};
}
