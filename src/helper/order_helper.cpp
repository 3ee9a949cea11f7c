/*
 * Changes the status of kitchen products and stations through an order store and reports
 * single-product changes to the terminals. A product transition first updates the store, then
 * passes through sendToTerminal, which builds a message and hands it to a TerminalDispatch that
 * works on after the call returns. Station transitions go to the store alone, which does its own
 * posting. The remaining functions are side-effect-free checks and list or text conversions, plus
 * a card width that is remembered once a usable window width has been seen. That width, the port
 * and the timeout belong to the single shared instance.
 */
#include "order_helper.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "net/terminal_dispatch.h"
#include "storage_helper.h"

#include "helper/order_store.h"
#include "models/terminal_response.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

// Built on the first call and shared by C++ and QML callers, so a port, timeout or card width set
// through one is seen by the other.
OrderHelper *OrderHelper::instance()
{
    static OrderHelper helper;
    return &helper;
}

OrderHelper::OrderHelper(QObject *parent)
    : QObject(parent)
{ }

void OrderHelper::new_(OrderStore *store, const Order &order, const Station &station,
                       const OrderProductPtr &product)
{
    setProductAndPost(store, order, station, product, ProductStatus::new_);
}

void OrderHelper::inProgress(OrderStore *store, const Order &order, const Station &station,
                             const OrderProductPtr &product)
{
    if (!store || !product)
        return;
    // The status must be stored before the block check below, which looks for blocks whose lines
    // are all in progress and would otherwise still find this line in its old state.
    store->setProductStatus(order, station, product, ProductStatus::inProgress);
    // Starting the last product starts its block, and each copy of it now all in progress;
    // the lines of a copy that still holds a new one stay as they are.
    store->startBlocksAllInProgress(order, station);
    sendToTerminal(store, order, station, {product}, statusName(ProductStatus::inProgress));
}

void OrderHelper::ready(OrderStore *store, const Order &order, const Station &station,
                        const OrderProductPtr &product)
{
    setProductAndPost(store, order, station, product, ProductStatus::ready);
}

// Shared path of new_ and ready. inProgress has its own because its block step must run between
// the store change and the message.
void OrderHelper::setProductAndPost(OrderStore *store, const Order &order,
                                    const Station &station, const OrderProductPtr &product,
                                    ProductStatus status)
{
    if (!store || !product)
        return;
    store->setProductStatus(order, station, product, status);
    // Built from the view's records, so it goes out even when the store has no such line.
    sendToTerminal(store, order, station, {product}, statusName(status));
}

// A null entry makes the result false, here and in receiveIfAllIsNew.
bool OrderHelper::receiveIfAllIsInProgress(const QList<OrderProductPtr> &products)
{
    return std::all_of(products.cbegin(), products.cend(), [](const OrderProductPtr &product) {
        return product && product->status == ProductStatus::inProgress;
    });
}

bool OrderHelper::receiveIfAllIsNew(const QList<OrderProductPtr> &products)
{
    return std::all_of(products.cbegin(), products.cend(), [](const OrderProductPtr &product) {
        return product && product->status == ProductStatus::new_;
    });
}

// Null, new and ready products do not count against the result, so a station with nothing in
// progress, even an empty one, gives true.
bool OrderHelper::receiveIfAllIsDelay(const Station &station)
{
    return std::none_of(station.orderProducts.cbegin(), station.orderProducts.cend(),
                        [](const OrderProductPtr &product) {
                            return product && product->status == ProductStatus::inProgress
                                    && !product->isDelay;
                        });
}

void OrderHelper::receiveAll(OrderStore *store, const Order &order, const Station &station)
{
    if (!store)
        return;
    // The store applies the guard (status not already in progress) and posts the message.
    store->setStationStatus(order, station, ProductStatus::inProgress,
                            StationStatus::inProgress);
}

// As in receiveAll, the store posts the altered lines, so calling sendToTerminal here too would
// report the change twice.
void OrderHelper::setStationReady(OrderStore *store, const Order &order,
                                  const Station &station)
{
    if (!store)
        return;
    store->setStationStatus(order, station, ProductStatus::ready, StationStatus::ready);
}

void OrderHelper::abortAll(OrderStore *store, const Order &order, const Station &station)
{
    if (!store)
        return;
    store->removeStation(order, station);
}

void OrderHelper::sendToTerminal(OrderStore *store, const Order &order, const Station &station,
                                 const QList<OrderProductPtr> &products,
                                 const QString &statusName)
{
    // No dispatch is created on this path, so terminalUpdateFinished is not emitted for the call.
    if (StorageHelper::instance()->getSendNotfToTerminal() == QLatin1String("disabled")) {
        qCInfo(lcTerminal, "sendToTerminal skipped: notifications to terminal are disabled");
        return;
    }

    const QString wireStatus = convertStatusToProperFormat(statusName);

    // Everything is read now: later changes must not alter a message already under way.
    TerminalResponse message;
    message.brand = order.brand;
    TerminalData &data = message.payload.data;
    data.id = TerminalData::parseId(order.id);
    data.cid = order.cid;
    for (const OrderProductPtr &product : products) {
        if (product)
            data.products.append(TerminalProduct::fromProduct(*product, wireStatus, station.id));
    }

    // The lambda below can run after this call has returned, so it tests this guard before
    // touching the raw store pointer. A null store leaves the guard null and yields an empty list.
    const QPointer<QObject> storeAlive(store ? store->storeObject() : nullptr);
    auto remainingIps = [store, storeAlive]() -> QStringList {
        if (!storeAlive) {
            DebugLog::instance()->error(lcTerminal,
                    QStringLiteral("Error: the order store is gone; no other terminal is served"));
            return {};
        }
        // Read when the dispatch asks, not when the message is built, so the list reflects the
        // orders held at that moment.
        return getTerminalIps(store->getOrders());
    };

    auto *dispatch = new TerminalDispatch(message, order.senderIp, std::move(remainingIps),
                                          m_terminalPort, m_terminalTimeout, this);
    // Connected before start() so that a finish signalled during start() is not missed.
    connect(dispatch, &TerminalDispatch::finished, this, &OrderHelper::terminalUpdateFinished);
    dispatch->start();
}

QStringList OrderHelper::getUniqueIps(const QList<Order> &orders)
{
    return uniqueIps(orders, false);
}

QStringList OrderHelper::getTerminalIps(const QList<Order> &orders)
{
    return uniqueIps(orders, true);
}

// A sender is marked as seen only when it is added. With orders from A (no lines), B and A (with
// lines), withLinesOnly gives B, A, because the first A does not block the later one; without it
// the result is A, B.
QStringList OrderHelper::uniqueIps(const QList<Order> &orders, bool withLinesOnly)
{
    const auto hasLines = [](const Order &order) {
        return std::any_of(order.stations.cbegin(), order.stations.cend(),
                           [](const Station &station) { return !station.orderProducts.isEmpty(); });
    };
    QStringList ips;
    QSet<QString> seen;
    for (const Order &order : orders) {
        if (!seen.contains(order.senderIp) && (!withLinesOnly || hasLines(order))) {
            seen.insert(order.senderIp);
            ips.append(order.senderIp);
        }
    }
    return ips;
}

// Matching ignores case, so "inProgress" and "INPROGRESS" both give "IN_PROGRESS".
QString OrderHelper::convertStatusToProperFormat(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("new_") || lower == QLatin1String("new"))
        return QStringLiteral("NEW");
    if (lower == QLatin1String("inprogress"))
        return QStringLiteral("IN_PROGRESS");
    if (lower == QLatin1String("ready"))
        return QStringLiteral("READY");
    // No transition sends another status; keep a readable name rather than an empty one.
    return name.toUpper();
}

double OrderHelper::getItemWidth(double windowWidth)
{
    // Once set, the stored width wins whatever windowWidth is passed, so resizing the window does
    // not change the cards.
    if (m_itemWidth)
        return *m_itemWidth;
    // A window that has no size yet must not fix the width for the whole run.
    if (!(windowWidth > 0.0) || !std::isfinite(windowWidth))
        return MinItemWidth;
    m_itemWidth = itemWidthFor(windowWidth);
    return *m_itemWidth;
}

// Widths from about 1313.5 to 1683.5 scale freely: 1500 gives about 405.4. Outside that range the
// limits apply: 1280 would give about 345.9 and is raised to 355, while 1920 would give about
// 518.9 and is cut to 455.
double OrderHelper::itemWidthFor(double windowWidth)
{
    const double width = windowWidth / 3.7;
    if (width > MaxItemWidth)
        return MaxItemWidth;
    if (width < MinItemWidth)
        return MinItemWidth;
    return width;
}

void OrderHelper::setTerminalPort(quint16 port)
{
    m_terminalPort = port;
}

void OrderHelper::setTerminalTimeout(int msecs)
{
    m_terminalTimeout = msecs;
}
