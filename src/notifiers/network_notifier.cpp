/*
 * Decides when the no-connection panel shows: a status change sets it at once, and closing the
 * panel starts the timer that brings it back.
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
    m_showNoConnection = !running;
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
    // The timer keeps running while the server is down, so the panel returns after each further
    // close; once the server runs, the next tick ends it.
    if (m_isServerRunning) {
        m_reshowTimer.stop();
        return;
    }
    if (!m_showNoConnection) {
        m_showNoConnection = true;
        emit changed();
    }
}
