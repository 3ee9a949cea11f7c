#pragma once

#include <QObject>
#include <QTimer>

// Whether the intake server is running, and whether the no-connection panel is to be shown.
// A panel closed by the cook comes back every reshow interval while the server stays down.
// While its port cannot be opened, the panel says why: a translation key with the port (%1)
// and the system's words (%2); no key means no address to serve on (the network advice).
class NetworkNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY changed)
    Q_PROPERTY(bool showNoConnection READ showNoConnection NOTIFY changed)
    Q_PROPERTY(QString failureKey READ failureKey NOTIFY changed)
    Q_PROPERTY(int failurePort READ failurePort NOTIFY changed)
    Q_PROPERTY(QString failureDetail READ failureDetail NOTIFY changed)
public:
    static constexpr int DefaultReshowIntervalMsecs = 5000;

    explicit NetworkNotifier(QObject *parent = nullptr);

    bool isServerRunning() const { return m_isServerRunning; }
    bool showNoConnection() const { return m_showNoConnection; }
    bool isReshowTimerActive() const { return m_reshowTimer.isActive(); }

    Q_INVOKABLE void setServerStatus(bool running);
    // Why the server is not running; cleared when it runs.
    void setServerFailure(const QString &key, quint16 port, const QString &detail);
    QString failureKey() const { return m_failureKey; }
    int failurePort() const { return m_failurePort; }
    QString failureDetail() const { return m_failureDetail; }
    // The panel's close button: hide it now and show it again later while still down.
    Q_INVOKABLE void setShowForce();

    void setReshowInterval(int msecs);
    int reshowInterval() const { return m_reshowTimer.interval(); }

signals:
    void changed();

private:
    void reshowTick();

    bool m_isServerRunning = false;
    bool m_showNoConnection = false;
    QString m_failureKey;
    int m_failurePort = 0;
    QString m_failureDetail;
    QTimer m_reshowTimer;
};
