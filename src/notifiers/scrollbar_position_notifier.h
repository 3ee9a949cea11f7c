#pragma once

#include <QObject>

// The board's scroll position display, shared by the five tabs. Starts at 4: 3.7 order
// cards fit across the screen, rounded up.
class ScrollbarPositionNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int positionIndex READ positionIndex NOTIFY positionIndexChanged)
public:
    static constexpr int InitialPosition = 4;

    explicit ScrollbarPositionNotifier(QObject *parent = nullptr);

    int positionIndex() const { return m_positionIndex; }
    // 0 counts as 1; notifies only when the position changes.
    Q_INVOKABLE void setIndex(int index);

signals:
    void positionIndexChanged();

private:
    int m_positionIndex = InitialPosition;
};
