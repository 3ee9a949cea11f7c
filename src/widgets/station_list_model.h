#pragma once

#include "station_timer.h"

#include "models/order.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ProductListModel;

// The station cards of one order card, in the order of the tab's copy of the order, each
// with its product rows (a ProductListModel owned by this model).
class StationListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OrderListModel")
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role {
        StationHashRole = Qt::UserRole + 1,
        NameRole,
        ColorRole,
        CommentRole,
        ShowCommentRole,
        IsAbortRole,
        StatusRole,
        IsLastStationRole,
        ProductsRole,
        ButtonRole,
        TimerSecondsRole,
        TimerDelayRole,
        // The all-day summary keys of the lines still to make, for its highlight.
        SummaryKeysRole,
    };
    Q_ENUM(Role)

    // order: the tab's copy; tick: the cooking clock's tick the timers start at.
    StationListModel(const Order &order, bool isAllTab, const QString &managementType,
                     qint64 tick, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_order.stations.size()); }
    const Order &order() const { return m_order; }
    ProductListModel *products(int row) const;

    // The cooking clock reached the given tick.
    void tick(qint64 tick);
    // The store changed without changing these cards: the timers start again from the
    // records, as a card made again would, and the rows redraw their live values.
    void restart(qint64 tick);

    // The store changed the statuses of these cards but not their shape (the same blocks
    // holding the same line records, as after a tap): the rows are updated where they stand
    // and no card is made again. False, and nothing changed, when the shape or the
    // management type (which decides the buttons) differs.
    bool updateInPlace(const Order &order, const QString &managementType, qint64 tick);

private:
    void startTimers(qint64 tick);

    Order m_order;
    bool m_isAllTab = false;
    QString m_managementType;
    qint64 m_tick = 0;
    QList<StationTimer> m_timers;
    QList<ProductListModel *> m_products;
};
