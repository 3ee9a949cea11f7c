#pragma once

#include <QObject>

// Whether the board's scroll track is expanded, remembered under "isTrackExpanded".
class TrackHeightNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
public:
    explicit TrackHeightNotifier(QObject *parent = nullptr);

    bool isExpanded() const { return m_isExpanded; }
    Q_INVOKABLE void change();

signals:
    void isExpandedChanged();

private:
    bool m_isExpanded = false;
};
