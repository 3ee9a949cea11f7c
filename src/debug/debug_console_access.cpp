/*
 * Keeps the entry button's visibility, the password and the unlocked state, and emits a change
 * signal only when the value it reports has changed. A password has to be set before unlock() can
 * succeed. Setting one again, even the same one, locks the console.
 */
#include "debug/debug_console_access.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"

#include <QCryptographicHash>

namespace {

// Compares in time independent of where the texts differ.
bool sameSecret(const QString &a, const QString &b)
{
    // Both digests are 32 bytes whatever the texts' lengths, so the loop below makes the same
    // number of passes and never indexes past the shorter input.
    const QByteArray left = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray right = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left.at(i) ^ right.at(i));
    return difference == 0;
}

} // namespace

DebugConsoleAccess::DebugConsoleAccess(QObject *parent) : QObject(parent) { }

void DebugConsoleAccess::attach(bool entryVisible)
{
    m_attached = true;
    if (entryVisible == m_entryVisible)
        return;
    m_entryVisible = entryVisible;
    emit entryVisibleChanged();
}

void DebugConsoleAccess::setPassword(const QString &password)
{
    // Read before the overwrite, because the answer is derived from m_password; swapping one
    // non-empty password for another emits nothing.
    const bool wasConfigured = passwordConfigured();
    m_password = password;
    lock();
    if (wasConfigured != passwordConfigured())
        emit passwordConfiguredChanged();
}

QString DebugConsoleAccess::configurationHint()
{
    return QStringLiteral(
            "No debug console password is configured. Set the environment variable "
            "KDS_DEBUG_PASSWORD, or the key debugPassword in kds.conf in the user's config "
            "folder, and start kds again.");
}

bool DebugConsoleAccess::unlock(const QString &password)
{
    // The configured check comes first: without it an empty entry would match an unset password.
    if (!passwordConfigured() || !sameSecret(password, m_password)) {
        DebugLog::instance()->info(lcApp, QStringLiteral("Debug console: access refused"));
        return false;
    }
    if (!m_unlocked) {
        m_unlocked = true;
        emit unlockedChanged();
    }
    return true;
}

void DebugConsoleAccess::lock()
{
    if (!m_unlocked)
        return;
    m_unlocked = false;
    emit unlockedChanged();
}
