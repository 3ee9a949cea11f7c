#include "order_clearing.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "storage_helper.h"

#include "helper/order_store.h"

#include <algorithm>

namespace {

// A whole number written in decimal digits only, surrounding blanks allowed.
bool readDigits(const QString &text, int *value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return false;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = trimmed.toInt();
    return true;
}

} // namespace

OrderClearing::OrderClearing(OrderStore *store, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_storeAlive(store ? store->storeObject() : nullptr),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setInterval(DefaultInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { run(true); });
}

void OrderClearing::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void OrderClearing::setInterval(std::chrono::milliseconds interval)
{
    m_timer.setInterval(interval);
}

std::chrono::milliseconds OrderClearing::interval() const
{
    return m_timer.intervalAsDuration();
}

void OrderClearing::start()
{
    // The board's tabs and badges are already built from the store: they must be told, or
    // the first board shows the lines this run removes.
    run(true);
    StorageHelper::instance()->setHomeView(QStringLiteral("horizontal"));
    m_timer.start();
}

void OrderClearing::stop()
{
    m_timer.stop();
}

void OrderClearing::run(bool sendUpdate)
{
    clearCache(m_storeAlive ? m_store : nullptr, sendUpdate, m_clock());
    emit cleared();
}

void OrderClearing::clearCache(OrderStore *store, bool sendUpdate, const QDateTime &now)
{
    DebugLog *log = DebugLog::instance();
    StorageHelper *storage = StorageHelper::instance();
    const QString restartText = storage->getCacheRestart();
    const QString daysText = storage->getClearCacheValue();
    log->info(lcBoard, QStringLiteral("clearCache cacheRestart -> ") + restartText
              + QStringLiteral(", days -> ") + daysText);

    // A bad value would otherwise stop every run; the intake server accepts any text here.
    bool restartOk = false;
    const QTime restart = parseRestartTime(restartText, &restartOk);
    if (!restartOk) {
        log->error(lcBoard, QStringLiteral("clearCache: cacheRestart \"") + restartText
                   + QStringLiteral("\" is not a time of day (HH:mm), using 00:00"));
    }
    bool daysOk = false;
    const int days = parseDays(daysText, &daysOk);
    if (!daysOk) {
        log->error(lcBoard, QStringLiteral("clearCache: autoClearCache \"") + daysText
                   + QStringLiteral("\" is not a number of days, using 1"));
    }

    // Speed-of-service records past their age go with the same save.
    if (store)
        store->expireServiceTimes(now.toMSecsSinceEpoch());
    clearBefore(store, sendUpdate, cutoff(now, days, restart));
}

QDateTime OrderClearing::currentCutoff(const QDateTime &now)
{
    StorageHelper *storage = StorageHelper::instance();
    return cutoff(now, parseDays(storage->getClearCacheValue()),
                  parseRestartTime(storage->getCacheRestart()));
}

void OrderClearing::clearBefore(OrderStore *store, bool sendUpdate, const QDateTime &limit)
{
    DebugLog *log = DebugLog::instance();
    const qint64 limitMs = limit.toMSecsSinceEpoch();
    log->info(lcBoard, QStringLiteral("oncekiTarix -> ")
              // A cut-off in a daylight-saving gap counts from the moment it maps to.
              + QDateTime::fromMSecsSinceEpoch(limitMs).toString(
                      QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
              + QStringLiteral(" timestamp -> ") + QString::number(limitMs));

    if (!store)
        return;

    QList<Order> orders = store->getOrders();
    removeClearedLines(orders, limitMs);
    store->replaceOrders(orders);
    store->saveOrders();
    // The views copied the old line lists: they must be rebuilt even when nobody is told yet.
    store->markCacheDirty();
    if (sendUpdate)
        store->update();
}

QTime OrderClearing::parseRestartTime(const QString &text, bool *ok)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    int hour = -1;
    int minute = -1;
    const bool valid = colon >= 0 && readDigits(text.left(colon), &hour)
            && readDigits(text.mid(colon + 1), &minute) && hour <= 23 && minute <= 59;
    if (ok)
        *ok = valid;
    return valid ? QTime(hour, minute) : QTime(0, 0);
}

int OrderClearing::parseDays(const QString &text, bool *ok)
{
    int days = 0;
    const bool valid = readDigits(text, &days);
    if (ok)
        *ok = valid;
    return valid ? days : 1;
}

QDateTime OrderClearing::cutoff(const QDateTime &now, int days, QTime restart)
{
    const QDate date = now.toLocalTime().date().addDays(-days);
    return QDateTime(date, restart, Qt::LocalTime);
}

qsizetype OrderClearing::removeClearedLines(QList<Order> &orders, qint64 cutoffMs)
{
    qsizetype removed = 0;
    for (Order &order : orders) {
        for (Station &station : order.stations) {
            // A cancellation no cook has confirmed stays: confirming it takes its quantities
            // off the open lines, which would otherwise be cooked in full.
            const bool stationConfirmed =
                    station.isAbort && station.status == StationStatus::ready;
            removed += station.orderProducts.removeIf([=](const OrderProductPtr &line) {
                if (!line)
                    return false;
                if (line->isAbort)
                    return stationConfirmed || line->status == ProductStatus::ready;
                return line->status == ProductStatus::ready && line->createdAt < cutoffMs;
            });
        }
    }
    // An order left with nothing to show would stay for good, and keep its terminal on the
    // list of every status update.
    orders.removeIf([](const Order &order) {
        return std::all_of(order.stations.cbegin(), order.stations.cend(),
                           [](const Station &station) { return station.orderProducts.isEmpty(); });
    });
    return removed;
}
