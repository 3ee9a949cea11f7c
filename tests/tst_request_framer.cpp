#include "net/request_framer.h"

#include <QtTest>

namespace {

constexpr qint64 Limit = 1024;

QByteArray chunk(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

QByteArray chunkedPost(const QList<QByteArray> &chunks)
{
    QByteArray bytes = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const QByteArray &each : chunks)
        bytes += chunk(each);
    return bytes + "0\r\n\r\n";
}

// The flags of a request in short: "H" HEAD, "C" close after the reply, "-" neither.
QString flags(const RequestFramer::Request &request)
{
    if (request.headOnly && request.closeAfter)
        return QStringLiteral("HC");
    if (request.headOnly)
        return QStringLiteral("H");
    return request.closeAfter ? QStringLiteral("C") : QStringLiteral("-");
}

// One connection as the intake server drives the framer, with the HTTP parser modelled as it
// reads the socket: it takes one whole request a turn and leaves what follows unread, then
// signals again; with no whole request there it reads all there is, and nothing once it took
// a request that closes.
struct Connection
{
    QByteArray stream;
    QList<qint64> ends; // where each request ends in the stream
    RequestFramer framer;
    qint64 arrived = 0;
    qint64 parserAt = 0;
    QString refusal;
    QList<RequestFramer::Request> taken;

    explicit Connection(const QList<QByteArray> &requests)
    {
        for (const QByteArray &request : requests) {
            stream += request;
            ends.append(stream.size());
        }
    }

    // The bytes of one read arrive; every turn of the parser they cause follows.
    void arrive(qint64 count)
    {
        arrived = qMin<qint64>(stream.size(), arrived + count);
        bool again = true;
        while (again && refusal.isEmpty()) {
            const qint64 unread = arrived - parserAt;
            const qint64 seen = framer.unreadSeen();
            const qint64 fresh = qMax<qint64>(0, unread - seen);
            refusal = framer.feed(QByteArrayView(stream).sliced(arrived - fresh, fresh), 0, Limit);
            if (!refusal.isEmpty())
                return;
            const qsizetype next = taken.size();
            // After a request that asks to close, the server drops what follows unread.
            const bool stopped = !taken.isEmpty() && taken.last().closeAfter;
            again = !stopped && next < ends.size() && ends.at(next) <= arrived;
            if (again) {
                parserAt = ends.at(next);
                taken.append(framer.takeNext(parserAt));
            } else {
                parserAt = arrived;
            }
        }
    }
};

} // namespace

// The framing as the server drives it: bytes as they arrive, and the HTTP parser taking its
// requests in between.
class tst_RequestFramer : public QObject
{
    Q_OBJECT
private slots:
    void bodyWithoutLengthOutlivesEarlierRequests_data();
    void bodyWithoutLengthOutlivesEarlierRequests();
    void everyByteTakenOnce_data();
    void everyByteTakenOnce();
    void chunkedBodies_data();
    void chunkedBodies();
    void parserOutOfStep_data();
    void parserOutOfStep();
    void refusalBehindWholeRequests_data();
    void refusalBehindWholeRequests();
    void nothingAfterAClose_data();
    void nothingAfterAClose();
};

void tst_RequestFramer::bodyWithoutLengthOutlivesEarlierRequests_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("takenBetween");
    const QByteArray options = "OPTIONS / HTTP/1.1\r\n\r\n";
    QTest::newRow("one request before") << options << 1;
    QTest::newRow("two requests before") << options + "GET / HTTP/1.1\r\n\r\n" << 2;
    QTest::newRow("none before") << QByteArray() << 0;
}

void tst_RequestFramer::bodyWithoutLengthOutlivesEarlierRequests()
{
    QFETCH(QByteArray, before);
    QFETCH(int, takenBetween);
    RequestFramer framer;
    QCOMPARE(framer.feed(before + "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 + chunk("{\"type\":"),
                         0, Limit),
             QString());
    // The parser answers the requests before the chunked one while its body still arrives.
    for (int i = 0; i < takenBetween; ++i)
        QCOMPARE(framer.takeNext().ticket, quint64(i));
    QVERIFY(framer.inBody());
    QCOMPARE(framer.feed(chunk("\"test\"}") + "0\r\n\r\n", 0, Limit), QString());
    QCOMPARE(framer.takeNext().ticket, quint64(takenBetween));
    QVERIFY(!framer.inBody());
}

void tst_RequestFramer::everyByteTakenOnce_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QString>("expected"); // the flags of each request, in order
    QTest::addColumn<int>("readSize");     // bytes a read brings; 0: all at once

    const QByteArray get = "GET / HTTP/1.1\r\n\r\n";
    const QByteArray head = "HEAD / HTTP/1.1\r\n\r\n";
    const QByteArray close = "OPTIONS / HTTP/1.1\r\nConnection: close\r\n\r\n";
    const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    // Its body as sent takes the whole limit: counted twice, it would be refused.
    const QByteArray full = chunkedPost({ QByteArray(Limit - 12, 'x') });
    QCOMPARE(full.size() - full.indexOf("\r\n\r\n") - 4, Limit);

    const QList<QByteArray> mixed{ post, head, get, close };
    const QList<QByteArray> behind{ get, full, head, get };
    const QList<QByteArray> chunkedFirst{ chunkedPost({ "{\"a\"", ":1}" }), head,
                                          "\r\n" + get, close };
    for (const int size : { 0, 1, 7, 64 }) {
        const QByteArray reads = size ? QByteArray::number(size) + "-byte reads" : "one read";
        QTest::newRow("pipeline, " + reads) << mixed << QStringLiteral("- H - C") << size;
        QTest::newRow("chunked at the limit behind a GET, " + reads)
                << behind << QStringLiteral("- - H -") << size;
        QTest::newRow("chunked first, " + reads) << chunkedFirst << QStringLiteral("- H - C") << size;
    }
}

void tst_RequestFramer::everyByteTakenOnce()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QString, expected);
    QFETCH(int, readSize);

    Connection connection(requests);
    while (connection.arrived < connection.stream.size() && connection.refusal.isEmpty())
        connection.arrive(readSize ? readSize : connection.stream.size());
    QCOMPARE(connection.refusal, QString());
    QCOMPARE(connection.framer.offset(), qint64(connection.stream.size()));
    QStringList seen;
    for (qsizetype i = 0; i < connection.taken.size(); ++i) {
        QCOMPARE(connection.taken.at(i).ticket, quint64(i));
        seen.append(flags(connection.taken.at(i)));
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), expected);
    QVERIFY(!connection.framer.outOfStep());
    QVERIFY(!connection.framer.hasParsed());
    QVERIFY(!connection.framer.inBody());
    QVERIFY(!connection.framer.inHead());
}

void tst_RequestFramer::chunkedBodies_data()
{
    QTest::addColumn<QByteArray>("body"); // after the head of a chunked POST
    QTest::addColumn<QString>("refusal");

    const QString malformed = QStringLiteral("Malformed chunked body");
    const QString tooLarge = QStringLiteral("Request body larger than 1024 bytes");
    QTest::newRow("plain") << QByteArray("2\r\n{}\r\n0\r\n\r\n") << QString();
    QTest::newRow("upper-case digits, extension")
            << QByteArray("A;name=value\r\n0123456789\r\n0\r\n\r\n") << QString();
    QTest::newRow("blank before extension") << QByteArray("2 ;x\r\n{}\r\n0\r\n\r\n") << QString();
    QTest::newRow("exactly the limit")
            << QByteArray("3f4\r\n" + QByteArray(1012, 'x') + "\r\n0\r\n\r\n") << QString();
    // The parser takes a size line only with CR LF and reads two bytes after each chunk
    // whatever they are: these it would read otherwise than a client meant.
    QTest::newRow("size line ends in LF alone") << QByteArray("2\n{}\r\n0\r\n\r\n") << malformed;
    QTest::newRow("size not hexadecimal") << QByteArray("2g\r\n{}\r\n0\r\n\r\n") << malformed;
    QTest::newRow("size with 0x") << QByteArray("0x2\r\n{}\r\n0\r\n\r\n") << malformed;
    QTest::newRow("no size") << QByteArray("\r\n{}\r\n0\r\n\r\n") << malformed;
    QTest::newRow("data longer than its size") << QByteArray("2\r\n{}}\r\n0\r\n\r\n") << malformed;
    QTest::newRow("trailer field") << QByteArray("2\r\n{}\r\n0\r\nX-Check: 1\r\n\r\n") << malformed;
    QTest::newRow("size line too long")
            << QByteArray("2;" + QByteArray(RequestFramer::MaxChunkLineBytes, 'e') + "\r\n")
            << malformed;
    // Refused at the size line, before the chunk is sent.
    QTest::newRow("one chunk over the limit") << QByteArray("401\r\n") << tooLarge;
    QTest::newRow("framing over the limit")
            << QByteArray("3f5\r\n" + QByteArray(1013, 'x') + "\r\n0\r\n\r\n") << tooLarge;
}

void tst_RequestFramer::chunkedBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, refusal);
    const QByteArray request = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + body
            + "HEAD / HTTP/1.1\r\n\r\n";
    // Where the reads are cut changes nothing.
    for (const qsizetype size : { qsizetype(1), qsizetype(3), request.size() }) {
        RequestFramer framer;
        QString said;
        for (qsizetype at = 0; at < request.size() && said.isEmpty(); at += size)
            said = framer.feed(QByteArrayView(request).sliced(at, qMin(size, request.size() - at)), 0,
                               Limit);
        QCOMPARE(said, refusal);
        if (!refusal.isEmpty())
            continue;
        QCOMPARE(framer.offset(), qint64(request.size()));
        QVERIFY(framer.nextComplete());
        QCOMPARE(flags(framer.takeNext()), QStringLiteral("-"));
        QCOMPARE(flags(framer.takeNext()), QStringLiteral("H"));
    }
}

void tst_RequestFramer::parserOutOfStep_data()
{
    QTest::addColumn<qint64>("fed");      // bytes of the first request fed, from its end
    QTest::addColumn<qint64>("parserAt"); // where the parser ends it, from its end
    QTest::addColumn<bool>("inStep");
    QTest::newRow("at its end") << qint64(0) << qint64(0) << true;
    QTest::newRow("one byte past") << qint64(0) << qint64(1) << false;
    QTest::newRow("one byte short") << qint64(0) << qint64(-1) << false;
    QTest::newRow("before its body came") << qint64(-1) << qint64(-1) << false;
}

void tst_RequestFramer::parserOutOfStep()
{
    QFETCH(qint64, fed);
    QFETCH(qint64, parserAt);
    QFETCH(bool, inStep);
    const QByteArray first = "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
    const QByteArray stream = first + "GET / HTTP/1.1\r\n\r\n";
    RequestFramer framer;
    QCOMPARE(framer.feed(QByteArrayView(stream).first(first.size() + fed), 0, Limit), QString());
    // Once the two read the stream differently, the flags read here may be another request's:
    // the connection closes after the reply.
    const RequestFramer::Request request = framer.takeNext(first.size() + parserAt);
    QCOMPARE(request.ticket, quint64(0));
    QCOMPARE(request.closeAfter, !inStep);
    QCOMPARE(framer.outOfStep(), !inStep);
    QCOMPARE(framer.feed(QByteArrayView(stream).sliced(first.size() + fed), 0, Limit), QString());
    QCOMPARE(framer.takeNext(stream.size()).closeAfter, !inStep);
}

void tst_RequestFramer::refusalBehindWholeRequests_data()
{
    QTest::addColumn<QList<QByteArray>>("before"); // whole requests in the same read
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("headOnly"); // of the refused request

    const QByteArray get = "GET / HTTP/1.1\r\n\r\n";
    const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    const QString notHttp = QStringLiteral("Not an HTTP request");
    QTest::newRow("garbage behind two GETs")
            << QList<QByteArray>{ get, get } << QByteArray("GARBAGE\r\n\r\n") << notHttp << false;
    QTest::newRow("garbage behind a body")
            << QList<QByteArray>{ post } << QByteArray("GARBAGE\r\n\r\n") << notHttp << false;
    QTest::newRow("garbage alone") << QList<QByteArray>{} << QByteArray("GARBAGE") << notHttp << false;
    QTest::newRow("space in a target behind a GET")
            << QList<QByteArray>{ get } << QByteArray("POST / \x05!POST / HTTP/1.1\r\n\r\n") << notHttp << false;
    QTest::newRow("HEAD with another coding behind a GET")
            << QList<QByteArray>{ get } << QByteArray("HEAD / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n")
            << QStringLiteral("Unsupported Transfer-Encoding") << true;
    QTest::newRow("HEAD of a version not served behind a GET")
            << QList<QByteArray>{ get } << QByteArray("HEAD / HTTP/3.0\r\n\r\n") << notHttp << true;
    QTest::newRow("chunked HTTP/1.0 behind a GET")
            << QList<QByteArray>{ get }
            << QByteArray("POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
            << QStringLiteral("Transfer-Encoding in an HTTP/1.0 request") << false;
    QTest::newRow("HEAD too large behind a GET")
            << QList<QByteArray>{ get }
            << "HEAD / HTTP/1.1\r\nX-Filler: " + QByteArray(RequestFramer::MaxHeadBytes, 'a')
            << QStringLiteral("Request head larger than 65536 bytes") << true;
    QTest::newRow("body too large behind a body")
            << QList<QByteArray>{ post } << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1025\r\n\r\n")
            << QStringLiteral("Request body larger than 1024 bytes") << false;
    QTest::newRow("malformed chunk behind a GET")
            << QList<QByteArray>{ get }
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}}")
            << QStringLiteral("Malformed chunked body") << false;
}

void tst_RequestFramer::refusalBehindWholeRequests()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, refused);
    QFETCH(QString, refusal);
    QFETCH(bool, headOnly);
    QByteArray stream;
    for (const QByteArray &request : before)
        stream += request;
    const qint64 refusedAt = stream.size();
    stream += refused + "GET / HTTP/1.1\r\n\r\n";

    RequestFramer framer;
    QCOMPARE(framer.feed(stream, 0, Limit), refusal);
    // Every byte fed is counted, so the parser's place is known while it takes the requests
    // before the refused one, a read of the client's between each.
    QCOMPARE(framer.offset(), qint64(stream.size()));
    qint64 end = 0;
    qint64 fed = stream.size();
    for (qsizetype i = 0; i < before.size(); ++i) {
        QVERIFY(framer.nextComplete());
        end += before.at(i).size();
        const RequestFramer::Request request = framer.takeNext(end);
        QCOMPARE(framer.feed("more\r\n", 0, Limit), refusal);
        fed += 6;
        QCOMPARE(framer.offset(), fed);
        QCOMPARE(framer.unreadSeen(), fed - end);
        QCOMPARE(request.ticket, quint64(i));
        QVERIFY(!request.closeAfter);
    }
    QCOMPARE(end, refusedAt);
    QVERIFY(!framer.outOfStep());
    QVERIFY(!framer.hasParsed());
    // The refusal answers its own request, after theirs.
    const RequestFramer::Request answered = framer.takeRefused();
    QCOMPARE(answered.ticket, quint64(before.size()));
    QCOMPARE(answered.headOnly, headOnly);
}

void tst_RequestFramer::nothingAfterAClose_data()
{
    QTest::addColumn<QByteArray>("closing");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("readSize"); // 0: all at once

    const QByteArray close11 = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
    const QByteArray close10 = "POST / HTTP/1.0\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    for (const int size : { 0, 1 }) {
        const QByteArray reads = size ? " byte by byte" : "";
        QTest::newRow("an order behind a close" + reads) << close11 << post << size;
        QTest::newRow("an order behind HTTP/1.0" + reads) << close10 << post << size;
        QTest::newRow("garbage behind a close" + reads) << close11 << QByteArray("GARBAGE\r\n\r\n") << size;
        QTest::newRow("a body too large behind a close" + reads)
                << close11 << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n") << size;
        QTest::newRow("half a head behind a close" + reads) << close10 << QByteArray("GET / HT") << size;
    }
}

void tst_RequestFramer::nothingAfterAClose()
{
    QFETCH(QByteArray, closing);
    QFETCH(QByteArray, after);
    QFETCH(int, readSize);

    Connection connection({ closing, after });
    while (connection.arrived < connection.stream.size() && connection.refusal.isEmpty())
        connection.arrive(readSize ? readSize : connection.stream.size());
    // The closing request is taken and answered; what follows is neither a request nor
    // refused, only counted.
    QCOMPARE(connection.refusal, QString());
    QCOMPARE(connection.framer.offset(), qint64(connection.stream.size()));
    QCOMPARE(connection.taken.size(), 1);
    QVERIFY(connection.taken.first().closeAfter);
    QVERIFY(!connection.framer.hasParsed());
    QVERIFY(!connection.framer.inHead());
    QVERIFY(!connection.framer.inBody());
    QVERIFY(connection.framer.ended());
}

QTEST_GUILESS_MAIN(tst_RequestFramer)
#include "tst_request_framer.moc"
