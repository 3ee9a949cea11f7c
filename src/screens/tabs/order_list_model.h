#pragma once

#include "models/order.h"
#include "notifiers/order_notifier.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class StationListModel;

// The order cards of one tab: the tab's view of the order store, one row per order. A store
// change updates the rows in place: orders that came or went are inserted or removed, an
// order whose header changed redraws its header, and only an order whose stations or
// products changed gets new station cards. Everything else keeps its cards; their timers
// restart from the records, and the cooking clock redraws the times every second.
class OrderListModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool isAllTab READ isAllTab NOTIFY tabChanged)
    // An inactive model (its tab is not shown) catches up when it becomes active again.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Tab { All, Cooking, Delay, Abort, Ready };
    Q_ENUM(Tab)

    enum Role {
        OrderIdRole = Qt::UserRole + 1,
        GuestCountRole,
        OrderNumberRole,
        ShowOrderNumberRole,
        DailyIdRole,
        ShowDailyIdRole,
        WaiterTableRole,
        SaleTypeRole,
        StationsRole,
        StationCountRole,
        // The order's oldest line still to make in the store, on any tab (ms since the epoch;
        // 0: none), for its age: the same on every tab.
        WaitingSinceRole,
        // The table alone, for the slim header over a station column that wrapped.
        TableNameRole,
    };
    Q_ENUM(Role)

    explicit OrderListModel(QObject *parent = nullptr);
    ~OrderListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override;
    void componentComplete() override;

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    bool isAllTab() const { return m_tab == Tab::All; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    int count() const { return int(m_entries.size()); }

    // The tab's view, fresh: updateCacheIfNeeded() first.
    static const QList<Order> &view(OrderNotifier *store, Tab tab);

    // Brings the rows up to the store now (a store change schedules this for the event loop,
    // so several changes in one pass cost one update).
    Q_INVOKABLE void refresh();

    // The station cards of a row, made on first use.
    StationListModel *stations(int row) const;
    // A row's identity, kept while the order stays in the view (empty outside the rows),
    // and the row that has it now (-1 when the order left the view).
    QString rowKey(int row) const;
    int rowOfKey(const QString &key) const;
    const Order *orderAt(int row) const;
    // Station card sets made since this model was created (each build of an order's cards).
    int stationModelsMade() const { return m_stationModelsMade; }

signals:
    void storeChanged();
    void tabChanged();
    void activeChanged();
    void countChanged();

private:
    struct Entry
    {
        QString key;
        Order order;
        size_t headerSignature = 0;
        size_t bodySignature = 0;
        qint64 waitingSince = 0;
        bool hasCookingProduct = false;
        // Owned; made when a card first asks for it, hence mutable.
        mutable StationListModel *stations = nullptr;
    };

    void scheduleRefresh();
    void onTick();
    // Every station card made so far starts its timer again from the records.
    void onRestart();
    QList<Entry> buildEntries(const QList<Order> &view) const;
    // Per receipt (id and cid), the oldest line still to make among the store's own orders.
    QHash<QString, qint64> waitingSinceByReceipt() const;
    void resetTo(QList<Entry> entries);
    void updateInPlace(int row, Entry &&fresh);
    void dropStations(Entry &entry);
    qint64 currentTick() const;
    // The store's revision of this tab's view.
    quint64 viewRevision() const;

    QPointer<OrderNotifier> m_store;
    Tab m_tab = Tab::All;
    bool m_active = true;
    bool m_complete = true;
    bool m_refreshQueued = false;
    bool m_staleWhileInactive = false;
    QString m_managementType;
    QList<Entry> m_entries;
    // The view revision and management type the rows were last brought up to (none yet).
    std::optional<quint64> m_shownRevision;
    mutable int m_stationModelsMade = 0;
};
