#pragma once

#include "models/order.h"
#include "notifiers/order_notifier.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The all-day summary: every product still to make (new or in progress, not a cancellation)
// across all the store's orders, one row per product name and modifiers, largest count first
// (then by name), with the split between new and in progress. While active it follows the
// store: rows whose counts changed are updated, moved, inserted or removed in place, so an
// open panel keeps its scroll position. A highlighted row names the product whose cards the
// board marks, until it is tapped again or no longer to make.
class AllDaySummaryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    // Only an open panel follows the store; it catches up when it opens.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString highlightedKey READ highlightedKey NOTIFY highlightedKeyChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        NameRole,
        ModifiersRole,
        CountRole,
        NewCountRole,
        InProgressCountRole,
        HighlightedRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        QString key;
        QString name;
        QString modifiers;
        qint64 newCount = 0;
        qint64 inProgressCount = 0;
        qint64 count() const { return sum(newCount, inProgressCount); }
        friend bool operator==(const Row &, const Row &) = default;
    };

    // Counts added up to at most the largest integer a POS may send, which QML's numbers
    // hold exactly: a board of huge counts reads that much, never a wrapped negative.
    static qint64 sum(qint64 a, qint64 b);

    explicit AllDaySummaryModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    int count() const { return int(m_rows.size()); }
    QString highlightedKey() const { return m_highlightedKey; }
    const QList<Row> &rows() const { return m_rows; }

    // Highlights the row's product, or lets it go when it already is.
    Q_INVOKABLE void toggleHighlight(const QString &key);
    Q_INVOKABLE void clearHighlight();
    // Brings the rows up to the store now (store changes schedule this for the event loop).
    Q_INVOKABLE void refresh();

    // The rows for these orders. A line record shared by several blocks counts once.
    static QList<Row> summarize(const QList<Order> &orders);
    // What makes two lines the same product here: the name and the modifiers as shown.
    static QString productKey(const OrderProduct &line);
    // The modifiers as one line: "Sauce: garlic, chili; Side: fries".
    static QString modifierText(const OrderProduct &line);
    // A line still to make: new or in progress, and not a cancellation.
    static bool isToMake(const Station &station, const OrderProduct &line);

signals:
    void storeChanged();
    void activeChanged();
    void countChanged();
    void highlightedKeyChanged();

private:
    void scheduleRefresh();
    void apply(QList<Row> fresh);

    QPointer<OrderNotifier> m_store;
    QList<Row> m_rows;
    QString m_highlightedKey;
    bool m_active = true;
    bool m_refreshQueued = false;
};
