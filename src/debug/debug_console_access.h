#pragma once

#include <QObject>
#include <QString>

// The in-app debug console's door: whether its entry button shows, and the password check.
// The password is a deployment setting; it is only ever compared, never logged or shown.
// Without one configured the console cannot be opened at all.
class DebugConsoleAccess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool entryVisible READ entryVisible NOTIFY entryVisibleChanged)
    Q_PROPERTY(bool passwordConfigured READ passwordConfigured NOTIFY passwordConfiguredChanged)
    Q_PROPERTY(bool unlocked READ unlocked NOTIFY unlockedChanged)
    Q_PROPERTY(QString configurationHint READ configurationHint CONSTANT)
public:
    explicit DebugConsoleAccess(QObject *parent = nullptr);

    // Attaches the console to the application; the entry button shows when entryVisible.
    Q_INVOKABLE void attach(bool entryVisible);
    bool isAttached() const { return m_attached; }
    bool entryVisible() const { return m_entryVisible; }

    void setPassword(const QString &password);
    bool passwordConfigured() const { return !m_password.isEmpty(); }
    static QString configurationHint();

    bool unlocked() const { return m_unlocked; }
    // True when password matches the configured one; always false with none configured.
    Q_INVOKABLE bool unlock(const QString &password);
    Q_INVOKABLE void lock();

signals:
    void entryVisibleChanged();
    void passwordConfiguredChanged();
    void unlockedChanged();

private:
    QString m_password;
    bool m_attached = false;
    bool m_entryVisible = false;
    bool m_unlocked = false;
};
