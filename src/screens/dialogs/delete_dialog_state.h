#pragma once

#include "notifiers/order_notifier.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The clear-now dialog: names the clearing's cut-off (the moment before which finished lines
// go) as it stands when the dialog opens, and on "remove" runs the clearing with that very
// cut-off and the board updated, then asks to be closed.
class DeleteDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *orderNotifier READ orderNotifier WRITE setOrderNotifier NOTIFY orderNotifierChanged)
    Q_PROPERTY(QString clearDate READ clearDate NOTIFY changed)
    // The translated explanation as rich text, the date in semi-bold.
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
public:
    using Clock = std::function<QDateTime()>;

    explicit DeleteDialogState(QObject *parent = nullptr);

    OrderNotifier *orderNotifier() const { return m_orderNotifier; }
    void setOrderNotifier(OrderNotifier *notifier);
    // Local "now" for the date and the clearing; tests pass a fixed one.
    void setClock(Clock clock);

    QString clearDate() const { return m_clearDate; }
    QString explanation() const;

    // Fixes the cut-off from the clearing settings and names it.
    Q_INVOKABLE void open();
    // Clears with the cut-off named at opening and updates the board, then asks to close.
    Q_INVOKABLE void clear();

    // "dd-MM-yyyy HH:mm" on the 24-hour clock: midnight is 00:00.
    static QString formatClearDate(const QDateTime &moment);
    // The text made safe for rich text, each "{date}" replaced by the date in semi-bold.
    Q_INVOKABLE static QString styledExplanation(const QString &text, const QString &date);

signals:
    void changed();
    void orderNotifierChanged();
    void closeRequested();

private:
    QPointer<OrderNotifier> m_orderNotifier;
    Clock m_clock;
    QDateTime m_cutoff;
    QString m_clearDate;
};
