#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

class ScreenAwakeBackend;

// Keeps the display awake with org.freedesktop.ScreenSaver.Inhibit on the session bus.
// Never waits: the call is asynchronous. Where there is no bus or no screensaver service
// (a kiosk with no desktop), the fallback backend, when one is set, keeps the screen awake
// instead (XScreenAwake on X). The inhibition ends with the process or release(), which
// also gives back what the fallback changed.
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

    // Used only when the desktop's service is missing; set before inhibit().
    void setFallback(std::unique_ptr<ScreenAwakeBackend> fallback);
    bool isFallbackActive() const { return m_fallbackActive; }
    uint cookie() const { return m_cookie; }

    static QString serviceName() { return QStringLiteral("org.freedesktop.ScreenSaver"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/ScreenSaver"); }

signals:
    // ok is false when the request was skipped or refused.
    void inhibitFinished(bool ok);

private:
    void useFallback();

    QDBusConnection m_bus;
    uint m_cookie = 0;
    std::unique_ptr<ScreenAwakeBackend> m_fallback;
    bool m_fallbackActive = false;
};
