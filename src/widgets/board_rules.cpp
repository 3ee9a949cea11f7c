/*
 * Stateless decisions for the board: each function works from its arguments alone, apart from the
 * product name, which also takes translated words from Helper. Statuses and settings that match no
 * named case fall through to a default instead of being reported as errors. productNameText is the
 * QML entrance to productName.
 */
#include "board_rules.h"

#include "helper/helper.h"
#include "models/shown_text.h"

#include <algorithm>

BoardRules::BoardRules(QObject *parent) : QObject(parent) { }

// Off the All tab only cancelled stations get a section, and it goes once they are ready. On the
// All tab "single" hides the section of other stations; otherwise one in progress offers Finish,
// and any other status, ready included, offers ReceiveAll.
BoardRules::StationButton BoardRules::stationButton(const Station &station, bool isAllTab,
                                                    const QString &managementType)
{
    const bool sectionShown =
            (isAllTab && managementType != QLatin1String("single")) || station.isAbort;
    if (!sectionShown)
        return StationButton::None;
    if (station.isAbort)
        return station.status == StationStatus::ready ? StationButton::None
                                                      : StationButton::AbortAll;
    return station.status == StationStatus::inProgress ? StationButton::Finish
                                                       : StationButton::ReceiveAll;
}

// The counterpart of stationButton on the All tab: "single" leaves just the product buttons,
// "bulk" just the station section, and any other value shows both. On other tabs managementType
// has no effect here.
bool BoardRules::showProductButton(const Station &station, bool isAllTab,
                                   const QString &managementType)
{
    return !station.isAbort && (!isAllTab || managementType != QLatin1String("bulk"));
}

bool BoardRules::showsCookingTime(ProductStatus product, StationStatus station)
{
    return product == ProductStatus::inProgress || station == StationStatus::inProgress;
}

QString BoardRules::productName(const QString &name, const QString &portionSize,
                                bool isSoldByWeight, const QString &language)
{
    // Compared as text, so "1.0" is still spelled out. This comes before the weight case: a
    // weighed product of "1" shows its bare name too.
    if (portionSize == QLatin1String("1"))
        return name;
    const Helper *helper = Helper::instance();
    if (isSoldByWeight) {
        return name + QStringLiteral(" / ") + helper->getTranslatedText(QStringLiteral("weight"), language)
                + QStringLiteral(": ") + portionSize
                + helper->getTranslatedText(QStringLiteral("kg_short"), language);
    }
    return name + QStringLiteral(" / ") + helper->getTranslatedText(QStringLiteral("portion"), language)
            + QStringLiteral(": ") + portionSize;
}

// The second tag wins when both flags are set.
int BoardRules::servingTag(const OrderProduct &product)
{
    if (product.showSecondTag)
        return 2;
    if (product.showThirdTag)
        return 3;
    return 0;
}

bool BoardRules::isShownText(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("null");
}

QString BoardRules::shownText(const QString &text)
{
    return text == QLatin1String("null") ? QString() : ShownText::bounded(text);
}

BoardRules::SaleType BoardRules::saleType(const QString &saleType)
{
    if (saleType == QLatin1String("Takeaway"))
        return SaleType::Takeaway;
    if (saleType == QLatin1String("Delivery"))
        return SaleType::Delivery;
    return SaleType::Table;
}

// Null product entries are skipped, and an order without stations gives false. Cancelled stations
// are not left out.
bool BoardRules::hasCookingProduct(const Order &order)
{
    return std::any_of(order.stations.cbegin(), order.stations.cend(), [](const Station &s) {
        return s.status == StationStatus::inProgress
                || std::any_of(s.orderProducts.cbegin(), s.orderProducts.cend(),
                               [](const OrderProductPtr &p) {
                                   return p && p->status == ProductStatus::inProgress;
                               });
    });
}

// For new_ this gives inProgress and ready; for removed, which is never offered, it gives all
// three others.
QList<ProductStatus> BoardRules::offeredStatuses(ProductStatus current)
{
    QList<ProductStatus> offered;
    for (ProductStatus status : {ProductStatus::new_, ProductStatus::inProgress,
                                 ProductStatus::ready, ProductStatus::removed}) {
        if (status != current && status != ProductStatus::removed)
            offered.append(status);
    }
    return offered;
}

QString BoardRules::statusLabelKey(ProductStatus status)
{
    switch (status) {
    case ProductStatus::new_: return QStringLiteral("new");
    case ProductStatus::inProgress: return QStringLiteral("in_progress");
    // removed shares this label with ready.
    default: return QStringLiteral("kds_ready");
    }
}

ProductStatus BoardRules::statusFromName(const QString &name)
{
    for (ProductStatus status : {ProductStatus::new_, ProductStatus::inProgress,
                                 ProductStatus::ready, ProductStatus::removed}) {
        // Compares with what statusName gives for each status, so reading a name back follows the
        // spelling used for writing it.
        if (statusName(status) == name)
            return status;
    }
    return ProductStatus::ready;
}

// Unlike statusFromName, this turns "removed" into ready, so the dialog cannot remove a product.
ProductStatus BoardRules::dialogTarget(const QString &statusName)
{
    if (statusName == QLatin1String("new_"))
        return ProductStatus::new_;
    if (statusName == QLatin1String("inProgress"))
        return ProductStatus::inProgress;
    return ProductStatus::ready;
}

QString BoardRules::productNameText(const QString &name, const QString &portionSize,
                                    bool isSoldByWeight, const QString &language,
                                    int revision) const
{
    // The value isn't needed for the text: a QML binding that passes the revision is evaluated
    // again whenever it changes.
    Q_UNUSED(revision)
    return productName(name, portionSize, isSoldByWeight, language);
}
