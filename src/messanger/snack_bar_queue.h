#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The message bar's content: one message at a time, each shown for six seconds unless it is
// swiped away first; messages that arrive meanwhile wait their turn.
class SnackBarQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool visible READ isVisible NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    // Grows with every message shown, so the bar slides in again for the next one.
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(int displayMsecs READ displayMsecs WRITE setDisplayMsecs NOTIFY displayMsecsChanged)
public:
    static constexpr int DefaultDisplayMsecs = 6000;

    explicit SnackBarQueue(QObject *parent = nullptr);

    bool isVisible() const { return m_visible; }
    QString title() const { return m_current.title; }
    QString message() const { return m_current.message; }
    int serial() const { return m_serial; }
    int pending() const { return int(m_waiting.size()); }
    int displayMsecs() const { return m_timer.interval(); }
    void setDisplayMsecs(int msecs);
    bool isTimerActive() const { return m_timer.isActive(); }

    Q_INVOKABLE void enqueue(const QString &title, const QString &message);
    // The bar was swiped away (or its time ran out): the next message, if any, follows.
    Q_INVOKABLE void dismiss();
    // Removes the bar and every waiting message at once.
    Q_INVOKABLE void clear();

signals:
    void currentChanged();
    void pendingChanged();
    void displayMsecsChanged();
    // A message has gone from the screen.
    void dismissed(const QString &title, const QString &message);

private:
    struct Entry
    {
        QString title;
        QString message;
    };

    void showNext();

    QList<Entry> m_waiting;
    Entry m_current;
    QTimer m_timer;
    int m_serial = 0;
    bool m_visible = false;
};
