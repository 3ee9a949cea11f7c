/*
 * Keeps the server's running flag, its failure text and the panel's visibility, and announces them
 * all through one changed() signal. The repeating timer starts when the panel is closed.
 */
#include "network_notifier.h"

NetworkNotifier::NetworkNotifier(QObject *parent) : QObject(parent)
{
    m_reshowTimer.setInterval(DefaultReshowIntervalMsecs);
    connect(&m_reshowTimer, &QTimer::timeout, this, &NetworkNotifier::reshowTick);
}

void NetworkNotifier::setServerStatus(bool running)
{
    m_isServerRunning = running;
    // A repeated "down" report reopens a closed panel at once, without waiting for the timer.
    m_showNoConnection = !running;
    if (running) {
        m_failureKey.clear();
        m_failurePort = 0;
        m_failureDetail.clear();
    }
    emit changed();
}

void NetworkNotifier::setServerFailure(const QString &key, quint16 port, const QString &detail)
{
    if (m_failureKey == key && m_failurePort == port && m_failureDetail == detail)
        return;
    m_failureKey = key;
    m_failurePort = port;
    m_failureDetail = detail;
    emit changed();
}

void NetworkNotifier::setShowForce()
{
    m_showNoConnection = false;
    // start() restarts a running timer, so the interval counts from this close.
    m_reshowTimer.start();
    emit changed();
}

void NetworkNotifier::setReshowInterval(int msecs)
{
    m_reshowTimer.setInterval(msecs);
}

void NetworkNotifier::reshowTick()
{
    // setServerStatus() leaves the timer running, so the first tick after the server comes up ends
    // it here.
    if (m_isServerRunning) {
        m_reshowTimer.stop();
        return;
    }
    if (!m_showNoConnection) {
        m_showNoConnection = true;
        emit changed();
    }
}
