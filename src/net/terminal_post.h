#pragma once

#include "net/terminal_answer.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// One status message posted to one terminal on a connection of its own, with exactly one
// attempt: a connection that breaks or an answer that is not HTTP is a failure, never a
// reason to send the message again (an HTTP client that resends on a reset would deliver it
// twice), and a redirect is an answer like any other, never followed. The answer is read
// within a time for all of it and up to a byte bound; past the bound the connection is
// dropped. finished() comes once, whatever happens.
class TerminalPost : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Pending, Answered, TimedOut, Failed };

    // url: "http://" + an IP literal + ":" + port, as TerminalDispatch::terminalUrl makes it.
    TerminalPost(const QUrl &url, const QByteArray &body, int timeoutMsecs,
                 qsizetype maxAnswerBytes, QObject *parent = nullptr);

    void start();

    Outcome outcome() const { return m_outcome; }
    int statusCode() const { return m_answer.statusCode(); }
    QByteArray answerBody() const { return m_answer.body(); }
    // Why it failed, for the log.
    QString error() const { return m_error; }

    // The request as it goes on the wire.
    static QByteArray request(const QUrl &url, const QByteArray &body);

signals:
    void finished();

private:
    void onReadyRead();
    void onClosed();
    void done(Outcome outcome, const QString &error = {});

    QUrl m_url;
    QByteArray m_request;
    QTcpSocket m_socket;
    QTimer m_deadline;
    TerminalAnswer m_answer;
    Outcome m_outcome = Outcome::Pending;
    QString m_error;
};
