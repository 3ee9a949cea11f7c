#pragma once

#include "models/terminal_response.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// One status message on its way to the terminals: the originating terminal first, then the
// others, strictly one after another, each exactly once (TerminalPost). Each terminal gets a
// bounded time and a bounded size for its whole answer; a failure is logged and the next
// terminal is still served. Deletes itself when done.
class TerminalDispatch : public QObject
{
    Q_OBJECT
public:
    // remainingIps is asked once the originating terminal is done, so it sees the store as
    // it is then.
    TerminalDispatch(const TerminalResponse &message, const QString &originIp, std::function<QStringList()> remainingIps,
                     quint16 port, int timeoutMsecs, QObject *parent);

    void start();

    // The most of a terminal's answer that is read, head and body together: an answer is a
    // short JSON text, and a terminal must not make the display hold what it sends.
    static constexpr qsizetype MaxAnswerBytes = 8 * 1024;

    // The URL for an address, or an empty QUrl when ip is not an IP literal.
    static QUrl terminalUrl(const QString &ip, quint16 port);

signals:
    void finished();

private:
    void sendToIp(const QString &ip);
    void next();
    void finish();

    TerminalResponse m_message;
    QString m_originIp;
    std::function<QStringList()> m_remainingIps;
    quint16 m_port;
    int m_timeoutMsecs;
    QStringList m_queue;
    bool m_originDone = false;
};
