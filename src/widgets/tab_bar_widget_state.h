#pragma once

#include "notifiers/order_notifier.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The tab bar's state: the tab label keys, the badge counts read from the store, and whether
// the window is full screen (true at start: the home page goes full screen when it opens).
class TabBarWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderNotifier *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QStringList labelKeys READ labelKeys CONSTANT)
    // One text per tab: "" for the All tab, the count for the others.
    Q_PROPERTY(QStringList countTexts READ countTexts NOTIFY countsChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setFullScreen NOTIFY isFullScreenChanged)
public:
    static constexpr int TabCount = 5;
    static constexpr int DelayTab = 2;

    explicit TabBarWidgetState(QObject *parent = nullptr);

    OrderNotifier *store() const { return m_store; }
    void setStore(OrderNotifier *store);

    static QStringList labelKeys();
    QStringList countTexts() const;

    // Index 1 to 4: the count of that tab after refreshing stale views; anything else "".
    Q_INVOKABLE QString getOrderCount(int index);
    // The count texts as they stand, without refreshing the views.
    static QString countText(const OrderNotifier *store, int index);

    bool isFullScreen() const { return m_isFullScreen; }
    void setFullScreen(bool fullScreen);
    Q_INVOKABLE void toggleFullScreen() { setFullScreen(!m_isFullScreen); }

signals:
    void storeChanged();
    void countsChanged();
    void isFullScreenChanged();

private:
    // Refreshes stale views, then reads the counts.
    void refresh();
    // A store change reads once the event loop comes round: a burst of orders merged in one
    // pass costs one rebuild of the views, not one per order.
    void scheduleRefresh();
    void readCounts();

    QPointer<OrderNotifier> m_store;
    QStringList m_countTexts;
    bool m_isFullScreen = true;
    bool m_refreshQueued = false;
};
