#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

// A POS terminal for tests: a tiny HTTP server on a loopback address that records every
// request it receives and answers as told. Each connection serves one request.
class FakeTerminal : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        AnswerJson,  // 200 with the answer body
        NeverAnswer, // reads the request and stays silent
        EmptyBody,   // 200 with an empty body
        Reset,       // reads the request and resets the connection
        HangUp,      // reads the request and closes the connection without a word
        RawAnswer,   // writes the answer bytes as they are, nothing added, then closes
        RawAnswerOpen, // the same, and leaves the connection open
        RawThenReset,  // the same, then resets the connection
        EndlessBody, // a head announcing 100 GB, then body bytes for as long as they are read
    };

    struct Request
    {
        QString terminal; // the address it arrived at
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 arrivedMs = 0; // since the terminal started listening
    };

    explicit FakeTerminal(const QHostAddress &address, QObject *parent = nullptr);
    ~FakeTerminal() override;

    bool listen(quint16 port);
    quint16 port() const;
    QString address() const { return m_address.toString(); }

    void setMode(Mode mode) { m_mode = mode; }
    void setAnswer(const QByteArray &body) { m_answer = body; }
    void setStatus(int code) { m_status = code; }
    // Back to answering {"ok":true} with 200, nothing recorded.
    void reset();

    const QList<Request> &requests() const { return m_requests; }
    // Body bytes written in EndlessBody mode, and whether the client has dropped the answer.
    qint64 streamedBytes() const { return m_streamed; }
    bool streamDropped() const { return m_streamDropped; }

    // Starts every terminal on one shared free port; returns it, or 0.
    static quint16 listenOnSharedPort(const QList<FakeTerminal *> &terminals);

signals:
    void received(const FakeTerminal::Request &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket);
    void streamMore(QTcpSocket *socket);

    static constexpr qsizetype MaxRequestBytes = 1024 * 1024;
    // An endless body stops here all the same, so a client that never stops reading cannot
    // keep a test running.
    static constexpr qint64 MaxStreamedBytes = qint64(256) * 1024 * 1024;

    QHostAddress m_address;
    QTcpServer m_server;
    Mode m_mode = Mode::AnswerJson;
    QByteArray m_answer = QByteArrayLiteral("{\"ok\":true}");
    int m_status = 200;
    QList<Request> m_requests;
    qint64 m_streamed = 0;
    bool m_streamDropped = false;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QElapsedTimer m_clock;
};
