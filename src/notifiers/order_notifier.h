#pragma once

#include "helper/order_store.h"
#include "models/order.h"
#include "models/order_product.h"
#include "models/order_status.h"
#include "models/station.h"
#include "notifiers/monotonic_clock.h"
#include "notifiers/service_time_tracker.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CookingClock;
struct StoredOrder;

// The order store: the one list of orders the kitchen holds, the five tab views built from it
// and the cooking clock that runs every product in progress. Every change notifies through
// changed(); readers call updateCacheIfNeeded() and then read a view or a count.
class OrderBox;
struct JournalEntry;

class OrderNotifier : public QObject, public OrderStore
{
    Q_OBJECT
    Q_PROPERTY(int cookingCount READ cookingCount NOTIFY countsChanged)
    Q_PROPERTY(int delayedCount READ delayedCount NOTIFY countsChanged)
    Q_PROPERTY(int abortCount READ abortCount NOTIFY countsChanged)
    Q_PROPERTY(int readyCount READ readyCount NOTIFY countsChanged)
    Q_PROPERTY(bool isDebugMode READ isDebugMode NOTIFY changed)
    // A lasting notice that orders or settings are not being kept; empty when all is well.
    Q_PROPERTY(QString storageWarning READ storageWarning NOTIFY storageWarningChanged)
public:
    explicit OrderNotifier(QObject *parent = nullptr);
    // The cooking clock reads the given time source (tests pass a hand-driven one).
    explicit OrderNotifier(std::shared_ptr<MonotonicClock> clock, QObject *parent = nullptr);
    ~OrderNotifier() override;

    // ---- The order list and incoming orders ----
    const QList<Order> &getOrders() const override { return m_orders; }
    QList<Station> notificationStations() const { return m_notificationStations; }

    // Merges an incoming order, notifies, and starts saving; returns the save's ticket.
    quint64 acceptOrderr(const Order &order);
    // acceptOrderr without the save (the caller saves). Its new blocks were received at
    // receivedMs (a journal entry's arrival), else now.
    void mergeOrder(const Order &order, std::optional<qint64> receivedMs = std::nullopt);
    // The stored rows with the accepted orders they do not reflect yet merged in, as the next
    // start restores and merges them (countdowns advanced to now, station colours and the
    // position setting from StorageHelper). For the order export, which reads a box without
    // running a store of its own.
    static QJsonArray withJournal(const QList<StoredOrder> &stored,
                                  const QList<JournalEntry> &journal);
    // The stored order of the same cid, already merged with the incoming stations and id,
    // or the not-found order.
    Order checkIfExist(const Order &order);
    void addOrder(const Order &order);
    void reorder();
    std::optional<Order> updateTableName(const QString &receiptCid, const QString &tableName);
    void updateList(const QList<Order> &orders);
    // Replaces the list without notifying (the clearing notifies only when asked to); the
    // views are marked stale all the same.
    void replaceOrders(const QList<Order> &orders) override;
    Q_INVOKABLE void update() override; // notifies only
    Q_INVOKABLE void clearNotificationStations();

    // ---- Status updates and station removal ----
    // Every line with the hash in every block of the station's hash and kind; back to new
    // gives the full planned time and clears the delay.
    void setProductStatus(const Order &order, const Station &station,
                          const OrderProductPtr &product, ProductStatus status) override;
    // Moves every block of the order with the station's hash and kind (the copies a repeated
    // message made move together); posts the lines it alters, each once, before changing them.
    void setStationStatus(const Order &order, const Station &station, ProductStatus productStatus,
                          StationStatus stationStatus) override;
    void startBlocksAllInProgress(const Order &order, const Station &station) override;
    void setProductIsDelay(const Order &order, const Station &station,
                           const OrderProductPtr &product);
    void setProductTime(const Order &order, const Station &station,
                        const OrderProductPtr &product, qint64 seconds);
    // Acknowledges a cancellation: takes the cancelled quantities off the open lines (newest
    // block first), drops the lines that reach 0 and a block only once it has none left; the
    // cancellation turns ready. A cancellation confirmed already changes nothing.
    void removeStation(const Order &order, const Station &station) override;
    QList<Station> getOpenStations(const Order &order) const;
    Order getSameOrder(const QString &cid) const;

    // ---- Tab views and counts ----
    Q_INVOKABLE void markCacheDirty() override;
    Q_INVOKABLE void updateCacheIfNeeded();
    bool isCacheDirty() const { return m_isCacheDirty; }

    QList<Order> generateAllOrders() const;
    QList<Order> generateCookingOrders() const;
    QList<Order> generateDelayOrders() const;
    QList<Order> generateAbortOrders() const;
    QList<Order> generateReadyOrders() const;
    static qsizetype countProducts(const QList<Order> &view);

    const QList<Order> &allOrders() const { return m_allOrders; }
    const QList<Order> &cookingOrders() const { return m_cookingOrders; }
    const QList<Order> &delayOrders() const { return m_delayOrders; }
    const QList<Order> &abortOrders() const { return m_abortOrders; }
    const QList<Order> &readyOrders() const { return m_readyOrders; }
    // Moves with every rebuild of the five views; the Delay view's own moves too when a
    // product turning overdue is taken into it alone.
    quint64 viewsRevision() const { return m_viewsRevision; }
    quint64 delayViewRevision() const { return m_viewsRevision + m_delayRevision; }
    int cookingCount() const { return m_cookingCount; }
    int delayedCount() const { return m_delayedCount; }
    int abortCount() const { return m_abortCount; }
    int readyCount() const { return m_readyCount; }

    // A cook's status change, delay mark or confirmed cancellation is written this long after
    // it (changes in a burst share the write), so a power cut does not undo the kitchen's work.
    static constexpr int StatusSaveDelayMsecs = 100;
    bool isStatusSavePending() const { return m_statusSave.isActive(); }

    // ---- Maintenance and test tools ----
    // Starts writing the orders changed since the last save (and deleting removed ones);
    // returns the ticket of that write. Unchanged orders are not serialised again.
    quint64 saveOrders() override;
    QObject *storeObject() override { return this; }
    // The next save reflects every journal entry up to seq (the caller merged them).
    void setJournalSeq(quint64 seq);
    // The newest journal entry merged into the list, saved or not.
    quint64 journalSeq() const { return m_mergedJournalSeq; }
    // Replaces the list with the stored rows, without marking them for saving. Each product
    // in progress advances by the whole seconds since its row was written, through the
    // cooking clock's own step (nothing when the wall clock went back).
    void restoreStored(const QList<StoredOrder> &rows);
    // Start-up: restores the stored list, then merges every journal entry left in the box in
    // arrival order and saves them. False when the stored list could not be read.
    bool loadStoredOrders();
    // Milliseconds since the epoch; tests pass their own.
    void setWallClock(std::function<qint64()> clock);
    // Speed-of-service records are kept this long after their block was received.
    static constexpr qint64 ServiceTimesKeptMs = qint64(90) * 24 * 60 * 60 * 1000;
    // The next save removes the records older than ServiceTimesKeptMs before nowMs.
    void expireServiceTimes(qint64 nowMs) override;
    // In the kit's language.
    QString storageWarning() const;
    // In languageCode; revision is Helper's translation revision, passed so that a binding
    // words it again when downloaded texts arrive.
    Q_INVOKABLE QString storageWarningIn(const QString &languageCode, int revision = 0) const;
    // Why the journal of incoming orders cannot be written (empty once it can again): the
    // POS terminals get the error reply meanwhile, and the board says so.
    void setJournalWriteError(const QString &error);
    // The box file was deleted or replaced under the display (what: its path and when) and a
    // new one opened at the path: the next save writes every order there, and the board says
    // so until the next start.
    void writeAllToNewBox(const QString &what);
    // Where the unreadable box was kept at start; empty when it read well.
    QString keptAsidePath() const { return m_keptAsidePath; }
    Q_INVOKABLE void deleteAllOrders();
    bool isDebugMode() const { return m_isDebugMode; }
    Q_INVOKABLE void updateDebugMoide();
    // Appends 200 copies of the built-in test order, all sharing its one line record.
    Q_INVOKABLE void duplicateLastOrder();
    static Order testOrder();

    CookingClock *cookingClock() const { return m_cookingClock; }

signals:
    void changed();
    void countsChanged();
    void storageWarningChanged();

private:
    // Merges the journal's entries in arrival order, each line received when its entry was,
    // each station coloured as the live intake colours it.
    void mergeJournal(const QList<JournalEntry> &journal);
    // Follows the box's write results for the storage warning (the box is replaced when an
    // unreadable one is set aside).
    void watchBox(OrderBox *box);
    // Position of the first order with the cid after merging the incoming order into it, or -1.
    qsizetype mergeIntoExisting(const Order &order);
    void notify();
    // Position in stored of the cancellation block a confirmation is for (the card's lines, else
    // its hash), or -1.
    static qsizetype confirmedCancellation(const Order &stored, const Station &station);
    // updateList for an edit made in place: views stale, observers notified.
    void listChanged();
    // The cooking clock turned lines of the orders at these positions overdue: the Delay view
    // and its count take them in, and observers are notified.
    void takeIntoDelayView(const QList<qsizetype> &positions);
    // Hands the blocks of the orders at these positions to the speed-of-service tracker.
    void observeBlocks(const QList<qsizetype> &positions);

    // Row bookkeeping of the box, one entry per order in m_orders.
    struct RowMark
    {
        qint64 key = 0;
        qint64 place = 0;
    };
    // Returns the position it took.
    qsizetype insertOrder(const Order &order, qint64 key);
    qint64 newKey() { return m_nextKey++; }
    void markDirty(qsizetype position);
    // Returns the positions of the orders marked.
    QList<qsizetype> markOrdersHolding(const QList<OrderProductPtr> &lines);
    // Every row goes: the next save writes the list as it is.
    void markAllReplaced();
    // Once the store holds what the box holds (read or written whole): a status change saves.
    void scheduleStatusSave();

    QList<Order> m_orders;
    QList<Station> m_notificationStations;
    QList<Order> m_allOrders;
    QList<Order> m_delayOrders;
    QList<Order> m_cookingOrders;
    QList<Order> m_abortOrders;
    QList<Order> m_readyOrders;
    bool m_isCacheDirty = true;
    // Bumped by every stale mark: a pending one-second wait clears the flag only when no
    // mark came after the rebuild that started it.
    quint64 m_staleGeneration = 0;
    // The stale mark the views were last built from (none yet).
    std::optional<quint64> m_builtGeneration;
    quint64 m_viewsRevision = 0;
    quint64 m_delayRevision = 0;
    // The place in m_orders of each order of m_delayOrders.
    QList<qsizetype> m_delayPositions;
    int m_cookingCount = 0;
    int m_delayedCount = 0;
    int m_abortCount = 0;
    int m_readyCount = 0;
    bool m_isDebugMode = false;
    quint64 m_journalSeq = 0; // reflected by the next save; 0 once saved
    // The journal could not be read at the start; the entries up to this seq were never
    // merged and are kept (set at the first entry merged live).
    bool m_journalUnread = false;
    std::optional<quint64> m_journalKeptThrough;
    quint64 m_mergedJournalSeq = 0;

    bool m_ordersUnreadable = false;
    QString m_boxReplaced; // the box file that went away under the display, and when
    qsizetype m_unreadableRows = 0; // stored rows that did not read at start, kept aside
    // Why the last write of the order box failed; empty once a write lands.
    QString m_boxWriteError;
    QString m_journalWriteError;
    QPointer<OrderBox> m_watchedBox;
    QString m_keptAsidePath;
    QList<RowMark> m_rows;
    QSet<qint64> m_dirty;
    QSet<qint64> m_removed;
    bool m_replaceAll = false;
    // False until the store has read the box or written a whole list: its first save then
    // writes the whole list, as its rows are all the box should hold.
    bool m_synced = false;
    qint64 m_nextKey = 0;
    std::function<qint64()> m_wallClock;
    ServiceTimeTracker m_serviceTimes;
    std::optional<qint64> m_serviceTimesBeforeMs;

    std::optional<Order> m_testOrder; // source of the load-test copies; one shared line record
    CookingClock *m_cookingClock = nullptr;
    QTimer m_statusSave;
};
