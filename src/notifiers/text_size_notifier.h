#pragma once

#include <QObject>
#include <QString>

// The text-size setting ("-2", "0", "2", "4": points added to every base size), changed by
// the settings screen (which stores it itself).
class TextSizeNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString textSize READ textSize NOTIFY textSizeChanged)
public:
    explicit TextSizeNotifier(QObject *parent = nullptr);

    QString textSize() const { return m_textSize; }
    Q_INVOKABLE void change(const QString &value);

signals:
    void textSizeChanged();

private:
    QString m_textSize;
};
