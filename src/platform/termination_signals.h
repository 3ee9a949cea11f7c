#pragma once

#include <QList>
#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns the termination signals (SIGTERM, SIGINT, SIGHUP by default) into a Qt signal on the
// event loop, so that the program ends through its normal close path (orders written and
// waited for) instead of dying where it stands.
//
// The handler only writes the signal's number into a socket pair (the self-pipe pattern);
// a QSocketNotifier reads it on the thread that created this object. At most one instance
// exists at a time; it restores the previous handlers when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(const QList<int> &signalNumbers = {SIGTERM, SIGINT, SIGHUP},
                                QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up (see errorString()).
    bool isActive() const { return m_active; }
    QString errorString() const { return m_error; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    QList<int> m_signals;
    QList<struct sigaction> m_previous;
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
    QString m_error;
};
