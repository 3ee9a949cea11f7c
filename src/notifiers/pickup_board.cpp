/*
 * Sorts the store's orders into numbers being prepared and numbers ready to collect, and publishes
 * both lists as one JSON document. A store or settings change starts the coalescing timer, which
 * leads to rebuild(); the expiry timer calls the same function when the next ready number is due
 * to go. Each rebuild derives both lists afresh from the store and carries over just the moment
 * each order turned ready. These moments are on the monotonic clock, so wall-clock finishes read
 * from the order box are converted before they join them.
 */
#include "pickup_board.h"

#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "net/pickup_snapshot.h"
#include "notifiers/order_notifier.h"
#include "storage/order_box.h"
#include "storage/settings_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// The literal text "null" counts as missing, so an order number "null" with daily number "12"
// shows 12.
bool isShown(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("null");
}

// A cancelled block takes all its lines out, whatever their own status.
bool isCancelled(const Station &station, const OrderProduct &line)
{
    return station.isAbort || line.isAbort || line.status == ProductStatus::removed;
}

} // namespace

PickupBoard::PickupBoard(OrderNotifier *store, std::shared_ptr<PickupSnapshot> snapshot,
                         std::shared_ptr<MonotonicClock> clock,
                         std::function<qint64()> wallClock, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_snapshot(std::move(snapshot)),
      m_clock(std::move(clock)),
      m_wallClock(wallClock ? std::move(wallClock)
                            : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(DefaultCoalesceMsecs);
    connect(&m_coalesce, &QTimer::timeout, this, &PickupBoard::rebuild);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &PickupBoard::rebuild);
    if (m_store)
        connect(m_store, &OrderNotifier::changed, this, &PickupBoard::scheduleRebuild);
    // The kit language and the minutes live there.
    connect(StorageHelper::instance()->settings(), &SettingsStore::valuesChanged, this,
            &PickupBoard::scheduleRebuild);
    // Publishes a first document at once, before any change signal arrives.
    rebuild();
}

PickupBoard::~PickupBoard() = default;

QString PickupBoard::displayNumber(const Order &order)
{
    if (isShown(order.orderNumber))
        return order.orderNumber;
    if (isShown(order.dailyId))
        return order.dailyId;
    return order.id;
}

// The first open line that is not ready settles the answer. One ready line beside a cancelled one
// gives Ready, while cancelled lines alone give None.
PickupBoard::Stage PickupBoard::stageOf(const Order &order)
{
    bool anyLine = false;
    for (const Station &station : order.stations) {
        for (const OrderProductPtr &line : station.orderProducts) {
            if (!line || isCancelled(station, *line))
                continue;
            if (line->status != ProductStatus::ready)
                return Stage::Preparing;
            anyLine = true;
        }
    }
    return anyLine ? Stage::Ready : Stage::None;
}

// Zero or less falls back to the stored setting.
int PickupBoard::readyMinutes() const
{
    return m_readyMinutes > 0 ? m_readyMinutes : StorageHelper::instance()->getPickupReadyMinutes();
}

void PickupBoard::scheduleRebuild()
{
    // A running wait is not restarted, so a steady stream of changes cannot put off the rebuild:
    // with 200 ms, changes at 0 and 150 are both served at 200.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void PickupBoard::rebuild()
{
    // This rebuild covers whatever change a pending wait was for.
    m_coalesce.stop();
    const qint64 now = m_clock->elapsedMs();
    const qint64 keepMsecs = qint64(readyMinutes()) * 60 * 1000;
    QStringList preparing;
    QList<std::pair<qint64, QString>> ready; // since, number
    QHash<QString, qint64> readySince;
    QSet<QString> seen;
    qint64 nextExpiry = std::numeric_limits<qint64>::max();
    // The store pointer clears itself when the store is destroyed; both lists then come out empty.
    const QList<Order> orders = m_store ? m_store->getOrders() : QList<Order>();
    // Runs once, and before the main loop, which would otherwise give these orders the current
    // moment as their start.
    if (!m_sawOrders && !orders.isEmpty()) {
        m_sawOrders = true;
        QStringList readyCids;
        for (const Order &order : orders) {
            if (stageOf(order) == Stage::Ready && !m_readySince.contains(order.cid))
                readyCids.append(order.cid);
        }
        if (!readyCids.isEmpty())
            m_readySince.insert(recordedReadySince(readyCids, now));
    }
    for (const Order &order : orders) {
        // One entry per receipt, as the store merges by it.
        if (seen.contains(order.cid))
            continue;
        seen.insert(order.cid);
        const Stage stage = stageOf(order);
        if (stage == Stage::Preparing) {
            preparing.append(displayNumber(order));
        } else if (stage == Stage::Ready) {
            // Back to preparing (lines added) and ready again starts the minutes afresh.
            const qint64 since = m_readySince.value(order.cid, now);
            // Kept even after the number has left the list; without it the next rebuild would take
            // the order as newly ready and show it again.
            readySince.insert(order.cid, since);
            // With 5 minutes, an order ready at 1000 leaves at 301000 and is already gone at that
            // exact millisecond.
            const qint64 leaves = since + keepMsecs;
            if (now < leaves) {
                ready.append({ since, displayNumber(order) });
                nextExpiry = qMin(nextExpiry, leaves);
            }
        }
    }
    // Orders the store no longer holds are forgotten with this.
    m_readySince = std::move(readySince);
    // The timer takes an int, so a longer wait is cut short; the early rebuild merely arms it
    // again.
    constexpr qint64 LongestWait = std::numeric_limits<int>::max();
    if (nextExpiry != std::numeric_limits<qint64>::max())
        m_expiry.start(int(qBound(qint64(1), nextExpiry - now, LongestWait)));
    else
        m_expiry.stop();
    // Preparing numbers stay in store order. The ready sort is stable, so orders with the same
    // moment keep store order too.
    m_preparing = preparing;
    // Longest ready first, so the page can put the newest where a guest looks first.
    std::stable_sort(ready.begin(), ready.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    m_ready.clear();
    for (const auto &entry : std::as_const(ready))
        m_ready.append(entry.second);
    // The snapshot is replaced before the signal, so listeners find it in step with the lists.
    if (m_snapshot)
        m_snapshot->setJson(document());
    emit rebuilt();
}

QHash<QString, qint64> PickupBoard::recordedReadySince(const QStringList &receiptCids,
                                                       qint64 now) const
{
    // Receipts absent from the result, including all of them when the box cannot be read, fall
    // back to the current moment in rebuild().
    QHash<QString, qint64> since;
    OrderBox *box = StorageHelper::instance()->orderBox();
    if (!box || !box->isOpen())
        return since;
    // Without a record (a box from before them) the minutes start now.
    const std::optional<QHash<QString, qint64>> finishes = box->readLastFinishes(receiptCids);
    if (!finishes)
        return since;
    // Only the age is carried between clocks: a finish 120000 ms ago with now at 50000 gives
    // -70000. A negative moment is fine, as it is just compared and added to.
    const qint64 wallNow = m_wallClock();
    for (auto it = finishes->cbegin(); it != finishes->cend(); ++it) {
        // A finish ahead of the wall clock (set back meanwhile) counts as now.
        since.insert(it.key(), now - std::max<qint64>(0, wallNow - it.value()));
    }
    return since;
}

// Reads the finished lists, so rebuild() fills them first.
QByteArray PickupBoard::document() const
{
    const QString language = StorageHelper::instance()->getKitLanguage();
    Helper *helper = Helper::instance();
    QJsonObject object;
    object.insert(QStringLiteral("language"), language);
    object.insert(QStringLiteral("pageTitle"),
                  helper->getTranslatedText(QStringLiteral("pickup_page_title"), language));
    object.insert(QStringLiteral("preparingTitle"),
                  helper->getTranslatedText(QStringLiteral("pickup_preparing"), language));
    object.insert(QStringLiteral("readyTitle"),
                  helper->getTranslatedText(QStringLiteral("pickup_ready"), language));
    // "%1" stands for the count of numbers a full list cannot show.
    object.insert(QStringLiteral("moreText"),
                  helper->getTranslatedText(QStringLiteral("pickup_more"), language));
    object.insert(QStringLiteral("preparing"), QJsonArray::fromStringList(m_preparing));
    object.insert(QStringLiteral("ready"), QJsonArray::fromStringList(m_ready));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
