#pragma once

#include <QObject>
#include <QString>

// The board layout: horizontal while "isHorizontalView" holds "horizontal" (its default).
class HomeViewNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isHorizontal READ isHorizontal NOTIFY isHorizontalChanged)
public:
    explicit HomeViewNotifier(QObject *parent = nullptr);

    bool isHorizontal() const { return m_isHorizontal; }
    // view is a ScrollType member name: "horizontal" or "vertical".
    Q_INVOKABLE void change(const QString &view);

signals:
    void isHorizontalChanged();

private:
    bool m_isHorizontal = true;
};
