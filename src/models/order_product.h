#pragma once

#include "modifier.h"
#include "order_status.h"
#include "rpm_group.h"

#include <QJsonObject>
#include <QList>
#include "json_numbers.h"

#include <QSet>
#include <QSharedPointer>
#include <QString>

struct OrderProduct;
// Lines are shared between the store and its views: a change shows in every view at once.
using OrderProductPtr = QSharedPointer<OrderProduct>;

// One product line of a station block.
struct OrderProduct
{
    QString productHash;
    qint64 productId = 0;
    QString receiptProductCid;
    qint64 count = 0;
    QString name;
    qint64 position = 0;
    QString cookingNote;
    qint64 cookingTime = 0; // seconds left, or seconds overdue once isDelay is set
    bool isAbort = false;
    QString portionSize;
    bool isSoldByWeight = false;
    QList<Modifier> modifiers;
    QList<RpmGroup> rpmsGroups;
    QString batchId;
    qint64 createdAt = 0; // ms since the Unix epoch
    ProductStatus status = ProductStatus::new_;
    qint64 initCookingTime = 0;
    bool isDelay = false;
    bool showSecondTag = false;
    bool showThirdTag = false;
    bool isSet = false;

    // The longest planned cooking time a POS may send, in seconds: a day.
    static constexpr qint64 MaxCookingTime = 24 * 60 * 60;

    QJsonObject toJson() const;
    static OrderProductPtr fromJson(const QJsonObject &map);

    // Builds a line from one element of a station's "list". Throws MessageError; path names
    // the element in error texts (e.g. "payload[0].list[2]").
    // numbers: what the message text said about its numbers (JsonReader::Result::numbers).
    static OrderProductPtr fromMessage(const QJsonObject &object, const QString &receiveType,
                                       const QString &path = QString(),
                                       const JsonNumbers &numbers = {});

    // "manual" gives new_, any other receive type inProgress.
    static ProductStatus getStatus(const QString &receiveType);
    // "new_" gives new_, "inProgress" inProgress, any other text ready (never removed).
    static ProductStatus getStatusFromString(const QString &name);

    friend bool operator==(const OrderProduct &, const OrderProduct &) = default;
};
