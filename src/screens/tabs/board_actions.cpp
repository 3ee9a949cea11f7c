/*
 * Turns a press on a card into a status change. A press arrives with the records its card shows;
 * the code looks up the block of the tab's current view that shares them, checks that this block
 * still offers the pressed button, and then hands the order and station it found to OrderHelper.
 * Overloads taking a model unwrap its station and go on to those taking records. Status changes
 * run inside recorded(), which needs its snapshot before the change and keeps it if the change
 * went through. changeStatus() leaves the tab aside and searches the whole store.
 */
#include "board_actions.h"

#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "widgets/board_rules.h"
#include "widgets/product_list_model.h"

namespace {

// The button the card offers for the station now, by the tab and the management type.
BoardRules::StationButton offeredButton(const Station &station, OrderListModel::Tab tab)
{
    // The management type is read at each call, so a changed setting counts from the next press
    // on.
    return BoardRules::stationButton(station, tab == OrderListModel::Tab::All,
                                     StorageHelper::instance()->getManagementType());
}

// A station card with no rows stands for no block.
const Station *shownStation(ProductListModel *rows)
{
    // Points into the model's own station instead of copying it, so the result must not be kept
    // beyond the press.
    return rows ? &rows->station() : nullptr;
}

} // namespace

BoardActions::BoardActions(QObject *parent) : QObject(parent) { }

// The store is held in a QPointer: once it is destroyed it reads as null, the lookups find no
// target and presses return false.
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

void BoardActions::setHistory(RecallHistory *history)
{
    if (m_history == history)
        return;
    m_history = history;
    emit historyChanged();
}

// Gives back the action's own result. Without a history the action still runs, it just leaves
// nothing to recall.
bool BoardActions::recorded(const QList<OrderProductPtr> &lines,
                            const std::function<bool()> &action, bool silent)
{
    if (!m_history)
        return action();
    // Has to come before the action, because the action changes the very records the snapshot is
    // about. When the action returns false the snapshot is dropped, so a refused press leaves no
    // entry in the history.
    const RecallHistory::Snapshot before = m_history->take(lines);
    const bool acted = action();
    if (acted)
        m_history->record(before, silent);
    return acted;
}

// Walks orders, stations and lines in list order and stops at the first line the predicate
// accepts. The target carries copies of the order and station, not references into the list. A
// station without lines cannot match, and null lines are skipped before the predicate sees them.
std::optional<BoardActions::Target>
BoardActions::find(const QList<Order> &orders, const QString &orderId,
                   const std::function<bool(const OrderProductPtr &)> &isShown)
{
    for (const Order &order : orders) {
        // The test is for a null id, not an empty one: QString() matches any order, while an empty
        // string that is not null is compared like any other id.
        if (!orderId.isNull() && order.id != orderId)
            continue;
        for (const Station &station : order.stations) {
            for (const OrderProductPtr &line : station.orderProducts) {
                if (line && isShown(line))
                    return Target{order, station, line};
            }
        }
    }
    return std::nullopt;
}

// One shared line record is enough for a match, so a card whose block has since gained or lost
// other lines is still found. A shown station with no lines finds nothing.
std::optional<BoardActions::Target> BoardActions::findStation(const QString &orderId,
                                                             const Station &shown) const
{
    if (!m_store)
        return std::nullopt;
    return find(OrderListModel::view(m_store, m_tab), orderId,
                [&shown](const OrderProductPtr &line) {
                    return shown.orderProducts.contains(line);
                });
}

// Matches the record itself, so another line with the same contents does not count.
std::optional<BoardActions::Target> BoardActions::findProduct(const QString &orderId,
                                                             const OrderProductPtr &product) const
{
    if (!m_store || !product)
        return std::nullopt;
    return find(OrderListModel::view(m_store, m_tab), orderId,
                [&product](const OrderProductPtr &line) { return line == product; });
}

bool BoardActions::receiveAll(const QString &orderId, ProductListModel *rows)
{
    const Station *shown = shownStation(rows);
    return shown && receiveAll(orderId, *shown);
}

bool BoardActions::receiveAll(const QString &orderId, const Station &shown)
{
    // The button check happens inside the recorded action, so a press that comes too late returns
    // false and is not kept for recall.
    return recorded(shown.orderProducts, [&] {
        return applyToStation(orderId, shown, BoardRules::StationButton::ReceiveAll,
                              &OrderHelper::receiveAll);
    });
}

bool BoardActions::stationReady(const QString &orderId, ProductListModel *rows)
{
    const Station *shown = shownStation(rows);
    return shown && stationReady(orderId, *shown);
}

bool BoardActions::stationReady(const QString &orderId, const Station &shown)
{
    return recorded(shown.orderProducts, [&] {
        return applyToStation(orderId, shown, BoardRules::StationButton::Finish,
                              &OrderHelper::setStationReady);
    });
}

bool BoardActions::abortAll(const QString &orderId, ProductListModel *rows)
{
    const Station *shown = shownStation(rows);
    return shown && abortAll(orderId, *shown);
}

bool BoardActions::abortAll(const QString &orderId, const Station &shown)
{
    // Confirming a cancellation posts nothing, and neither does its recall.
    return recorded(shown.orderProducts, [&] { return confirmCancellation(orderId, shown); },
                    true);
}

// Searches twice: first the tab's view, to see whether the card still offers the abort button,
// then the store's full list, to get the block that is passed on.
bool BoardActions::confirmCancellation(const QString &orderId, const Station &shown)
{
    const auto target = findStation(orderId, shown);
    if (!target || offeredButton(target->station, m_tab) != BoardRules::StationButton::AbortAll)
        return false;
    // A tab's copy may hold only some of the cancelled lines (the Delay tab shows the delayed
    // ones): the store's own block carries the whole cancellation.
    const auto stored = find(m_store->getOrders(), target->order.id,
                             [&target](const OrderProductPtr &line) {
                                 return target->station.orderProducts.contains(line);
                             });
    if (!stored)
        return false;
    OrderHelper::instance()->abortAll(m_store, stored->order, stored->station);
    return true;
}

// The rule is a pointer to an OrderHelper method, called once the block found offers exactly the
// given button. If the card showed Finish but its block now offers ReceiveAll, a late press on
// Finish returns false and changes nothing.
bool BoardActions::applyToStation(const QString &orderId, const Station &shown,
                                  BoardRules::StationButton button, StationRule rule)
{
    const auto target = findStation(orderId, shown);
    if (!target || offeredButton(target->station, m_tab) != button)
        return false;
    (OrderHelper::instance()->*rule)(m_store, target->order, target->station);
    return true;
}

// The range check uses the model's count while the line comes from its station's orderProducts, so
// the two must agree in length and order.
bool BoardActions::productButton(const QString &orderId, ProductListModel *rows, int row)
{
    if (!rows || row < 0 || row >= rows->count())
        return false;
    return productButton(orderId, rows->station().orderProducts.at(row));
}

bool BoardActions::productButton(const QString &orderId, const OrderProductPtr &product)
{
    return recorded({ product }, [&] { return pressProduct(orderId, product); });
}

// The status in the store decides what the press does, not what the card looked like. A line at
// inProgress goes to ready(), one at new_ or removed goes to inProgress(), and one at ready
// returns false, so no recall entry is made for it.
bool BoardActions::pressProduct(const QString &orderId, const OrderProductPtr &product)
{
    const auto target = findProduct(orderId, product);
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
    // Both leave the switch and are started by the call below it.
    case ProductStatus::new_:
    case ProductStatus::removed:
        break;
    }
    OrderHelper::instance()->inProgress(m_store, target->order, target->station, target->product);
    return true;
}

// Looks the block up just to learn which button it offers now. The action chosen then does its own
// lookup and its own recording, so wrapping this method in recorded() as well would keep the same
// change twice.
bool BoardActions::bump(const QString &orderId, ProductListModel *rows)
{
    const Station *shown = shownStation(rows);
    const auto target = shown ? findStation(orderId, *shown) : std::nullopt;
    if (!target)
        return false;
    switch (offeredButton(target->station, m_tab)) {
    case BoardRules::StationButton::ReceiveAll:
        return receiveAll(orderId, *shown);
    case BoardRules::StationButton::Finish:
        return stationReady(orderId, *shown);
    case BoardRules::StationButton::AbortAll:
        return abortAll(orderId, *shown);
    case BoardRules::StationButton::None:
        break;
    }
    // Reached when the station has no button of its own. With lines at ready, inProgress and new_,
    // the second is pressed and the third waits for a later bump. The first line that is not ready
    // decides the result, even if its press is refused.
    for (const OrderProductPtr &line : shown->orderProducts) {
        if (line && line->status != ProductStatus::ready)
            return productButton(orderId, line);
    }
    return false;
}

// A variant that holds no line record converts to a null pointer, which findStored() rejects, so
// the answer is then false.
bool BoardActions::holds(const QVariant &product) const
{
    return findStored(product.value<OrderProductPtr>()).has_value();
}

std::optional<BoardActions::Target> BoardActions::findStored(const OrderProductPtr &product) const
{
    if (!m_store || !product)
        return std::nullopt;
    // Whichever order holds the line now: an addition to the receipt may have renumbered it,
    // and a status change or its countdown may have moved it to another tab.
    return find(m_store->getOrders(), QString(),
                [&product](const OrderProductPtr &line) { return line == product; });
}

// Returns false when the line is gone or belongs to an abort station. A line that already has the
// wanted status returns true without a snapshot, so the caller sees success although nothing was
// done.
bool BoardActions::changeStatus(const QVariant &product, const QString &status)
{
    const OrderProductPtr line = product.value<OrderProductPtr>();
    const auto target = findStored(line);
    if (!target || target->station.isAbort)
        return false;
    const ProductStatus wanted = BoardRules::dialogTarget(status);
    // Another tap may have given the line that status meanwhile: posting it again would
    // restart its countdown and tell the terminals twice, and there is nothing to recall.
    if (target->product->status == wanted)
        return true;
    return recorded({ line }, [&] { return chooseStatus(*target, wanted); });
}

// Returns true in each case, so recorded() keeps the snapshot for every call that gets this far.
bool BoardActions::chooseStatus(const Target &target, ProductStatus wanted)
{
    OrderHelper *rules = OrderHelper::instance();
    switch (wanted) {
    case ProductStatus::new_:
        rules->new_(m_store, target.order, target.station, target.product);
        break;
    case ProductStatus::inProgress:
        rules->inProgress(m_store, target.order, target.station, target.product);
        break;
    // Any status other than new_ and inProgress ends here, removed included.
    default:
        rules->ready(m_store, target.order, target.station, target.product);
        break;
    }
    return true;
}
