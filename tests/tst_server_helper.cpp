// The replies of the intake server, written to a real connection on 127.0.0.1 and read back
// byte for byte.

#include "debug/debug_log.h"
#include "helper/helper.h"
#include "helper/server_helper.h"
#include "helper/storage_helper.h"
#include "net/server_reply.h"

#include "raw_http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Loopback, so each connection stays inside this machine.
const QHostAddress Local(QStringLiteral("127.0.0.1"));
// Milliseconds, and the upper bound for each connect, accept and read below: a reply that does not
// come fails its row instead of hanging the run.
constexpr int Wait = 5000;

// Spelled out byte for byte, in the order the reply must send them: replies() compares raw text,
// so a changed order or spacing fails as surely as a changed value.
const QByteArray Cors = "Access-Control-Allow-Origin: *\r\n"
                        "Access-Control-Allow-Headers: *\r\n"
                        "Access-Control-Allow-Methods: HEAD,OPTIONS,GET,POST,PUT,PATCH,DELETE,CONNECT\r\n";

// A connected pair: the server's end for the reply, a raw client to read it.
struct Pair
{
    // Declared before client, so it is destroyed after it, members going in reverse order.
    QTcpServer listener;
    RawHttpConnection client;
    // Belongs to listener, which is the parent of the sockets it hands out; Pair itself does not
    // delete it. A test that deletes it early must not use this pointer afterwards.
    QTcpSocket *serverSide = nullptr;

    // Gets both ends connected or returns false at the first step that fails. Call it once and
    // check the result before using serverSide, which stays null on failure.
    bool open()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The listen has
        // to come first, because serverPort() has the chosen number only after it.
        if (!listener.listen(Local, 0) || !client.connectTo(Local, listener.serverPort(), Wait))
            return false;
        // The client can be connected before the listener has taken notice, since the system
        // completes the handshake by itself. Waiting here runs the event loop, which the listener
        // needs to accept.
        if (!QTest::qWaitFor([this] { return listener.hasPendingConnections(); }, Wait))
            return false;
        serverSide = listener.nextPendingConnection();
        return serverSide != nullptr;
    }
};

// Lets a data row name a reply, so that one test body can drive each of the four senders through
// sendKind().
enum class Kind { Success, Error, Options, KitName };

// Passes on the sender's own result. failure may be null: neverWritesTwice() passes nullptr for
// the first reply and a string for the refused one.
bool sendKind(Kind kind, ServerReply &reply, QString *failure)
{
    ServerHelper *helper = ServerHelper::instance();
    switch (kind) {
    case Kind::Success:
        return helper->sendSuccessTableName(reply, failure);
    case Kind::Error:
        // The text is part of the expected bytes in replies_data(): with these four letters the
        // error body is 42 bytes long.
        return helper->sendError(reply, QStringLiteral("boom"), failure);
    case Kind::Options:
        return helper->sendOptions(reply, failure);
    case Kind::KitName:
        // A URL without a query, so this reply brings no clearing time to store.
        return helper->sendKitName(reply, QUrl(QStringLiteral("/")), failure);
    }
    // Reached only with a value outside the enum; without it the function would have a path with
    // no return value.
    return false;
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope. The addColumn and QFETCH calls for Kind rely on the type being known to
// Qt.
Q_DECLARE_METATYPE(Kind)

class TestServerHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test pairs a slot with its table by name: replies_data() fills the rows, then replies()
    // runs once for each. Rename both together, or the test loses its data.
    void replies_data();
    void replies();
    void escapeJson_data();
    void escapeJson();
    void errorBodyIsWellFormed_data();
    void errorBodyIsWellFormed();
    void neverWritesTwice_data();
    void neverWritesTwice();
    void setHeadersKeepsEarlierHeaders();
    void cacheRestartFromQuery_data();
    void cacheRestartFromQuery();
    void kitNameQueryStoresTheClearingTime();
    void replyToAClientThatHasGone();
    void finishedRunsOnce();
    void fullVersion();

private:
    // Holds the storage folder for the whole run. It is removed with the test object, which is
    // after cleanupTestCase() has closed the storage.
    QTemporaryDir m_dir;
};

// If one of these checks fails, Qt Test skips the test functions, so they can count on open
// storage.
void TestServerHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
}

void TestServerHelper::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

// Runs before each data row as well as before each plain test, so no row sees the name or log
// lines left by another.
void TestServerHelper::init()
{
    // The space and the tab are deliberate: the kit name row expects plain "Grill", which shows
    // that the reply trims the stored name.
    StorageHelper::instance()->setKitName(QStringLiteral(" Grill\t"));
    // neverWritesTwice() looks at the last log line, which must come from its own row.
    DebugLog::instance()->clear();
}

void TestServerHelper::replies_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("expected");

    // The two macros are string literals, so the compiler joins them around the plus sign.
    // fullVersion() checks that the program builds the same text.
    const QByteArray version = KDS_VERSION "+" KDS_BUILD_NUMBER;
    // The body has 18 bytes, counting the spaces around the colon. Unlike the error and kit name
    // replies, this one has no charset in its content type.
    QTest::newRow("success") << Kind::Success
                             << "HTTP/1.1 200 OK\r\n" + Cors
                                        + "Content-Type: application/json\r\nContent-Length: 18\r\n\r\n"
                                          "{\"success\" : true}";
    QTest::newRow("error") << Kind::Error
                           << "HTTP/1.1 500 Internal Server Error\r\n" + Cors
                                      + "Content-Type: application/json; charset=UTF-8\r\n"
                                        "Content-Length: 42\r\n\r\n"
                                        "{\"success\" : false, \"errorMessage\":\"boom\"}";
    // The body is the two letters Ok, although the content type says JSON; the row pins exactly
    // that.
    QTest::newRow("options") << Kind::Options
                             << "HTTP/1.1 200 OK\r\n" + Cors
                                        + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\nOk";
    const QByteArray kitBody = "{\"success\" : true, \"name\" : \"Grill\", \"fullVersion\" : \"" + version + "\"}";
    // The length is computed, because the body grows and shrinks with the version and build
    // number.
    QTest::newRow("kit name") << Kind::KitName
                              << "HTTP/1.1 200 OK\r\n" + Cors
                                         + "Content-Type: application/json; charset=UTF-8\r\nContent-Length: "
                                         + QByteArray::number(kitBody.size()) + "\r\n\r\n" + kitBody;
}

// Sends one reply over a real socket and compares all of it, so the status line, header order,
// length and body are checked together.
void TestServerHelper::replies()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, expected);
    Pair pair;
    QVERIFY(pair.open());
    ServerReply reply(pair.serverSide);
    QString failure;
    QVERIFY(sendKind(kind, reply, &failure));
    QVERIFY(failure.isEmpty());
    const auto response = pair.client.readResponse(Wait);
    // Checked before the bytes, so that a reply cut short or timed out shows up as incomplete and
    // not as a puzzling difference in text.
    QVERIFY(response.complete);
    QCOMPARE(response.raw, expected);
}

void TestServerHelper::escapeJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain") << QStringLiteral("Kitchen 1") << QStringLiteral("Kitchen 1");
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("say \\\"hi\\\"");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
    QTest::newRow("short escapes") << QStringLiteral("\b\f\n\r\t") << QStringLiteral("\\b\\f\\n\\r\\t");
    QTest::newRow("other controls") << QString(QChar(0x01)) + QChar(0x1F) + QChar(0x00)
                                    << QStringLiteral("\\u0001\\u001f\\u0000");
    // JSON demands escapes only for the quote, the backslash and characters below 0x20, so DEL
    // (0x7F) and the slash may stay as they are.
    QTest::newRow("DEL and slash stay") << QStringLiteral("\x7f/") << QStringLiteral("\x7f/");
    QTest::newRow("non-ASCII stays") << QStringLiteral("Oshxona №3 ü") << QStringLiteral("Oshxona №3 ü");
}

void TestServerHelper::escapeJson()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(ServerHelper::escapeJson(text), escaped);
}

void TestServerHelper::errorBodyIsWellFormed_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << QStringLiteral("payload: expected \"x\"");
    QTest::newRow("backslash and newline") << QStringLiteral("C:\\orders\nline 2");
    // Collects all 32 characters from 0x00 to 0x1F in one text, so a single forgotten escape makes
    // the parse fail.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    QTest::newRow("every control character") << controls;
    QTest::newRow("non-ASCII") << QStringLiteral("Ошибка: ü");
}

// A round trip through Qt's parser: a missing escape gives a parse error, and a wrong one gives a
// text that differs from the input.
void TestServerHelper::errorBodyIsWellFormed()
{
    QFETCH(QString, text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ServerHelper::errorBody(text), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object().value(QLatin1String("errorMessage")).toString(), text);
    // Compared as a JSON value, because toBool() would also give false for a missing key or one of
    // another type.
    QCOMPARE(document.object().value(QLatin1String("success")), QJsonValue(false));
}

// Pairs equal and different kinds, so the refusal is shown not to depend on which sender came
// first.
void TestServerHelper::neverWritesTwice_data()
{
    QTest::addColumn<Kind>("first");
    QTest::addColumn<Kind>("second");
    QTest::newRow("success, then error") << Kind::Success << Kind::Error;
    QTest::newRow("error, then error") << Kind::Error << Kind::Error;
    QTest::newRow("options, then success") << Kind::Options << Kind::Success;
    QTest::newRow("kit name, then kit name") << Kind::KitName << Kind::KitName;
}

// The second send must fail without side effects: it reports the reason, logs it, leaves the
// header list alone and puts nothing on the wire.
void TestServerHelper::neverWritesTwice()
{
    QFETCH(Kind, first);
    QFETCH(Kind, second);
    Pair pair;
    QVERIFY(pair.open());
    ServerReply reply(pair.serverSide);
    QVERIFY(sendKind(first, reply, nullptr));
    // A copy taken between the two sends; a second sender that set its headers before noticing the
    // first would show up against it.
    const QList<ServerReply::Header> headersAfterFirst = reply.headers();

    QString failure;
    QVERIFY(!sendKind(second, reply, &failure));
    QCOMPARE(failure, QStringLiteral("Header already sent"));
    QCOMPARE(reply.headers(), headersAfterFirst);
    // Guards the two lines below, since last() must not be called on an empty list.
    QVERIFY(!DebugLog::instance()->lines().isEmpty());
    QCOMPARE(DebugLog::instance()->lines().last().text, QStringLiteral("Header already sent"));
    QCOMPARE(DebugLog::instance()->lines().last().kind, DebugLog::Kind::Error);

    // Takes the first reply off the connection, so that whatever is pending afterwards can only
    // come from the second.
    const auto response = pair.client.readResponse(Wait);
    QVERIFY(response.complete);
    QTest::qWait(50); // anything written second would be here by now
    // The leftover bytes double as the failure message, which shows what was written.
    QVERIFY2(pair.client.pending().isEmpty(), pair.client.pending().constData());
}

// Works on a reply with no connection, since only the header list matters here. Header names match
// without regard to case: both content types give way to a single JSON one in first place, and
// X-Keep stays.
void TestServerHelper::setHeadersKeepsEarlierHeaders()
{
    ServerReply reply;
    reply.addHeader("content-type", "text/plain");
    reply.addHeader("X-Keep", "1");
    reply.addHeader("Content-Type", "text/html");
    ServerHelper::instance()->setHeaders(reply, true);
    const QList<ServerReply::Header> expected{
        { "Content-Type", "application/json; charset=UTF-8" },
        { "X-Keep", "1" },
        { "Access-Control-Allow-Origin", "*" },
        { "Access-Control-Allow-Headers", "*" },
        { "Access-Control-Allow-Methods", "HEAD,OPTIONS,GET,POST,PUT,PATCH,DELETE,CONNECT" },
    };
    QCOMPARE(reply.headers(), expected);
}

// The query is cut at each equals sign and the second piece is taken; it is not parsed as name and
// value pairs. So "a=1&b=2" falls into "a", "1&b" and "2", and gives "1&b".
void TestServerHelper::cacheRestartFromQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("stored"); // null: nothing stored

    QTest::newRow("clearing time") << QStringLiteral("cacheRestart=04:30") << QStringLiteral("04:30");
    QTest::newRow("any name") << QStringLiteral("x=06:15") << QStringLiteral("06:15");
    QTest::newRow("second piece whole") << QStringLiteral("a=1&b=2") << QStringLiteral("1&b");
    QTest::newRow("more pieces") << QStringLiteral("a=b=c") << QStringLiteral("b");
    QTest::newRow("empty value") << QStringLiteral("cacheRestart=") << QString(QLatin1String(""));
    QTest::newRow("percent-escapes undone") << QStringLiteral("t=04%3A30") << QStringLiteral("04:30");
    QTest::newRow("no =") << QStringLiteral("cacheRestart") << QString();
    QTest::newRow("empty") << QString(QLatin1String("")) << QString();
}

void TestServerHelper::cacheRestartFromQuery()
{
    QFETCH(QString, query);
    QFETCH(QString, stored);
    const std::optional<QString> result = ServerHelper::cacheRestartFromQuery(query);
    // A null column means no result at all, while an empty one means a value without characters,
    // so isNull() has to decide here and not isEmpty().
    QCOMPARE(result.has_value(), !stored.isNull());
    if (result)
        QCOMPARE(*result, stored);
}

// Asking for the kit name also carries a setting: a value in the query replaces the stored
// clearing time, and a query without one leaves it as it was.
void TestServerHelper::kitNameQueryStoresTheClearingTime()
{
    StorageHelper *storage = StorageHelper::instance();
    // A known value different from both queries, so a leftover from elsewhere cannot make the
    // check pass.
    storage->setCacheRestart(QStringLiteral("00:00"));
    ServerReply reply;
    QVERIFY(ServerHelper::instance()->sendKitName(
            reply, QUrl(QStringLiteral("http://127.0.0.1/?cacheRestart=05:45"))));
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("05:45"));

    // A second reply object is needed, because the first has been sent and would be refused.
    ServerReply noValue;
    QVERIFY(ServerHelper::instance()->sendKitName(noValue, QUrl(QStringLiteral("http://127.0.0.1/?05:50"))));
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("05:45"));
}

void TestServerHelper::replyToAClientThatHasGone()
{
    Pair pair;
    QVERIFY(pair.open());
    ServerReply reply(pair.serverSide);
    // Closes the connection behind the reply's back, before anything is sent.
    delete pair.serverSide;
    QVERIFY(!reply.isConnected());
    // Sending to a client that has gone still counts as success and uses the reply up, so the late
    // error below is refused like any other second send.
    QVERIFY(ServerHelper::instance()->sendSuccessTableName(reply));
    QVERIFY(reply.headersSent());
    QString failure;
    QVERIFY(!ServerHelper::instance()->sendError(reply, QStringLiteral("late"), &failure));
    QCOMPARE(failure, QStringLiteral("Header already sent"));
}

// Counts the calls of the reply's callback through a move, a send, a refused send and destruction.
void TestServerHelper::finishedRunsOnce()
{
    int finished = 0;
    {
        ServerReply reply(nullptr, [&finished] { ++finished; });
        // The callback moves along with the reply: the source, destroyed later in this block, must
        // not run it too.
        ServerReply moved(std::move(reply));
        QCOMPARE(finished, 0);
        QVERIFY(ServerHelper::instance()->sendOptions(moved));
        QCOMPARE(finished, 1);
        // The result is ignored on purpose; what counts is that the refused send does not run the
        // callback again.
        ServerHelper::instance()->sendOptions(moved);
    }
    QCOMPARE(finished, 1);

    // A reply dropped unsent still lets the connection go idle.
    {
        ServerReply dropped(nullptr, [&finished] { ++finished; });
    }
    QCOMPARE(finished, 2);
}

void TestServerHelper::fullVersion()
{
    // Exactly two parts also means that neither the version nor the build number may contain a
    // plus sign itself.
    const QString version = Helper::getAppFullVersion();
    const QStringList parts = version.split(QLatin1Char('+'));
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(0), QStringLiteral(KDS_VERSION));
    QCOMPARE(parts.at(1), QStringLiteral(KDS_BUILD_NUMBER));
}

// The sockets need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestServerHelper)
#include "tst_server_helper.moc"
