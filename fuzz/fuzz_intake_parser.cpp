// Holds the intake's request framing to Qt's own HTTP parser: the same bytes go to the framer
// and, over a loopback connection, to a bare Qt HTTP server. The first byte picks the body
// limit (the next two are unused, so inputs are those of fuzz_intake_request). The rule: every
// request the parser hands over ends where the framer saw it end, and the parser hands over
// exactly the requests the framer saw whole before any refusal, no more and no fewer. A
// request after the framer's refusal, or after a request that closes the connection, may go
// either way: the server never lets the parser see it.
#include "net/request_framer.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Where the parser stands when it hands over each request, and whether it dropped the
// connection.
class ParserProbe : public QAbstractHttpServer
{
public:
    RequestFramer *framer = nullptr;
    qint64 inputSize = 0;
    int handed = 0;
    bool outOfStep = false;  // a request ended elsewhere than the framer saw it end
    bool extra = false;      // a request the framer saw no whole request for, before it ended

protected:
    bool handleRequest(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        ++handed;
        if (!framer->nextComplete()) {
            // Past a refusal or a request asking to close, the server drops the bytes unread.
            if (!framer->refused() && !framer->ended())
                extra = true;
            return true;
        }
        framer->takeNext(inputSize - socket->bytesAvailable());
        if (framer->outOfStep())
            outOfStep = true;
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }
};

class ProbeListener : public QTcpServer
{
public:
    bool serverSocketGone = false;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        connect(socket, &QAbstractSocket::disconnected, this, [this] { serverSocketGone = true; });
        connect(socket, &QObject::destroyed, this, [this] { serverSocketGone = true; });
        addPendingConnection(socket);
    }
};

QCoreApplication *application = nullptr;
ProbeListener *listener = nullptr;
ParserProbe *probe = nullptr;

void runEventsUntil(const std::function<bool()> &done, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    application = new QCoreApplication(*argc, *argv);
    listener = new ProbeListener;
    if (!listener->listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        std::abort();
    }
    probe = new ParserProbe;
    probe->bind(listener);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const qint64 maxBody = qint64(1) << (data[0] % 24);
    const QByteArray input(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));

    RequestFramer framer;
    framer.feed(input, 0, maxBody);
    int whole = 0; // the requests the parser must hand over
    {
        RequestFramer count;
        count.feed(input, 0, maxBody);
        while (count.nextComplete()) {
            count.takeNext();
            ++whole;
        }
    }

    probe->framer = &framer;
    probe->inputSize = input.size();
    probe->handed = 0;
    probe->outOfStep = false;
    probe->extra = false;
    listener->serverSocketGone = false;

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    if (!client.waitForConnected(2000))
        std::abort();
    client.write(input);
    client.flush();
    while (client.bytesToWrite() > 0 && client.waitForBytesWritten(2000)) { }

    // Bounded: until the parser has handed over what it must, or gave up on the connection.
    runEventsUntil([&] { return probe->handed >= whole || listener->serverSocketGone; }, 2000);
    // A few more turns: the parser takes one request a turn, so one too many shows here.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();

    const bool fewer = probe->handed < whole;
    if (probe->outOfStep || probe->extra || fewer) {
        std::fprintf(stderr, "parser and framer disagree: handed %d, whole %d, out of step %d, "
                             "extra %d, dropped %d, refusal \"%s\"\n",
                     probe->handed, whole, int(probe->outOfStep), int(probe->extra),
                     int(listener->serverSocketGone), qPrintable(framer.refusal()));
        std::abort();
    }
    client.abort();
    runEventsUntil([&] { return listener->serverSocketGone; }, 2000);
    // Let the server side's sockets go before the next input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
