#pragma once

#include "models/order.h"
#include "monotonic_clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class OrderNotifier;

// The last status changes made on this display, newest last, for the recall key and button.
// Each holds its order's stations and lines as they stood just before the change, and which
// of them the change touched, so a recall puts back exactly those: statuses, cooking times,
// delay marks, cancelled quantities and a confirmed cancellation's card. Whatever else
// happened to the order since (a block the POS added, another line's countdown) stays as it
// is. Only the last MaxChanges changes are kept, and a change older than MaxAgeMs can no
// longer be recalled. The history lives in memory: a restart forgets it.
class RecallHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
public:
    static constexpr int MaxChanges = 10;
    static constexpr qint64 MaxAgeMs = 5 * 60 * 1000;

    // The order as it stood: its stations (sharing the store's line records) and each line's
    // values, which the records themselves will lose.
    struct Snapshot
    {
        struct LineValues
        {
            OrderProductPtr line;
            ProductStatus status = ProductStatus::new_;
            qint64 cookingTime = 0;
            bool isDelay = false;
            qint64 count = 0;
        };
        Order order;
        QList<LineValues> lines;
        bool isValid() const { return !order.cid.isEmpty() || !order.id.isEmpty(); }
    };

    explicit RecallHistory(QObject *parent = nullptr);

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    // Tests move time by hand.
    void setClock(std::shared_ptr<MonotonicClock> clock) { m_clock = std::move(clock); }

    // The store's order that holds any of the lines, as it stands now (invalid when none).
    Snapshot take(const QList<OrderProductPtr> &lines) const;
    // Keeps the snapshot when a line of its order changed since it was taken (a block's own
    // status alone is not kept). A silent change (a
    // confirmed cancellation) posted nothing to the terminals, so its recall posts nothing.
    void record(const Snapshot &before, bool silent = false);

    // Undoes the newest change that may still be recalled: the order's stations and lines go
    // back, the store saves, and the terminals hear of every line whose status went back.
    // Returns the text for the message bar, in the kit's language.
    Q_INVOKABLE QString recall();
    // The order id and station hash of the card the last recall put back; empty when it put
    // back nothing. The board selects that card, so the next key acts where the cook looks.
    Q_INVOKABLE QString recalledOrder() const { return m_recalledOrder; }
    Q_INVOKABLE QString recalledStation() const { return m_recalledStation; }

signals:
    void storeChanged();

private:
    struct Entry
    {
        qint64 atMs = 0;
        Snapshot before;
        bool silent = false;
        // What the change altered: lines by record, stations by their place in the snapshot.
        QList<OrderProductPtr> lines;
        QList<qsizetype> stations;
    };

    static Snapshot snapshotOf(const Order &order);
    static bool differs(const Snapshot &before, const Order &now);
    // The lines and stations of the snapshot that the order no longer has as they were.
    static void findTouched(Entry &entry, const Order &now);
    // The station of `stations` that is the snapshot's station (shares a line record with
    // it, or has its hash and no line either when it has none); -1 when it is gone.
    static qsizetype matching(const QList<Station> &stations, const Station &station);
    static QString translated(const QString &key);

    QPointer<OrderNotifier> m_store;
    std::shared_ptr<MonotonicClock> m_clock;
    QList<Entry> m_entries;
    QString m_recalledOrder;
    QString m_recalledStation;
};
