#pragma once

#include "notifiers/scrollbar_position_notifier.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// A tab's report of its scroll position to the board's position bar. Each scroll change
// costs a division; the shared position is told only when the card position changes and
// stays within the list. With a delay (the Ready tab: 500 ms) the position is told that long
// after the change, and scroll changes meanwhile are ignored.
class ScrollPositionTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ScrollbarPositionNotifier *notifier READ notifier WRITE setNotifier NOTIFY notifierChanged)
    Q_PROPERTY(double itemWidth READ itemWidth WRITE setItemWidth NOTIFY itemWidthChanged)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(int lastIndex READ lastIndex NOTIFY lastIndexChanged)
public:
    explicit ScrollPositionTracker(QObject *parent = nullptr);

    ScrollbarPositionNotifier *notifier() const { return m_notifier; }
    void setNotifier(ScrollbarPositionNotifier *notifier);
    double itemWidth() const { return m_itemWidth; }
    void setItemWidth(double width);
    int delay() const { return m_delay; }
    void setDelay(int msecs);
    int lastIndex() const { return m_lastIndex; }
    bool isPending() const { return m_timer.isActive(); }

    // The card position of a scrolled distance: distance / item width, rounded up; never
    // negative.
    static int positionFor(double distance, double itemWidth);

    // distance: scrolled from the start of the list; orderCount: orders in the tab's view.
    Q_INVOKABLE void scrolled(double distance, int orderCount);

signals:
    void notifierChanged();
    void itemWidthChanged();
    void delayChanged();
    void lastIndexChanged();

private:
    void report();

    QPointer<ScrollbarPositionNotifier> m_notifier;
    double m_itemWidth = 355.0;
    int m_delay = 0;
    int m_lastIndex = 0;
    QTimer m_timer;
};
