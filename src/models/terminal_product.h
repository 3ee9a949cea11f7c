#pragma once

#include "order_product.h"
#include "rpm_group.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One changed product line as the POS terminals read it.
struct TerminalProduct
{
    qint64 productId = 0;
    QString productHash;
    QString receiptProductCid;
    QList<RpmGroup> rpmGroups;
    QString status; // wire status: "NEW", "IN_PROGRESS", "READY"
    qint64 cookingTimeDiff = 0; // seconds left, or minus the seconds overdue
    qint64 cookingTime = 0;     // seconds cooked so far
    qint64 stationId = 0;
    qint64 count = 0;
    QString batchId;

    // The figures are read from the line now, so a later change cannot alter the message.
    static TerminalProduct fromProduct(const OrderProduct &product, const QString &wireStatus,
                                       qint64 stationId);

    QJsonObject toJson() const;
    static QStringList keyOrder();
};
