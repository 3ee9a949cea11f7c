/*
 * Shows queued messages one by one: enqueue appends, showNext takes the oldest and starts the
 * timer, and dismiss, run by the timer or a caller, clears the entry and calls showNext again.
 */
#include "snack_bar_queue.h"

SnackBarQueue::SnackBarQueue(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DefaultDisplayMsecs);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarQueue::dismiss);
}

void SnackBarQueue::setDisplayMsecs(int msecs)
{
    if (msecs == m_timer.interval())
        return;
    // A running QTimer restarts with the new interval, so the message on screen gets the full new
    // time.
    m_timer.setInterval(msecs);
    emit displayMsecsChanged();
}

void SnackBarQueue::enqueue(const QString &title, const QString &message)
{
    m_waiting.append({ title, message });
    emit pendingChanged();
    if (!m_visible)
        showNext();
}

void SnackBarQueue::dismiss()
{
    if (!m_visible)
        return;
    m_timer.stop();
    // Copied because m_current is reset before dismissed needs the text.
    const Entry gone = m_current;
    m_visible = false;
    m_current = {};
    emit currentChanged();
    emit dismissed(gone.title, gone.message);
    // A slot on either signal may already have enqueued and shown a message; showNext then returns
    // at its m_visible check.
    showNext();
}

void SnackBarQueue::clear()
{
    m_timer.stop();
    const bool hadWaiting = !m_waiting.isEmpty();
    m_waiting.clear();
    if (hadWaiting)
        emit pendingChanged();
    if (m_visible) {
        const Entry gone = m_current;
        m_visible = false;
        m_current = {};
        emit currentChanged();
        emit dismissed(gone.title, gone.message);
    }
}

void SnackBarQueue::showNext()
{
    if (m_visible || m_waiting.isEmpty())
        return;
    m_current = m_waiting.takeFirst();
    m_visible = true;
    ++m_serial;
    emit pendingChanged();
    emit currentChanged();
    m_timer.start();
}
