#include "board_actions.h"

#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "widgets/board_rules.h"

namespace {

// The button the card offers for the station now, by the tab and the management type.
BoardRules::StationButton offeredButton(const Station &station, OrderListModel::Tab tab)
{
    return BoardRules::stationButton(station, tab == OrderListModel::Tab::All,
                                     StorageHelper::instance()->getManagementType());
}

} // namespace

BoardActions::BoardActions(QObject *parent) : QObject(parent) { }

void BoardActions::setStore(OrderNotifier *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
}

void BoardActions::setTab(OrderListModel::Tab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

std::optional<BoardActions::Target> BoardActions::find(const QString &orderId,
                                                      const QString &stationHash,
                                                      const QString &productHash) const
{
    if (!m_store)
        return std::nullopt;
    for (const Order &order : OrderListModel::view(m_store, m_tab)) {
        if (order.id != orderId)
            continue;
        for (const Station &station : order.stations) {
            if (station.stationHash != stationHash)
                continue;
            if (productHash.isNull())
                return Target{order, station, {}};
            for (const OrderProductPtr &product : station.orderProducts) {
                if (product && product->productHash == productHash)
                    return Target{order, station, product};
            }
        }
    }
    return std::nullopt;
}

bool BoardActions::receiveAll(const QString &orderId, const QString &stationHash)
{
    return applyToStation(orderId, stationHash, BoardRules::StationButton::ReceiveAll,
                          &OrderHelper::receiveAll);
}

bool BoardActions::stationReady(const QString &orderId, const QString &stationHash)
{
    return applyToStation(orderId, stationHash, BoardRules::StationButton::Finish,
                          &OrderHelper::setStationReady);
}

bool BoardActions::abortAll(const QString &orderId, const QString &stationHash)
{
    // Offered only on an abort station: only its lines are cancelled quantities.
    return applyToStation(orderId, stationHash, BoardRules::StationButton::AbortAll,
                          &OrderHelper::abortAll);
}

bool BoardActions::applyToStation(const QString &orderId, const QString &stationHash,
                                  BoardRules::StationButton button, StationRule rule)
{
    const auto target = find(orderId, stationHash);
    if (!target || offeredButton(target->station, m_tab) != button)
        return false;
    (OrderHelper::instance()->*rule)(m_store, target->order, target->station);
    return true;
}

bool BoardActions::productButton(const QString &orderId, const QString &stationHash,
                                 const QString &productHash)
{
    const auto target = find(orderId, stationHash, productHash);
    if (!target
        || !BoardRules::showProductButton(target->station, m_tab == OrderListModel::Tab::All,
                                          StorageHelper::instance()->getManagementType())) {
        return false;
    }
    switch (target->product->status) {
    case ProductStatus::inProgress:
        OrderHelper::instance()->ready(m_store, target->order, target->station, target->product);
        return true;
    case ProductStatus::ready:
        return false;
    case ProductStatus::new_:
    case ProductStatus::removed:
        break;
    }
    OrderHelper::instance()->inProgress(m_store, target->order, target->station, target->product);
    return true;
}

bool BoardActions::changeStatus(const QString &orderId, const QString &stationHash,
                                const QString &productHash, const QString &status)
{
    const auto target = find(orderId, stationHash, productHash);
    if (!target || target->station.isAbort)
        return false;
    OrderHelper *rules = OrderHelper::instance();
    switch (BoardRules::dialogTarget(status)) {
    case ProductStatus::new_:
        rules->new_(m_store, target->order, target->station, target->product);
        break;
    case ProductStatus::inProgress:
        rules->inProgress(m_store, target->order, target->station, target->product);
        break;
    default:
        rules->ready(m_store, target->order, target->station, target->product);
        break;
    }
    return true;
}
