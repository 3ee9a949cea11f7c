#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Keeps the display awake with org.freedesktop.ScreenSaver.Inhibit on the session bus.
// Never waits: the call is asynchronous, and where there is no bus or no screensaver
// service it is silently skipped. The inhibition ends with the process (or release()).
class ScreenKeeper : public QObject
{
    Q_OBJECT
public:
    explicit ScreenKeeper(QObject *parent = nullptr);
    ~ScreenKeeper() override;

    // The bus defaults to the session bus; tests pass a private one.
    void inhibit(const QString &applicationName, const QString &reason,
                 const QDBusConnection &bus = QDBusConnection::sessionBus());
    void release();
    bool isInhibited() const { return m_cookie != 0; }
    uint cookie() const { return m_cookie; }

    static QString serviceName() { return QStringLiteral("org.freedesktop.ScreenSaver"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/ScreenSaver"); }

signals:
    // ok is false when the request was skipped or refused.
    void inhibitFinished(bool ok);

private:
    QDBusConnection m_bus;
    uint m_cookie = 0;
};
