#pragma once

#include <QObject>
#include <QTimer>

// Whether the intake server is running, and whether the no-connection panel is to be shown.
// A panel closed by the cook comes back every reshow interval while the server stays down.
class NetworkNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY changed)
    Q_PROPERTY(bool showNoConnection READ showNoConnection NOTIFY changed)
public:
    static constexpr int DefaultReshowIntervalMsecs = 5000;

    explicit NetworkNotifier(QObject *parent = nullptr);

    bool isServerRunning() const { return m_isServerRunning; }
    bool showNoConnection() const { return m_showNoConnection; }
    bool isReshowTimerActive() const { return m_reshowTimer.isActive(); }

    Q_INVOKABLE void setServerStatus(bool running);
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
    QTimer m_reshowTimer;
};
