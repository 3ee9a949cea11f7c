/*
 * Asks the session bus to inhibit the screen saver and keeps the returned cookie, which release()
 * later sends back to end the inhibition. A missing bus or an error reply leads to the fallback
 * backend instead. The cookie and the fallback flag record what has to be undone.
 */
#include "platform/screen_keeper.h"

#include "platform/screen_awake_backend.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

// QDBusConnection has no default constructor, so a name that no connection was registered under
// gives a disconnected placeholder until inhibit() stores a real bus.
ScreenKeeper::ScreenKeeper(QObject *parent)
    : QObject(parent), m_bus(QStringLiteral("kds-no-bus"))
{
}

ScreenKeeper::~ScreenKeeper()
{
    release();
}

void ScreenKeeper::setFallback(std::unique_ptr<ScreenAwakeBackend> fallback)
{
    if (m_fallbackActive && m_fallback)
        m_fallback->giveBack();
    m_fallbackActive = false;
    m_fallback = std::move(fallback);
}

void ScreenKeeper::useFallback()
{
    if (m_fallback && !m_fallbackActive)
        m_fallbackActive = m_fallback->keepAwake();
}

void ScreenKeeper::inhibit(const QString &applicationName, const QString &reason,
                           const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        useFallback();
        // Without a bus the signal fires before inhibit() returns, so connect to it beforehand;
        // false is sent even when the fallback took over.
        emit inhibitFinished(false);
        return;
    }
    m_bus = bus;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), serviceName(),
                                                       QStringLiteral("Inhibit"));
    call << applicationName << reason;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        const bool ok = !reply.isError();
        if (ok)
            m_cookie = reply.value();
        else
            useFallback();
        emit inhibitFinished(ok);
    });
}

void ScreenKeeper::release()
{
    if (m_fallbackActive) {
        m_fallback->giveBack();
        m_fallbackActive = false;
    }
    if (m_cookie == 0 || !m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), serviceName(),
                                                       QStringLiteral("UnInhibit"));
    call << m_cookie;
    // NoBlock sends the message without waiting for a reply, so the destructor cannot hang on the
    // service.
    m_bus.call(call, QDBus::NoBlock);
    m_cookie = 0;
}
