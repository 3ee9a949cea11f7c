#pragma once

#include "models/order.h"
#include "models/order_product.h"
#include "models/order_status.h"
#include "models/station.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the board's cards show and offer, as plain functions of the records and the settings:
// the station's button section, the product's button column, the product name, the serving
// banner, the sale-type badge and the statuses the change status dialog offers. QML reaches
// the product name, which follows the display language, through the singleton "BoardRules".
class BoardRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The button section at the foot of a station card.
    enum class StationButton { None, ReceiveAll, Finish, AbortAll };
    Q_ENUM(StationButton)
    // The sale-type badge of an order header.
    enum class SaleType { Table, Takeaway, Delivery };
    Q_ENUM(SaleType)

    explicit BoardRules(QObject *parent = nullptr);

    static StationButton stationButton(const Station &station, bool isAllTab,
                                       const QString &managementType);
    // The product's start / finish column; never on an abort station.
    static bool showProductButton(const Station &station, bool isAllTab,
                                  const QString &managementType);
    // The live cooking time (and the green finish look) rather than the received time: the
    // product or the station it is shown with is in progress.
    static bool showsCookingTime(ProductStatus product, StationStatus station);

    // name, or name / portion: x, or name / weight: xkg (kg without a space).
    static QString productName(const QString &name, const QString &portionSize,
                               bool isSoldByWeight, const QString &language);
    // 2 or 3 for the first product of serving 2 or 3, 0 otherwise.
    static int servingTag(const OrderProduct &product);
    // A header line or note is shown unless it is empty or the text "null".
    static bool isShownText(const QString &text);
    // The text as drawn: "null" (a field the POS left out) draws as nothing.
    static QString shownText(const QString &text);
    // Exact match: "takeaway" is a table order.
    static SaleType saleType(const QString &saleType);

    // Some station or product of the order is in progress.
    static bool hasCookingProduct(const Order &order);

    // The dialog's entries: every status but the current one and removed, in declaration order.
    static QList<ProductStatus> offeredStatuses(ProductStatus current);
    static QString statusLabelKey(ProductStatus status);
    // A product status by its stored name ("removed" included); ready for an unknown name.
    static ProductStatus statusFromName(const QString &name);
    // The dialog's choice by name: "new_", "inProgress", anything else ready.
    static ProductStatus dialogTarget(const QString &statusName);

    // revision: Helper.translationRevision, so the name is made again when texts arrive.
    Q_INVOKABLE QString productNameText(const QString &name, const QString &portionSize,
                                        bool isSoldByWeight, const QString &language,
                                        int revision) const;
};
