#include "net/request_framer.h"

#include <QtTest>

namespace {

constexpr qint64 Limit = 1024;

QByteArray chunk(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

} // namespace

// The framing as the server drives it: bytes as they arrive, and the HTTP parser taking its
// requests in between.
class tst_RequestFramer : public QObject
{
    Q_OBJECT
private slots:
    void bodyWithoutLengthOutlivesEarlierRequests_data();
    void bodyWithoutLengthOutlivesEarlierRequests();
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

QTEST_GUILESS_MAIN(tst_RequestFramer)
#include "tst_request_framer.moc"
