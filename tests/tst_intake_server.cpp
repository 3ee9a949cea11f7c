// End to end over real sockets on 127.0.0.1: the home page state binds the intake server and
// a raw client checks every reply byte for byte.

#include "debug/debug_log.h"
#include "free_port.h"
#include "helper/helper.h"
#include "helper/server_helper.h"
#include "helper/station_colors.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/intake_server.h"
#include "home/intake_tcp_server.h"
#include "home/my_home_page_state.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"
#include "storage/order_box.h"
#include "storage/order_journal.h"
#include "storage/settings_store.h"

#include "pos_fixtures.h"
#include "raw_http.h"

#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <atomic>
#include <deque>
#include <memory>

namespace {

const QHostAddress Local(QStringLiteral("127.0.0.1"));
const QHostAddress Local2(QStringLiteral("127.0.0.2"));
// Milliseconds. It is mostly an upper bound: a check that polls goes on as soon as its condition
// holds, so a large value costs time only when something fails. Some tests also use it as a
// journal busy time that is long compared with the steps they take.
constexpr int Wait = 5000;

// Replies are compared as whole byte strings, so the order, the spelling and the spacing of these
// headers are part of what is checked. They belong to the error replies too, since both kinds are
// built by reply().
const QByteArray CorsHeaders = "Access-Control-Allow-Origin: *\r\n"
                               "Access-Control-Allow-Headers: *\r\n"
                               "Access-Control-Allow-Methods: HEAD,OPTIONS,GET,POST,PUT,PATCH,DELETE,CONNECT\r\n";

// Content-Length is the size of the byte array, so a body with non-ASCII text has to be passed in
// as UTF-8 already: "ü" counts as two. The body "Ok" gives "Content-Length: 2".
QByteArray reply(const QByteArray &statusLine, const QByteArray &contentType, const QByteArray &body)
{
    return statusLine + "\r\n" + CorsHeaders + "Content-Type: " + contentType
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray successReply()
{
    return reply("HTTP/1.1 200 OK", "application/json", "{\"success\" : true}");
}

// The text is pasted between quotes as it stands, so the caller passes it JSON-escaped already: a
// message with a quote in it comes in as a\"b. The content type carries a charset here, while
// successReply() has none, and a byte comparison sees the difference.
QByteArray errorReply(const QByteArray &escapedText)
{
    return reply("HTTP/1.1 500 Internal Server Error", "application/json; charset=UTF-8",
                 "{\"success\" : false, \"errorMessage\":\"" + escapedText + "\"}");
}

// A reply that ends its connection: it says so after its status line.
QByteArray lastReply(const QByteArray &reply)
{
    // The header goes right behind the first line end. For "HTTP/1.1 200 OK", 15 characters long,
    // indexOf gives 15 and lineEnd is 17, so "Connection: close" becomes the first header, ahead
    // of the CORS ones.
    const qsizetype lineEnd = reply.indexOf("\r\n") + 2;
    return reply.first(lineEnd) + "Connection: close\r\n" + reply.sliced(lineEnd);
}

// The error reply to a request refused by the limits, which ends the connection.
QByteArray refusedReply(const QByteArray &escapedText)
{
    return lastReply(errorReply(escapedText));
}

// The messages in the order journal of the file, oldest first.
QStringList journalMessages(const QString &databasePath)
{
    // Reads the file through a connection of its own, so it sees what is committed and not what
    // the program holds in memory. A file that cannot be opened gives an empty list.
    QStringList messages;
    const QString name = QStringLiteral("journal-reader");
    {
        // The block ends the life of the database handle and the query before removeDatabase()
        // below. Qt warns and leaves queries unusable when a connection is removed while handles
        // to it still exist.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT message FROM journal ORDER BY seq"));
            while (query.next())
                messages.append(QString::fromUtf8(query.value(0).toByteArray()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return messages;
}

// Another connection to the file that holds its write lock until released.
class WriteLockHolder
{
public:
    // BEGIN EXCLUSIVE takes SQLite's lock at once instead of at the first write, so from here on
    // commits of other connections have to wait or fail. A constructor cannot report failure, so
    // tests check isLocked() before they rely on it. The connection name is fixed: one holder can
    // exist at a time.
    explicit WriteLockHolder(const QString &databasePath)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(databasePath);
        m_locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~WriteLockHolder()
    {
        // The transaction ends first, then the connection is closed through a handle that dies
        // with the inner block, and only then is its name removed. The name is then free for the
        // next holder.
        release();
        {
            QSqlDatabase db = QSqlDatabase::database(Name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(Name);
    }
    bool isLocked() const { return m_locked; }
    // Returns true once at most: a second call, such as the destructor's after a test released the
    // lock itself, finds m_locked false and does nothing. Nothing was written in the transaction,
    // so the rollback just gives the lock back.
    bool release()
    {
        if (!m_locked)
            return false;
        m_locked = false;
        return QSqlQuery(QSqlDatabase::database(Name, false)).exec(QStringLiteral("ROLLBACK"));
    }

private:
    static inline const QString Name = QStringLiteral("lock-holder");
    bool m_locked = false;
};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What a test varies about a station. An aborted one has its order line marked as cancelled, and
// orderColours() shows that it takes no colour from the palette.
struct StationSpec
{
    QString name;
    bool isAbort = false;
};

// An "order" message for receipt cid with one station block per spec.
QJsonObject orderMessage(const QString &id, const QString &cid, const QList<StationSpec> &stations)
{
    // Hashes come from the receipt id and the position, so they differ within an order and between
    // receipts: the second station of "r1" is "r1-s1" and its line "r1-s1-p". The inserts below
    // replace what the fixture station holds under those keys. The cid, not the id, is what later
    // orders are merged by.
    QJsonArray payload;
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const QString hash = QStringLiteral("%1-s%2").arg(id).arg(i);
        QJsonObject station = PosFixtures::station(
                hash, QJsonArray{ PosFixtures::line(hash + QStringLiteral("-p"), 1, stations[i].isAbort) });
        station.insert(QLatin1String("stationName"), stations[i].name);
        station.insert(QLatin1String("receiptId"), id);
        station.insert(QLatin1String("receiptCid"), cid);
        payload.append(station);
    }
    return PosFixtures::message(payload);
}

QByteArray post(const QByteArray &body)
{
    return RawHttpConnection::request("POST", "/", body,
                                      { { "Content-Type", "application/json" } });
}

// What a HEAD gets of a reply: its head alone, Content-Length included.
QByteArray headOf(const QByteArray &reply)
{
    // The four bytes added are the blank line that ends a head. Content-Length stays in, giving
    // the size of a body that is not sent.
    return reply.left(reply.indexOf("\r\n\r\n") + 4);
}

// A request named by a word: "order" (a new receipt each, counted in *orders), "HEAD",
// "GET", "clearing", a GET that stores the clearing time (on the UI thread), "OPTIONS", or
// "close", an OPTIONS asking to close, "close1.0", an HTTP/1.0 OPTIONS without keep-alive, or
// "test", the test message (answered on the UI thread).
QByteArray namedRequest(const QString &name, int *orders)
{
    // The counter is raised before use, so the first receipt is "r1", and it belongs to the
    // caller, who compares it with the number of orders on the board. Id and cid are equal, which
    // keeps every order a receipt of its own. A word not listed here ends up in the last line as
    // the request's method, so "GARBAGE" gives a request with an unknown method.
    if (name == QStringLiteral("order")) {
        const QString id = QStringLiteral("r%1").arg(++*orders);
        return post(json(orderMessage(id, id, { { QStringLiteral("A") } })));
    }
    if (name == QStringLiteral("close"))
        return RawHttpConnection::request("OPTIONS", "/", {}, { { "Connection", "close" } });
    if (name == QStringLiteral("test"))
        return post("{\"type\":\"test\",\"payload\":\"P\"}");
    if (name == QStringLiteral("close1.0"))
        return "OPTIONS / HTTP/1.0\r\n\r\n";
    if (name == QStringLiteral("clearing"))
        return RawHttpConnection::request("GET", "/?cacheRestart=05:00");
    return RawHttpConnection::request(name.toLatin1(), "/");
}

// The reply to a named request, the kit being named "Grill".
QByteArray namedReply(const QString &name)
{
    // Has to stay in step with namedRequest(): a word added there needs its reply here, or it gets
    // the OPTIONS one. Tests that name a GET or a HEAD store the kit name "Grill" before they send
    // it.
    const QByteArray kitName = reply("HTTP/1.1 200 OK", "application/json; charset=UTF-8",
                                     "{\"success\" : true, \"name\" : \"Grill\", \"fullVersion\" : \""
                                     KDS_VERSION "+" KDS_BUILD_NUMBER "\"}");
    if (name == QStringLiteral("order") || name == QStringLiteral("test"))
        return successReply();
    if (name == QStringLiteral("HEAD"))
        return headOf(kitName);
    if (name == QStringLiteral("GET") || name == QStringLiteral("clearing"))
        return kitName;
    const QByteArray options = reply("HTTP/1.1 200 OK", "application/json", "Ok");
    if (name == QStringLiteral("close") || name == QStringLiteral("close1.0"))
        return lastReply(options);
    return options;
}

// The watcher ignores loopback addresses, so a change of the loopback address the server
// binds to shows to it as a change of a private one.
QList<AddressDiscovery::Interface> interfacesWith(const QString &address)
{
    if (address.isEmpty())
        return {};
    QString visible = address;
    visible.replace(QStringLiteral("127."), QStringLiteral("10."));
    return { { QStringLiteral("eth0"), { QHostAddress(visible) } } };
}

// A fresh data folder, store and home page with its server on 127.0.0.1.
struct Fixture
{
    // The order of the members matters: the home page keeps pointers to the store and the network,
    // so it is declared after them and goes before them. The folder comes first and is removed
    // last, when no file in it is open any more.
    QTemporaryDir dir;
    NetworkNotifier network;
    OrderNotifier store;
    std::unique_ptr<MyHomePageState> home;
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 0;

    // The storage is opened before the home page exists. The port, the address lookup and the
    // watcher's source are set before start(), because the first connectivity report binds the
    // server with them. Both lambdas read the member address at each call, so a test moves the
    // server by changing that string and calling poll().
    bool open()
    {
        if (!dir.isValid() || !StorageHelper::instance()->open(dir.path()))
            return false;
        port = freePort();
        home = std::make_unique<MyHomePageState>(&store, &network);
        home->setPort(port);
        home->setAddressLookup([this] { return address; });
        home->connectivitySubscription()->setSource([this] { return interfacesWith(address); });
        home->start();
        // The server is created and listens on another thread, some time after start() returns.
        // The wait runs the event loop, which the reports between the two threads need.
        return QTest::qWaitFor([this] { return server() && server()->isListening(); }, Wait);
    }

    ~Fixture()
    {
        // The home page ends while the storage is still open, since its last commit and the
        // replies to it need the database. The storage is closed only afterwards.
        home.reset();
        StorageHelper::instance()->close();
    }

    // Null while nothing is bound, as after a failed bind, and once the home page is gone. It is
    // asked for anew at each use, because a rebind replaces the server.
    IntakeServer *server() const { return home ? home->intakeServer() : nullptr; }
    IntakeTcpServer *tcp() const { return server() ? server()->tcpServer() : nullptr; }
    // Changes the listening socket's limits on its own thread.
    void configure(const std::function<void(IntakeTcpServer *)> &change) const
    {
        // The blocking call returns after the change has been made on the server's thread, so a
        // connection opened next already meets the new limits. It must come from another thread
        // than the server's: a blocking queued call to one's own thread would wait for itself.
        IntakeTcpServer *server = tcp();
        QMetaObject::invokeMethod(server, [server, change] { change(server); },
                                  Qt::BlockingQueuedConnection);
    }

    // Opens a connection of its own for one request. Tests use it both for the reply itself and,
    // beside another connection, to show that the server still serves everyone else.
    RawHttpConnection::Response exchange(const QByteArray &bytes, const QHostAddress &host = Local)
    {
        return RawHttpConnection::exchange(host, port, bytes, Wait);
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("orders.sqlite")); }
};


// One example of the protocol document: the request it shows and what it says comes back.
struct DocumentExample
{
    QByteArray request;
    QByteArray reply;       // the whole reply, byte for byte; empty: only the body is given
    QByteArray replyBody;
    QString storedClearing; // for a GET that stores the clearing time; "-": stores nothing
};

// The fenced blocks of the intake sections of the protocol document (the status updates
// the display posts come after them), each with its info string.
QList<std::pair<QString, QString>> intakeBlocks(const QString &document)
{
    // Text from the heading "## 12." on is left out, because its messages go the other way. Were
    // the heading not found, left(-1) would keep the whole document.
    const QString intake = document.left(document.indexOf(QStringLiteral("\n## 12.")));
    QList<std::pair<QString, QString>> blocks;
    const QStringList lines = intake.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith(QStringLiteral("```")))
            continue;
        const QString info = lines.at(i).mid(3).trimmed();
        QStringList content;
        // This loop moves the outer index on to the closing fence, and the outer loop then steps
        // past it. Otherwise the closing fence would be taken for the start of another block.
        for (++i; i < lines.size() && !lines.at(i).startsWith(QStringLiteral("```")); ++i)
            content.append(lines.at(i));
        blocks.append({ info, content.join(QLatin1Char('\n')) });
    }
    return blocks;
}

// "$ curl -i [-X METHOD] [-H ...] [--data 'BODY'] URL" and the reply it printed.
std::optional<DocumentExample> curlExample(const QString &block)
{
    // The first line is the command and the rest is what curl printed. The result is empty when
    // the command has no http address with a path or when no blank line separates head from body.
    // documentExamples_data() treats either as an error in the document.
    QStringList lines = block.split(QLatin1Char('\n'));
    QString command = lines.takeFirst();
    // A command may run over several lines, each ending in a backslash. The backslash is cut off
    // and the next line appended, so the patterns below see one line.
    while (command.endsWith(QLatin1Char('\\')) && !lines.isEmpty())
        command = command.chopped(1) + lines.takeFirst();
    static const QRegularExpression data(QStringLiteral("--data '([^']*)'"));
    static const QRegularExpression method(QStringLiteral(" -X ([A-Z]+)"));
    static const QRegularExpression url(QStringLiteral("http://[^/ ]+(/\\S*)"));
    const QRegularExpressionMatch body = data.match(command);
    const QRegularExpressionMatch verb = method.match(command);
    const QRegularExpressionMatch target = url.match(command);
    if (!target.hasMatch())
        return std::nullopt;
    DocumentExample example;
    const QByteArray sent = body.hasMatch() ? body.captured(1).toUtf8() : QByteArray();
    // The method follows curl's own rule: -X wins, otherwise --data means POST, and a plain
    // address is a GET.
    const QByteArray name = verb.hasMatch() ? verb.captured(1).toLatin1()
                                            : QByteArray(body.hasMatch() ? "POST" : "GET");
    example.request = RawHttpConnection::request(name, target.captured(1).toUtf8(), sent);
    // The document has plain line ends, the wire does not: the head's lines are joined with CR LF
    // again, while the body keeps its single line feeds. The blank line between them is the split
    // point and is put back as the end of the head.
    const qsizetype blank = lines.indexOf(QString());
    if (blank < 0)
        return std::nullopt;
    example.reply = lines.first(blank).join(QStringLiteral("\r\n")).toUtf8() + "\r\n\r\n"
            + lines.sliced(blank + 1).join(QLatin1Char('\n')).toUtf8();
    return example;
}

} // namespace

// QTest can hold only types known to the meta-object system in a data column, and
// orderColours_data() has one of QList<StationSpec>. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(StationSpec)

class TestIntakeServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void optionsReply_data();
    void optionsReply();
    void getReply_data();
    void getReply();
    void kitNameIsTrimmedAndEscaped();
    void badMessages_data();
    void badMessages();
    void testMessage();
    void orderColours_data();
    void orderColours();
    void orderIsOnDiskWhenAnswered();
    void stationNamesKeepTheSettingsSmall();
    void clearingTimeNotSavedIsNeverSaved();
    void clearingTimesNotSavedTogetherAreNeverSaved();
    void aHangingSettingsDiskHoldsUpNoOne();
    void noReplyBeforeTheWriteEnds();
    void repeatedReceiptMerges();
    void tableUpdate_data();
    void tableUpdate();
    void tableUpdateAfterHomePageGone();
    void notification_data();
    void notification();
    void unsavedOrderGetsError();
    void eachCommitAnswersItsOwnOrders();
    void lockedFileHoldsUpOnlyOrders();
    void orderWithWaitLeftIsTriedAgain();
    void ordersTogetherNeverShareAKey();
    void keepAliveServesSeveralRequests();
    void clientGoneBeforeReply();
    void bodyLimit_data();
    void bodyLimit();
    void chunkedBodyOverLimit();
    void headOverLimit();
    void idleConnectionsAreClosed_data();
    void idleConnectionsAreClosed();
    void connectionLimit();
    void rebindAfterAddressChange();
    void noAddressLeavesRunningServer();
    void bindFailureReportsNoConnection();
    void portFailureIsRetriedAndSaysWhy_data();
    void portFailureIsRetriedAndSaysWhy();
    void corsPreflightThenPost();
    void headReply_data();
    void headReply();
    void refusedRequests_data();
    void refusedRequests();
    void refusedHeadHasNoBody_data();
    void refusedHeadHasNoBody();
    void pipelinedRepliesKeepRequestOrder();
    void pipelinedRequestsKeepTheirFlags_data();
    void pipelinedRequestsKeepTheirFlags();
    void refusalBehindWholeRequests_data();
    void refusalBehindWholeRequests();
    void chunkedBodyBehindAnotherRequest();
    void chunkedBodyNearTheLimitBehindAnotherRequest_data();
    void chunkedBodyNearTheLimitBehindAnotherRequest();
    void closeWhenAsked_data();
    void closeWhenAsked();
    void nothingAfterAClose_data();
    void nothingAfterAClose();
    void expectContinue_data();
    void expectContinue();
    void floodAdmitsNewConnection_data();
    void floodAdmitsNewConnection();
    void slowBodyFloodNeverShutsOutAPos_data();
    void slowBodyFloodNeverShutsOutAPos();
    void tricklingBodiesMakeRoom_data();
    void tricklingBodiesMakeRoom();
    void slowRequestsAreClosed_data();
    void slowRequestsAreClosed();
    void acceptErrorRebinds();
    void acceptErrorRightAfterListening();
    void rebindNeverWaitsForTheIntakeThread();
    void getWhileTheUiThreadIsBlocked();
    void ordersMergeInArrivalOrder();
    void documentExamples_data();
    void documentExamples();
    void replyAnsweredAtExitLeaves_data();
    void replyAnsweredAtExitLeaves();
    void replyBehindUnreadBytesLeavesAtExit_data();
    void replyBehindUnreadBytesLeavesAtExit();
    void serversEndOnTheirOwnThread();

private:
    // Built by init() and dropped by cleanup(), so every test and every data row gets an empty
    // store, a new database and a port of its own. Counts such as "one order" or "sequence 1"
    // depend on that.
    std::unique_ptr<Fixture> m_fixture;
};

void TestIntakeServer::init()
{
    // The log is one object for the whole process. badMessages() looks for an error in it and
    // would otherwise find the one an earlier row left.
    DebugLog::instance()->clear();
    m_fixture = std::make_unique<Fixture>();
    QVERIFY(m_fixture->open());
}

void TestIntakeServer::cleanup()
{
    // Runs after a failed test as well. The server has to be gone and the storage closed before
    // init() opens the next data folder.
    m_fixture.reset();
}

void TestIntakeServer::optionsReply_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("root") << QByteArray("/");
    QTest::newRow("any path") << QByteArray("/orders/42");
    QTest::newRow("path and query") << QByteArray("/a/b?x=1");
}

void TestIntakeServer::optionsReply()
{
    QFETCH(QByteArray, target);
    // One row sends the query "x=1", which a GET would store as a clearing time. The value before
    // and after shows that OPTIONS stores nothing.
    const QString before = StorageHelper::instance()->getCacheRestart();
    const auto response = m_fixture->exchange(RawHttpConnection::request("OPTIONS", target));
    QVERIFY(response.complete);
    QCOMPARE(response.raw, reply("HTTP/1.1 200 OK", "application/json", "Ok"));
    QCOMPARE(StorageHelper::instance()->getCacheRestart(), before);
}

void TestIntakeServer::getReply_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("storedTime"); // null: the setting stays unset

    QTest::newRow("no query") << QByteArray("/") << QString();
    QTest::newRow("any path") << QByteArray("/kit/name") << QString();
    QTest::newRow("clearing time") << QByteArray("/?cacheRestart=06:15") << QStringLiteral("06:15");
    QTest::newRow("any name before =") << QByteArray("/x?at=04:30") << QStringLiteral("04:30");
    // The value is the second piece when the query is split at "=", whatever name stands before
    // it: "a=1&b=2" falls into "a", "1&b" and "2", so "1&b" is stored. Percent escapes are decoded
    // as well, as the next row shows with "%3A" for the colon.
    QTest::newRow("second piece whole") << QByteArray("/?a=1&b=2") << QStringLiteral("1&b");
    QTest::newRow("percent-escaped") << QByteArray("/?cacheRestart=04%3A30") << QStringLiteral("04:30");
    QTest::newRow("no = stores nothing") << QByteArray("/?cacheRestart") << QString();
    QTest::newRow("empty query") << QByteArray("/?") << QString();
}

void TestIntakeServer::getReply()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, storedTime);
    StorageHelper *storage = StorageHelper::instance();
    storage->setKitName(QStringLiteral("Grill"));

    const auto response = m_fixture->exchange(RawHttpConnection::request("GET", target));
    QVERIFY(response.complete);
    const QByteArray body = "{\"success\" : true, \"name\" : \"Grill\", \"fullVersion\" : \""
            + QByteArray(KDS_VERSION "+" KDS_BUILD_NUMBER) + "\"}";
    QCOMPARE(response.raw, reply("HTTP/1.1 200 OK", "application/json; charset=UTF-8", body));

    // Read from the settings themselves and not through getCacheRestart(): an undefined value
    // shows that the key was never written, whatever the getter returns for an unset time.
    const QJsonValue stored = storage->settings()->value(SettingsStore::Space::Settings,
                                                         QStringLiteral("cacheRestart"));
    // QString() is null and marks the rows that must store nothing.
    if (storedTime.isNull()) {
        QVERIFY(stored.isUndefined());
    } else {
        QCOMPARE(stored.toString(), storedTime);
        // Answered means stored: the file holds it already, not only the memory.
        QFile file(storage->settings()->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(QByteArray("\"") + storedTime.toUtf8() + "\""));
    }
}

void TestIntakeServer::kitNameIsTrimmedAndEscaped()
{
    // The spaces in front and the space, tab and space behind are trimmed, and what remains has a
    // quote, a backslash and a non-ASCII letter. The first two must be escaped in the reply, while
    // the letter goes out as its two UTF-8 bytes.
    StorageHelper::instance()->setKitName(QStringLiteral("  Grill \"North\" \\ Ü\t "));
    const auto response = m_fixture->exchange(RawHttpConnection::request("GET", "/"));
    QVERIFY(response.complete);
    QCOMPARE(response.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    QVERIFY(response.body.startsWith(
            QByteArray("{\"success\" : true, \"name\" : \"Grill \\\"North\\\" \\\\ ") + QString(QStringLiteral("Ü")).toUtf8()
            + "\", \"fullVersion\""));
    // The bytes were compared above. Here a JSON reader takes the body as a client would and must
    // get back the trimmed name exactly, which shows that nothing is escaped twice or left out.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object().value(QLatin1String("name")).toString(),
             QStringLiteral("Grill \"North\" \\ Ü"));
}

void TestIntakeServer::badMessages_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    // Already JSON-escaped, as errorReply() takes it. An empty value means that the exact wording
    // is not laid down here; the test then checks the form of the reply instead.
    QTest::addColumn<QByteArray>("escapedError");

    const QByteArray notUtf8 = "The request body is not valid UTF-8";
    QTest::newRow("stray continuation byte") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"\x80\"}") << notUtf8;
    QTest::newRow("overlong slash") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"\xC0\xAF\"}") << notUtf8;
    QTest::newRow("encoded surrogate") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"\xED\xA0\x80\"}") << notUtf8;
    QTest::newRow("truncated sequence") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"\xE2\x82\"}") << notUtf8;
    // A lone FF is neither UTF-8 nor JSON. The expected text is the one about UTF-8, so the
    // encoding has to be checked before the body is parsed.
    QTest::newRow("byte FF") << QByteArray("POST") << QByteArray("\xFF") << notUtf8;
    // The body {"type": is 8 bytes long, so offset 8 is its end: the reader stopped where the
    // value was missing.
    QTest::newRow("invalid JSON") << QByteArray("POST") << QByteArray("{\"type\":") << QByteArray("Invalid JSON: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc. at offset 8");
    QTest::newRow("empty body") << QByteArray("POST") << QByteArray() << QByteArray("Invalid JSON: Empty: no JSON found");
    QTest::newRow("array, not object") << QByteArray("POST") << QByteArray("[1,2]") << QByteArray("The message is not a JSON object");
    QTest::newRow("missing type") << QByteArray("POST") << QByteArray("{\"payload\":\"x\"}") << QByteArray("type: expected a string, got nothing (the key is missing)");
    QTest::newRow("numeric type") << QByteArray("POST") << QByteArray("{\"type\":5}") << QByteArray("type: expected a string, got an integer");
    QTest::newRow("unknown type") << QByteArray("POST") << QByteArray("{\"type\":\"refund\"}") << QByteArray("Unknown message type: refund");
    // This row uses PUT and a later one PATCH: both are read as messages just like a POST.
    QTest::newRow("unknown type, quote in it") << QByteArray("PUT") << QByteArray("{\"type\":\"a\\\"b\"}") << QByteArray("Unknown message type: a\\\"b");
    QTest::newRow("test, numeric payload") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":5}") << QByteArray("payload: expected a string, got an integer");
    QTest::newRow("test, null payload") << QByteArray("PATCH") << QByteArray("{\"type\":\"test\",\"payload\":null}") << QByteArray("payload: expected a string, got null");
    QTest::newRow("tableUpdate, numeric name") << QByteArray("POST") << QByteArray("{\"type\":\"tableUpdate\",\"payload\":{\"tableName\":5,\"receiptCid\":\"c\"}}") << QByteArray("payload.tableName: expected a string, got an integer");
    QTest::newRow("tableUpdate, no payload") << QByteArray("POST") << QByteArray("{\"type\":\"tableUpdate\"}") << QByteArray("payload.tableName: expected a string, got nothing (the key is missing)");

    QJsonObject noLines = orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } });
    // The path leads to the list of the first station block, here replaced by an empty array. The
    // rest of the message stays valid, so nothing else can cause the error.
    noLines = PosFixtures::withValue(noLines, QStringLiteral("payload/0/list"), QJsonValue(QJsonArray()));
    QTest::newRow("order without lines") << QByteArray("POST") << json(noLines) << QByteArray();
    QJsonObject noPayload = orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } });
    noPayload.remove(QLatin1String("payload"));
    QTest::newRow("order without payload") << QByteArray("POST") << json(noPayload) << QByteArray();
    // QJsonValue reads 101.0 as 101: the body text decides that "product_id" was no integer.
    QByteArray decimalId = json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }));
    // replace() does nothing when it finds no match, and the row would then send a valid order.
    // The check makes sure that the text to be changed is really there.
    QVERIFY(decimalId.contains("\"product_id\":101,"));
    decimalId.replace("\"product_id\":101,", "\"product_id\":101.0,");
    QTest::newRow("order, product_id written 101.0") << QByteArray("POST") << decimalId << QByteArray();
    // Qt's reader takes these; a body that is not strict JSON must not be.
    QTest::newRow("raw tab in a string") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"a\tb\"}") << QByteArray();
    // The length is given because the literal holds a zero byte: without it the array would end at
    // the "a". The 31 bytes are 26 up to the opening quote of the payload, three inside it, and
    // the closing quote and brace.
    QTest::newRow("raw NUL in a string") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"a\0b\"}", 31) << QByteArray();
    QTest::newRow("unknown escape") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"\\q\"}") << QByteArray();
    QTest::newRow("lone surrogate") << QByteArray("POST") << QByteArray("{\"type\":\"test\",\"payload\":\"\\ud800\"}") << QByteArray();
    // The byte order mark must not hide the decimal from the integer check.
    QTest::newRow("order after a byte order mark, product_id 101.0") << QByteArray("POST") << QByteArray("\xEF\xBB\xBF") + decimalId << QByteArray();
}

// Besides the reply, the test checks that a refused message leaves no trace: no order, no colour,
// no dialog, no notice. The spies are set up before the request so that nothing it causes can slip
// past them.
void TestIntakeServer::badMessages()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, escapedError);

    QSignalSpy testDialog(m_fixture->home.get(), &MyHomePageState::testDialogRequested);
    QSignalSpy notifyPage(m_fixture->home.get(), &MyHomePageState::notifyPageRequested);
    QSignalSpy notice(m_fixture->home.get(), &MyHomePageState::styledNoticeRequested);

    const auto response = m_fixture->exchange(RawHttpConnection::request(method, "/", body));
    QVERIFY(response.complete);
    if (!escapedError.isEmpty())
        QCOMPARE(response.body, "{\"success\" : false, \"errorMessage\":\"" + escapedError + "\"}");
    if (escapedError.isEmpty()) {
        // The order parser words these; the reply must still be the error reply.
        QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
        // The parser's own text is taken out of the reply, escaped again and put into the expected
        // reply. Status line, headers, length and escaping are thus still compared byte for byte,
        // and only the wording is left open.
        const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
        QCOMPARE(reply.value(QLatin1String("success")), QJsonValue(false));
        escapedError = ServerHelper::escapeJson(reply.value(QLatin1String("errorMessage")).toString()).toUtf8();
        QVERIFY(!escapedError.isEmpty());
        QCOMPARE(response.raw, errorReply(escapedError));
    } else {
        QCOMPARE(response.raw, errorReply(escapedError));
    }

    // The failure is logged (by the intake thread, through the UI thread's log).
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(DebugLog::instance()->lines().cbegin(),
                                         DebugLog::instance()->lines().cend(),
                                         [](const DebugLog::Line &line) {
                                             // The log line crosses from the intake thread to this
                                             // one and may come after the reply, so it is polled
                                             // for instead of being read once.
                                             return line.kind == DebugLog::Kind::Error
                                                     && line.text.startsWith(QStringLiteral(
                                                             "Error on receiveData: "));
                                         }),
                             Wait);
    // A refused order must not use up a colour either. No station name may be remembered and
    // colorIndex must not even exist, or the next valid order would start further along the
    // palette.
    QVERIFY(m_fixture->store.getOrders().isEmpty());
    QVERIFY(StorageHelper::instance()->settings()->keys(SettingsStore::Space::StationColors).isEmpty());
    QVERIFY(StorageHelper::instance()->settings()->value(SettingsStore::Space::Settings,
                                                         QStringLiteral("colorIndex")).isUndefined());
    QCOMPARE(testDialog.size(), 0);
    QCOMPARE(notifyPage.size(), 0);
    QCOMPARE(notice.size(), 0);
}

// Checks the test message on its way through: the reply, the dialog with the payload as text, and
// the entry in the debug console.
void TestIntakeServer::testMessage()
{
    QSignalSpy testDialog(m_fixture->home.get(), &MyHomePageState::testDialogRequested);
    const QByteArray body = "{\"type\":\"test\",\"payload\":\"Printer 2 \xC3\xBC\"}";
    auto response = m_fixture->exchange(post(body));
    QVERIFY(response.complete);
    QCOMPARE(response.raw, successReply());
    QCOMPARE(testDialog.size(), 1);
    QCOMPARE(testDialog.at(0).at(0).toString(), QStringLiteral("Printer 2 ü"));

    // The message shows in the debug console, two-space indented.
    const auto entries = DebugLog::instance()->networkEntries();
    QVERIFY(!entries.isEmpty());
    // The entry is expected to show this address, although the fixture listens on a port from
    // freePort().
    QCOMPARE(entries.last().url, QStringLiteral("http://127.0.0.1:8100"));
    QCOMPARE(entries.last().method, QStringLiteral("POST"));
    QCOMPARE(entries.last().statusCode, 200);
    // "payload" stands before "type" although the message was sent the other way round:
    // QJsonObject keeps its keys sorted, so the console shows the parsed message and not the bytes
    // received.
    QCOMPARE(entries.last().requestBody,
             QStringLiteral("{\n  \"payload\": \"Printer 2 ü\",\n  \"type\": \"test\"\n}"));

    // Once the home page has gone, no dialog, but still the success reply.
    m_fixture->home->dispose();
    response = m_fixture->exchange(post(body));
    QCOMPARE(response.raw, successReply());
    QCOMPARE(testDialog.size(), 1);
}

void TestIntakeServer::orderColours_data()
{
    // Each new name takes the next palette colour, and colorIndex counts the colours given out.
    // For A, B, A: A takes the first (index 1), B the second (index 2), and the second A finds its
    // own again, so the index stays at 2. An aborted station gets AbortColor, moves no index and
    // is not remembered, so Y behind it still takes the first colour.
    QTest::addColumn<QList<StationSpec>>("stations");
    QTest::addColumn<QList<quint32>>("colours");
    QTest::addColumn<qint64>("colorIndex");
    QTest::addColumn<QStringList>("storedNames");

    QTest::newRow("A, B, A")
            << QList<StationSpec>{ { QStringLiteral("A") }, { QStringLiteral("B") }, { QStringLiteral("A") } }
            << QList<quint32>{ 0xFF3F8DFD, 0xFFFD9C3F, 0xFF3F8DFD } << qint64(2)
            << QStringList{ QStringLiteral("A"), QStringLiteral("B") };
    QTest::newRow("abort first")
            << QList<StationSpec>{ { QStringLiteral("X"), true }, { QStringLiteral("Y") } }
            << QList<quint32>{ StationColors::AbortColor, 0xFF3F8DFD } << qint64(1)
            << QStringList{ QStringLiteral("Y") };
    // Station names and settings are kept in separate spaces. A station called like the setting
    // "kitName" gets its colour without touching the kit's name, which the test reads again at the
    // end.
    QTest::newRow("station named like a setting")
            << QList<StationSpec>{ { QStringLiteral("kitName") } }
            << QList<quint32>{ 0xFF3F8DFD } << qint64(1) << QStringList{ QStringLiteral("kitName") };
    // A name is remembered by its first 64 characters: longer ones alike there share a colour.
    const QString x64(64, QLatin1Char('x'));
    // The first two names agree in their first 64 characters and so count as one: same colour, one
    // stored key. The third has 63 characters, is a key of its own and takes the second colour,
    // which leaves the index at 2.
    QTest::newRow("long names")
            << QList<StationSpec>{ { x64 + QString(2000, QLatin1Char('a')) }, { x64 + QStringLiteral("b") },
                                   { QString(63, QLatin1Char('x')) } }
            << QList<quint32>{ 0xFF3F8DFD, 0xFF3F8DFD, 0xFFFD9C3F } << qint64(2)
            << QStringList{ QString(63, QLatin1Char('x')), x64 };
    // The sign behind the 63 letters takes two UTF-16 units, and a cut at 64 would keep half of
    // it. The name is therefore cut at 63, as the stored key shows.
    QTest::newRow("cut before half a character")
            << QList<StationSpec>{ { QString(63, QLatin1Char('y')) + QStringLiteral("\U0001F525 Grill") } }
            << QList<quint32>{ 0xFF3F8DFD } << qint64(1) << QStringList{ QString(63, QLatin1Char('y')) };
}

void TestIntakeServer::orderColours()
{
    QFETCH(QList<StationSpec>, stations);
    QFETCH(QList<quint32>, colours);
    QFETCH(qint64, colorIndex);
    QFETCH(QStringList, storedNames);
    StorageHelper *storage = StorageHelper::instance();
    storage->setKitName(QStringLiteral("Grill"));

    const auto response = m_fixture->exchange(
            post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), stations))));
    QVERIFY(response.complete);
    QCOMPARE(response.raw, successReply());

    QCOMPARE(m_fixture->store.getOrders().size(), 1);
    const Order order = m_fixture->store.getOrders().first();
    QCOMPARE(order.stations.size(), colours.size());
    for (qsizetype i = 0; i < colours.size(); ++i)
        QCOMPARE(order.stations.at(i).colorCode, colours.at(i));
    QCOMPARE(storage->settings()->integer(QStringLiteral("colorIndex"), 0), colorIndex);
    // keys() is sorted here because the test makes no claim about the order in which the names are
    // kept. The expected lists are written in sorted order.
    QStringList names = storage->settings()->keys(SettingsStore::Space::StationColors);
    names.sort();
    QCOMPARE(names, storedNames);
    QCOMPARE(storage->getKitName(), QStringLiteral("Grill"));
}

void TestIntakeServer::stationNamesKeepTheSettingsSmall()
{
    // More station names than are remembered, each long: a POS that sends any names at all.
    constexpr int Names = StorageHelper::MaxRememberedStations + 50;
    QList<StationSpec> stations;
    // The number comes first and is padded to four digits, as in "0007 nnn...". Names are told
    // apart by their first 64 characters, so a number behind the 2048 letters would have made them
    // all one station.
    for (int i = 0; i < Names; ++i)
        stations.append({ QStringLiteral("%1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(2048, QLatin1Char('n')) });
    QList<quint32> firstColours;
    // The same names are sent under two receipts, so the second order shows whether each one gets
    // its colour again. That includes the 50 that no longer fit into the settings, whose colours
    // cannot come from a stored entry.
    for (const QString receipt : { QStringLiteral("r1"), QStringLiteral("r2") }) {
        const auto response = m_fixture->exchange(post(json(orderMessage(receipt, receipt, stations))));
        QCOMPARE(response.raw, successReply());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), receipt == QLatin1String("r1") ? 1 : 2, Wait);
        const Order order = m_fixture->store.getSameOrder(receipt);
        QCOMPARE(order.stations.size(), Names);
        QList<quint32> colours;
        for (const Station &station : order.stations) {
            // Even a name that is not remembered has to get one of the palette's colours, not a
            // value from outside it.
            QVERIFY(std::find(StationColors::palette().cbegin(), StationColors::palette().cend(),
                              station.colorCode) != StationColors::palette().cend());
            colours.append(station.colorCode);
        }
        // A name keeps its colour from order to order, remembered or not.
        if (firstColours.isEmpty())
            firstColours = colours;
        QCOMPARE(colours, firstColours);
    }
    SettingsStore *settings = StorageHelper::instance()->settings();
    QCOMPARE(settings->count(SettingsStore::Space::StationColors),
             qsizetype(StorageHelper::MaxRememberedStations));
    // The file is written with a delay, so its size means something only after the flush. The
    // bound of 32768 bytes shows that names are stored cut: 16 of them at their full 2053
    // characters would already exceed it.
    QVERIFY(settings->flush());
    const qint64 size = QFileInfo(settings->filePath()).size();
    QVERIFY2(size < 32 * 1024, qPrintable(QString::number(size)));
}

// A clearing time that cannot be written is answered with an error and must be taken back
// completely: from memory at once, and from whatever the store writes later, or the POS would have
// been told "not saved" about a time that takes effect after all.
void TestIntakeServer::clearingTimeNotSavedIsNeverSaved()
{
    StorageHelper *storage = StorageHelper::instance();
    SettingsStore *settings = storage->settings();
    storage->setCacheRestart(QStringLiteral("00:00"));
    QVERIFY(settings->flush());
    // The retries follow within 20 to 40 ms, so the test does not have to wait for the normal
    // delays.
    settings->setRetryDelays(20, 40);
    // A folder where the file goes: no write can land, as on a read-only disk.
    const QString path = settings->filePath();
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));

    const auto response = m_fixture->exchange(RawHttpConnection::request("GET", "/?cacheRestart=07:30"));
    QVERIFY(response.complete);
    QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
    QVERIFY2(response.body.contains("Clearing time not saved: "), response.body.constData());
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("00:00"));

    // The disk comes back: the retries land, and the time refused is not among what they write.
    QVERIFY(QDir().rmdir(path));
    // Another change gives the store something new to write. Finding "Grill" in the file later
    // proves that it was written after the disk came back and is not the old content.
    storage->setKitName(QStringLiteral("Grill"));
    QTRY_VERIFY_WITH_TIMEOUT(!settings->isWriteFailing() && !settings->hasPendingWrite(), Wait);
    QTest::qWait(100); // retries still due would write now
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("\"Grill\""));
    QVERIFY(written.contains("\"00:00\""));
    QVERIFY(!written.contains("07:30"));
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("00:00"));
    settings->setRetryDelays(SettingsStore::FirstRetryMsecs, SettingsStore::LastRetryMsecs);
}

// The harder case: two times are refused together. The second replaced the first in memory, so
// taking back only the latest change would bring up 07:30, which was refused as well. Both must
// lead back to 00:00.
void TestIntakeServer::clearingTimesNotSavedTogetherAreNeverSaved()
{
    StorageHelper *storage = StorageHelper::instance();
    SettingsStore *settings = storage->settings();
    storage->setCacheRestart(QStringLiteral("00:00"));
    QVERIFY(settings->flush());
    settings->setRetryDelays(20, 40);
    // A disk that refuses every write, and holds the first one until let go (at most 10 s),
    // so the second time arrives while the first is still being written.
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> refusing{ true };
    // Stands in for the write to disk and runs away from this thread. Each call reports that it
    // has begun, then waits for a permit, and refuses while the flag is set. The flag is atomic
    // because the test changes it while a write may be reading it.
    settings->setWriteFunction([&](const QString &file, const QByteArray &data, QString *error) {
        started.release();
        release.tryAcquire(1, 10000);
        if (refusing) {
            *error = QStringLiteral("Read-only file system");
            return false;
        }
        return SettingsStore::writeFile(file, data, error);
    });
    // Runs also when a failed check leaves the test early. The permits come first, or flush()
    // would wait for a write that is still held. The write function is taken out before its
    // captured locals end: the guard is declared after them and so runs before they are destroyed.
    const auto restore = qScopeGuard([&] {
        release.release(100);
        settings->flush();
        settings->setWriteFunction({});
        settings->setRetryDelays(SettingsStore::FirstRetryMsecs, SettingsStore::LastRetryMsecs);
    });

    RawHttpConnection first;
    QVERIFY(first.connectTo(Local, m_fixture->port, Wait));
    first.send(RawHttpConnection::request("GET", "/?cacheRestart=07:30"));
    // Once this permit is there the first write is under way and held, so the next time asked for
    // cannot be part of it.
    QTRY_VERIFY_WITH_TIMEOUT(started.available() > 0, Wait);
    RawHttpConnection second;
    QVERIFY(second.connectTo(Local, m_fixture->port, Wait));
    second.send(RawHttpConnection::request("GET", "/?cacheRestart=07:45"));
    // No reply within 300 ms: the answer waits for the disk. The new time is already in memory,
    // though, as the next check shows.
    QVERIFY(!second.readResponse(300).complete);
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("07:45"));

    release.release(100);
    for (RawHttpConnection *connection : { &first, &second }) {
        const auto response = connection->readResponse(Wait);
        QVERIFY(response.complete);
        QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
        QVERIFY2(response.body.contains("Clearing time not saved: "), response.body.constData());
    }
    // Not 07:30: the value falls back past both refused times to the last one that was really
    // stored.
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("00:00"));

    // The disk comes back: neither refused time is among what the retries write.
    refusing = false;
    storage->setKitName(QStringLiteral("Grill"));
    QTRY_VERIFY_WITH_TIMEOUT(!settings->isWriteFailing() && !settings->hasPendingWrite(), Wait);
    QTest::qWait(100); // retries still due would write now
    QFile file(settings->filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("\"Grill\""));
    QVERIFY(written.contains("\"00:00\""));
    QVERIFY(!written.contains("07:30"));
    QVERIFY(!written.contains("07:45"));
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("00:00"));
}

// Writing the settings must block neither the intake nor the UI thread. The test hangs a write and
// then uses the server as usual: an order and a test message are answered meanwhile, while a
// clearing time, whose reply promises that it is stored, has to wait.
void TestIntakeServer::aHangingSettingsDiskHoldsUpNoOne()
{
    StorageHelper *storage = StorageHelper::instance();
    SettingsStore *settings = storage->settings();
    storage->setKitName(QStringLiteral("Grill"));
    QVERIFY(settings->flush());
    // A disk that hangs until let go (at most 10 s, so a write on this thread fails the
    // checks instead of hanging the test).
    QSemaphore started;
    QSemaphore release;
    // Counts the writes that have finished. As long as it is 0, any reply already received was
    // given while the disk was still hanging.
    std::atomic<int> returned{ 0 };
    settings->setWriteFunction([&](const QString &file, const QByteArray &data, QString *error) {
        started.release();
        release.tryAcquire(1, 10000);
        const bool ok = SettingsStore::writeFile(file, data, error);
        ++returned;
        return ok;
    });
    const auto restore = qScopeGuard([&] {
        release.release(100);
        settings->flush();
        settings->setWriteFunction({});
    });

    // A new station's colour is a settings write.
    QCOMPARE(m_fixture->exchange(post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"),
                                                        { { QStringLiteral("Wok") } }))))
                     .raw,
             successReply());
    QTRY_VERIFY_WITH_TIMEOUT(started.available() > 0, Wait);

    // While it hangs, what the UI thread answers is answered: a test message, and a clearing
    // time only once it is on disk.
    QSignalSpy testDialog(m_fixture->home.get(), &MyHomePageState::testDialogRequested);
    const auto test = m_fixture->exchange(post("{\"type\":\"test\",\"payload\":\"Printer\"}"));
    QCOMPARE(test.raw, successReply());
    QCOMPARE(testDialog.size(), 1);
    QCOMPARE(returned.load(), 0); // answered while the disk still hangs
    RawHttpConnection clearing;
    QVERIFY(clearing.connectTo(Local, m_fixture->port, Wait));
    clearing.send(RawHttpConnection::request("GET", "/?cacheRestart=08:15"));
    QVERIFY(!clearing.readResponse(300).complete);
    // The time is visible in memory before it is on disk. Only its reply is held back.
    QCOMPARE(storage->getCacheRestart(), QStringLiteral("08:15"));
    QCOMPARE(returned.load(), 0);

    release.release(100);
    const auto answer = clearing.readResponse(Wait);
    QVERIFY(answer.complete);
    QCOMPARE(answer.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QFile file(settings->filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The station's colour was in the write that hung, the clearing time came after it. With the
    // reply in hand the file has to hold both.
    QVERIFY(written.contains("\"Wok\""));
    QVERIFY(written.contains("\"08:15\""));
}

void TestIntakeServer::orderIsOnDiskWhenAnswered()
{
    // Many orders in flight share commits; each reply must find its order in the file.
    constexpr int Orders = 20;
    // The counter runs for the life of the journal, so the test works with the difference.
    const quint64 commitsBefore = m_fixture->home->journal()->commitCount();
    std::vector<std::unique_ptr<RawHttpConnection>> clients;
    for (int i = 0; i < Orders; ++i) {
        clients.push_back(std::make_unique<RawHttpConnection>());
        // All connections are made before the first order is sent. Connecting in between would
        // space the orders out and leave fewer of them to share a commit.
        QVERIFY(clients.back()->connectTo(Local, m_fixture->port, Wait));
    }
    // All sent at once, not each after the last was answered (which would leave nothing to
    // share a commit with on a fast disk or a slow build).
    for (int i = 0; i < Orders; ++i) {
        clients[i]->send(post(json(orderMessage(QStringLiteral("r%1").arg(i), QStringLiteral("c%1").arg(i),
                                                { { QStringLiteral("Grill") } }))));
        // Pushes the bytes to the system at once instead of leaving them for the event loop, so
        // the orders really go out together.
        clients[i]->socket()->flush();
    }
    for (int i = 0; i < Orders; ++i) {
        const auto response = clients[i]->readResponse(Wait);
        QVERIFY(response.complete);
        QCOMPARE(response.raw, successReply());
        // Read straight from the file at the moment the reply is seen: in the journal, or in
        // the stored list once a save reflected it.
        const QString id = QStringLiteral("\"receiptId\":\"r%1\"").arg(i);
        // The journal is read first and the stored list second. An order that a save moves from
        // one to the other between the two reads is then still found in the list; the other way
        // round it could be missed in both.
        QStringList found = journalMessages(m_fixture->databasePath());
        const std::optional<QJsonArray> stored = OrderBox::readFile(m_fixture->databasePath());
        QVERIFY(stored);
        // Stored orders are put into the same text form as the journal's messages, so one search
        // covers both. The search text ends with the closing quote, which keeps "r1" from matching
        // "r10".
        for (const QJsonValue &value : *stored)
            found.append(QStringLiteral("\"receiptId\":\"%1\"").arg(Order::fromJson(value.toObject()).id));
        QVERIFY2(std::any_of(found.cbegin(), found.cend(),
                             [&id](const QString &text) { return text.contains(id); }),
                 qPrintable(id));
    }
    QCOMPARE(m_fixture->home->pendingOrderReplies(), 0);
    // Orders that arrive while a commit runs share the next one.
    const quint64 commits = m_fixture->home->journal()->commitCount() - commitsBefore;
    // At most 10 commits for 20 orders, so on average at least two orders shared one.
    QVERIFY2(commits <= Orders / 2, qPrintable(QString::number(commits)));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), Orders, Wait);
}

// An order is answered and shown only after its commit. The test stops the commit with a lock,
// sees that neither a reply nor an order appears, then lets go and sees both come.
void TestIntakeServer::noReplyBeforeTheWriteEnds()
{
    // Another connection holds the database's write lock, so the journal cannot commit.
    WriteLockHolder lock(m_fixture->databasePath());
    QVERIFY(lock.isLocked());

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }))));
    // The request has been taken and its reply is owed. Without this wait the silence below could
    // simply mean that the order had not arrived yet.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 1, Wait);
    // Well inside the driver's busy time-out: the commit waits, and so do the reply and the
    // board.
    QTest::qWait(400);
    QVERIFY(client.pending().isEmpty());
    QVERIFY(m_fixture->store.getOrders().isEmpty());

    QVERIFY(lock.release());
    const auto response = client.readResponse(Wait);
    QCOMPARE(response.raw, successReply());
    const QStringList journaled = journalMessages(m_fixture->databasePath());
    QCOMPARE(journaled.size(), 1);
    QVERIFY(journaled.first().contains(QStringLiteral("\"receiptId\":\"r1\"")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), 1, Wait);
    // The board keeps the sequence number of the last journal message merged into it. The database
    // is new, so the first order has number 1.
    QCOMPARE(m_fixture->store.journalSeq(), quint64(1));
}

// The second order has another id but the same cid, so it joins the first instead of making a
// second entry. The newer id wins, the new station goes in front, and B takes the second palette
// colour because A already has the first.
void TestIntakeServer::repeatedReceiptMerges()
{
    auto response = m_fixture->exchange(
            post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }))));
    QCOMPARE(response.raw, successReply());
    response = m_fixture->exchange(
            post(json(orderMessage(QStringLiteral("r2"), QStringLiteral("c1"), { { QStringLiteral("B") } }))));
    QCOMPARE(response.raw, successReply());

    QCOMPARE(m_fixture->store.getOrders().size(), 1);
    const Order order = m_fixture->store.getOrders().first();
    QCOMPARE(order.id, QStringLiteral("r2"));
    QCOMPARE(order.stations.size(), 2);
    QCOMPARE(order.stations.at(0).name, QStringLiteral("B"));
    QCOMPARE(order.stations.at(1).name, QStringLiteral("A"));
    QCOMPARE(order.stations.at(0).colorCode, quint32(0xFFFD9C3F));
}

void TestIntakeServer::tableUpdate_data()
{
    QTest::addColumn<QString>("storedCid");
    // Pasted into the message as it stands, so a row can send a string, a bare number or, when
    // empty, no receiptCid key at all. The number 42 has to find the receipt whose cid is the text
    // "42".
    QTest::addColumn<QByteArray>("receiptCid"); // JSON text
    QTest::addColumn<bool>("found");

    QTest::newRow("found") << QStringLiteral("c1") << QByteArray("\"c1\"") << true;
    QTest::newRow("found by a number's text") << QStringLiteral("42") << QByteArray("42") << true;
    QTest::newRow("not found") << QStringLiteral("c1") << QByteArray("\"c2\"") << false;
    QTest::newRow("missing cid is null") << QStringLiteral("c1") << QByteArray() << false;
}

void TestIntakeServer::tableUpdate()
{
    QFETCH(QString, storedCid);
    QFETCH(QByteArray, receiptCid);
    QFETCH(bool, found);
    StorageHelper *storage = StorageHelper::instance();
    // The notice is built from translations, so language and texts are set here and the expected
    // strings do not depend on what the program comes with.
    storage->setKitLanguage(QStringLiteral("en"));
    storage->setTranslation(QStringLiteral("table_updated"),
                            QJsonObject{ { QStringLiteral("en"), QStringLiteral("Table updated") } });
    storage->setTranslation(QStringLiteral("table_name_updated"),
                            QJsonObject{ { QStringLiteral("en"),
                                           QStringLiteral("Order №{orderNumber} is now at {tableName}") } });

    auto response = m_fixture->exchange(
            post(json(orderMessage(QStringLiteral("77"), storedCid, { { QStringLiteral("A") } }))));
    QCOMPARE(response.raw, successReply());
    QSignalSpy notice(m_fixture->home.get(), &MyHomePageState::styledNoticeRequested);

    const QByteArray body = "{\"type\":\"tableUpdate\",\"payload\":{\"tableName\":\"T{orderNumber}\""
            + (receiptCid.isEmpty() ? QByteArray() : ",\"receiptCid\":" + receiptCid) + "}}";
    response = m_fixture->exchange(post(body));
    QVERIFY(response.complete);
    // The reply is the same whether or not the receipt was found. The difference shows on the
    // board and in the notice.
    QCOMPARE(response.raw, successReply());

    const Order order = m_fixture->store.getOrders().first();
    if (found) {
        QCOMPARE(order.tableName, QStringLiteral("T{orderNumber}"));
        QCOMPARE(notice.size(), 1);
        // The table name sent contains "{orderNumber}" itself. Filling in the placeholders one
        // after the other over the whole text could replace that too and give "T77"; the name has
        // to stay as it came.
        QCOMPARE(notice.at(0).at(0).toString(), QStringLiteral("Table updated"));
        // A table name that looks like a placeholder stays as sent.
        QCOMPARE(notice.at(0).at(1).toString(), QStringLiteral("Order №77 is now at T{orderNumber}"));
    } else {
        // "T5" is the table name that orders from the fixtures carry, so it stands for "unchanged"
        // here and in the next test.
        QCOMPARE(order.tableName, QStringLiteral("T5"));
        QCOMPARE(notice.size(), 0);
    }
}

// After dispose() the server still answers, but a table update can no longer be carried out and
// gets an error. A test message in the same state still gets success, as testMessage() shows.
void TestIntakeServer::tableUpdateAfterHomePageGone()
{
    auto response = m_fixture->exchange(
            post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }))));
    QCOMPARE(response.raw, successReply());
    QSignalSpy notice(m_fixture->home.get(), &MyHomePageState::styledNoticeRequested);
    m_fixture->home->dispose();

    response = m_fixture->exchange(
            post("{\"type\":\"tableUpdate\",\"payload\":{\"tableName\":\"T9\",\"receiptCid\":\"c1\"}}"));
    QVERIFY(response.complete);
    QCOMPARE(response.raw, errorReply("Table not updated: the order board is closed"));
    QCOMPARE(m_fixture->store.getOrders().first().tableName, QStringLiteral("T5"));
    QCOMPARE(notice.size(), 0);
}

// Two things hold a notice back: an overlay that is already visible and the show type "off". The
// other rows ask for exactly one page for one order.
void TestIntakeServer::notification_data()
{
    QTest::addColumn<bool>("overlayVisible");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<int>("notices");

    QTest::newRow("shown") << false << QStringLiteral("click") << 1;
    QTest::newRow("automatic") << false << QStringLiteral("auto") << 1;
    QTest::newRow("overlay already visible") << true << QStringLiteral("click") << 0;
    QTest::newRow("show type off") << false << QStringLiteral("off") << 0;
}

void TestIntakeServer::notification()
{
    QFETCH(bool, overlayVisible);
    QFETCH(QString, showType);
    QFETCH(int, notices);
    StorageHelper::instance()->setShowType(showType);
    m_fixture->home->setNotificationOverlayVisible(overlayVisible);
    QSignalSpy notifyPage(m_fixture->home.get(), &MyHomePageState::notifyPageRequested);

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }))));
    const auto response = client.readResponse(Wait);
    QCOMPARE(response.raw, successReply());
    // Checked as soon as the reply is in, with no further wait: the page has been asked for by
    // then.
    QCOMPARE(notifyPage.size(), notices);
}

// A failed commit must leave nothing behind: the POS gets an error and will send the order again,
// so an order kept or shown now would appear twice. The warning on the board lasts until a later
// commit succeeds.
void TestIntakeServer::unsavedOrderGetsError()
{
    // Another writer holds the file past the journal's busy time: the commit fails.
    QSignalSpy notifyPage(m_fixture->home.get(), &MyHomePageState::notifyPageRequested);
    // Far below the time the client waits for its reply, so the failure arrives as a reply and not
    // as a time-out of the test.
    m_fixture->home->setJournalBusyTimeout(100);
    {
        // The lock lives in this block only. Once all three orders have failed the file is free
        // again for the order at the end.
        WriteLockHolder lock(m_fixture->databasePath());
        QVERIFY(lock.isLocked());
        std::vector<std::unique_ptr<RawHttpConnection>> clients;
        for (int i = 0; i < 3; ++i) {
            auto client = std::make_unique<RawHttpConnection>();
            QVERIFY(client->connectTo(Local, m_fixture->port, Wait));
            client->send(post(json(orderMessage(QStringLiteral("r%1").arg(i), QStringLiteral("c%1").arg(i),
                                                { { QStringLiteral("A") } }))));
            clients.push_back(std::move(client));
        }
        for (const auto &client : clients) {
            const auto response = client->readResponse(Wait);
            QVERIFY(response.complete);
            QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
            const QString error = QJsonDocument::fromJson(response.body).object()
                                          .value(QLatin1String("errorMessage")).toString();
            QVERIFY2(error.startsWith(QStringLiteral("Order not saved: ")), qPrintable(error));
        }
    }
    // The board says orders are not being saved, and why, while it lasts.
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->store.storageWarning().contains(QStringLiteral("locked")),
                             Wait);
    // Nothing of them was kept or shown, so a resend cannot double a receipt.
    QTest::qWait(100);
    QVERIFY(m_fixture->store.getOrders().isEmpty());
    QCOMPARE(notifyPage.size(), 0);
    QVERIFY(journalMessages(m_fixture->databasePath()).isEmpty());
    QCOMPARE(m_fixture->home->pendingOrderReplies(), 0);

    // The next order is taken again.
    QCOMPARE(m_fixture->exchange(post(json(orderMessage(QStringLiteral("r9"), QStringLiteral("c9"),
                                                        { { QStringLiteral("A") } })))).raw,
             successReply());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), 1, Wait);
    // A commit landed: the warning goes.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.storageWarning(), QString(), Wait);
}

// Orders are answered by the commit they were part of. A failure must reach its own order alone,
// and the success of the next commit must not be reported to the one that failed.
void TestIntakeServer::eachCommitAnswersItsOwnOrders()
{
    // The first commit waits on another writer past its busy time and fails; the orders that
    // arrive meanwhile go in the next one, which finds the file free.
    QSignalSpy notifyPage(m_fixture->home.get(), &MyHomePageState::notifyPageRequested);
    m_fixture->home->setJournalBusyTimeout(500);
    const quint64 commitsBefore = m_fixture->home->journal()->commitCount();
    const auto message = [](const QString &id) {
        return post(json(orderMessage(QStringLiteral("r") + id, QStringLiteral("c") + id,
                                      { { QStringLiteral("Grill") } })));
    };
    auto lock = std::make_unique<WriteLockHolder>(m_fixture->databasePath());
    QVERIFY(lock->isLocked());
    RawHttpConnection failed;
    QVERIFY(failed.connectTo(Local, m_fixture->port, Wait));
    failed.send(message(QStringLiteral("1")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 1, Wait);
    // The order counts as pending before its commit starts. The short pause lets that commit
    // begin, so the next orders cannot join it and have to go into another one.
    QTest::qWait(100); // its commit has begun, and waits
    // The later ones may wait longer: each order's wait is its own.
    m_fixture->home->setJournalBusyTimeout(Wait);
    std::vector<std::unique_ptr<RawHttpConnection>> later;
    for (const QString &id : { QStringLiteral("2"), QStringLiteral("3") }) {
        auto client = std::make_unique<RawHttpConnection>();
        QVERIFY(client->connectTo(Local, m_fixture->port, Wait));
        client->send(message(id));
        client->socket()->flush();
        later.push_back(std::move(client));
    }

    const auto response = failed.readResponse(Wait);
    QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
    QVERIFY2(response.body.contains("Order not saved: "), response.body.constData());
    // The first commit has failed by now, while the later orders still have most of their time
    // left. Freeing the file lets them through.
    lock.reset(); // while the next commit still waits
    for (const auto &client : later)
        QCOMPARE(client->readResponse(Wait).raw, successReply());
    QVERIFY(m_fixture->home->journal()->commitCount() - commitsBefore >= 2);

    // Only the failed commit's order is missing from the board and from the file.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), 2, Wait);
    QStringList shown;
    for (const Order &order : m_fixture->store.getOrders())
        shown.append(order.id);
    shown.sort();
    QCOMPARE(shown, (QStringList{ QStringLiteral("r2"), QStringLiteral("r3") }));
    // Two notices for three orders: the failed one was not announced.
    QCOMPARE(notifyPage.size(), 2);
    QStringList kept = journalMessages(m_fixture->databasePath());
    const std::optional<QJsonArray> stored = OrderBox::readFile(m_fixture->databasePath());
    QVERIFY(stored);
    for (const QJsonValue &value : *stored)
        kept.append(QStringLiteral("\"receiptId\":\"%1\"").arg(Order::fromJson(value.toObject()).id));
    // Looks for a receipt in the journal messages and in the stored orders together, since a save
    // may have moved an order from one to the other by now.
    const auto has = [&kept](const char *id) {
        return std::any_of(kept.cbegin(), kept.cend(), [id](const QString &text) {
            return text.contains(QStringLiteral("\"receiptId\":\"%1\"").arg(QLatin1String(id)));
        });
    };
    QVERIFY(!has("r1"));
    QVERIFY(has("r2") && has("r3"));
    QCOMPARE(m_fixture->home->pendingOrderReplies(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.storageWarning(), QString(), Wait);
}

// Measures how long each order waits, and shows that requests which need no database are not
// delayed by those that do. GET, OPTIONS and the pickup page are served on the same thread as the
// waiting commits, so that thread must not block inside a commit.
void TestIntakeServer::lockedFileHoldsUpOnlyOrders()
{
    // Another writer holds the file for good. Each order gets the error reply within its own
    // wait, not behind the one before it; GET and OPTIONS are answered meanwhile.
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));
    // The guests' page beside it, on the same thread.
    const quint16 pickupPort = freePort();
    QSignalSpy pickupStarted(m_fixture->home.get(), &MyHomePageState::pickupStarted);
    QSignalSpy started(m_fixture->home.get(), &MyHomePageState::serverStarted);
    m_fixture->home->setPickupPort(pickupPort);
    // Starts the servers anew at the same address, now with the pickup port set. Both signals are
    // waited for, so the requests below meet the new server and not the one being replaced.
    m_fixture->home->startServer(QStringLiteral("127.0.0.1"));
    QVERIFY(pickupStarted.wait(Wait));
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Wait);
    constexpr int OrderWait = 1000;
    m_fixture->home->setJournalBusyTimeout(OrderWait);
    WriteLockHolder lock(m_fixture->databasePath());
    QVERIFY(lock.isLocked());

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<RawHttpConnection>> orders;
    std::vector<qint64> sent;
    std::vector<qint64> answered;
    // Sends one order and notes when it left and when the first byte of its reply came in. The
    // time of arrival is taken in readyRead, not when the test gets round to reading, so checks
    // running in between do not lengthen it. A value of -1 means no reply yet.
    const auto sendOrder = [&](int i) {
        auto client = std::make_unique<RawHttpConnection>();
        QVERIFY(client->connectTo(Local, m_fixture->port, Wait));
        const size_t index = orders.size();
        answered.push_back(-1);
        connect(client->socket(), &QIODevice::readyRead, this, [&answered, &clock, index] {
            if (answered[index] < 0)
                answered[index] = clock.elapsed();
        });
        sent.push_back(clock.elapsed());
        client->send(post(json(orderMessage(QStringLiteral("r%1").arg(i), QStringLiteral("c%1").arg(i),
                                            { { QStringLiteral("A") } }))));
        client->socket()->flush();
        orders.push_back(std::move(client));
    };
    // The orders leave about 100 ms apart, the second and third while the first one's commit is
    // already waiting. They must not have to sit out its wait before their own counts.
    sendOrder(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 1, Wait);
    QTest::qWait(100); // its commit waits for the file
    sendOrder(2);
    QTest::qWait(100);
    sendOrder(3);

    for (const QByteArray method : { QByteArray("GET"), QByteArray("OPTIONS") }) {
        QElapsedTimer asked;
        asked.start();
        const auto response = m_fixture->exchange(RawHttpConnection::request(method, "/"));
        QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 200 OK"));
        // Half of an order's wait. An answer held up until the first order had failed would take
        // longer than this.
        QVERIFY2(asked.elapsed() < 500, qPrintable(QString::number(asked.elapsed())));
    }
    QElapsedTimer asked;
    asked.start();
    const auto page = RawHttpConnection::exchange(Local, pickupPort,
                                                  RawHttpConnection::request("GET", "/state.json"), Wait);
    QCOMPARE(page.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QVERIFY2(asked.elapsed() < 500, qPrintable(QString::number(asked.elapsed())));
    // The orders still wait: the answers above did not come from behind them.
    QVERIFY(orders.front()->socket()->bytesAvailable() == 0 && answered.front() < 0);

    // Waits with the event loop running, so each readyRead is stamped as it comes. The bound is 4
    // x 1000 + 5000 ms, enough even if the orders were handled one after the other, so that
    // mistake shows up in the times below and not as a time-out here.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(answered.cbegin(), answered.cend(),
                                         [](qint64 at) { return at >= 0; }),
                             4 * OrderWait + Wait);
    for (size_t i = 0; i < orders.size(); ++i) {
        const auto response = orders[i]->readResponse(Wait);
        QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
        QVERIFY2(response.body.contains("Order not saved: "), response.body.constData());
        // Behind the first order's commit, the later ones would wait about 1.8 and 1.9 waits;
        // a wait summed from sleeps that overran ends well past its bound.
        const qint64 waited = answered[i] - sent[i];
        // With a wait of 1000 ms, each order must get its error after 950 to 1249 ms, counted from
        // its own sending. Too early would mean that it did not use its wait, too late that it
        // also sat through another's.
        QVERIFY2(waited >= OrderWait - 50 && waited < OrderWait + 250,
                 qPrintable(QStringLiteral("order %1 waited %2 ms").arg(i + 1).arg(waited)));
    }
    QCOMPARE(m_fixture->home->pendingOrderReplies(), 0);
    QVERIFY(m_fixture->store.getOrders().isEmpty());
}

// The wait belongs to the order and not to the commit. When a shared commit fails because one
// order's time is up, the others in it must be tried again and not fail along with it.
void TestIntakeServer::orderWithWaitLeftIsTriedAgain()
{
    // Two orders share a commit that fails when the first one's wait is spent: the second,
    // with wait left, is tried again and stored once the file is free.
    const auto message = [](const QString &id) {
        return post(json(orderMessage(QStringLiteral("r") + id, QStringLiteral("c") + id,
                                      { { QStringLiteral("Grill") } })));
    };
    auto lock = std::make_unique<WriteLockHolder>(m_fixture->databasePath());
    QVERIFY(lock->isLocked());
    m_fixture->home->setJournalBusyTimeout(300);
    RawHttpConnection first;
    QVERIFY(first.connectTo(Local, m_fixture->port, Wait));
    first.send(message(QStringLiteral("1")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 1, Wait);
    RawHttpConnection hurried;
    QVERIFY(hurried.connectTo(Local, m_fixture->port, Wait));
    hurried.send(message(QStringLiteral("2")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 2, Wait);
    // The first two orders were taken with 300 ms, the third gets 5 seconds. Waiting for the
    // pending count before each change makes sure that the order before it was taken under the old
    // value.
    m_fixture->home->setJournalBusyTimeout(Wait);
    RawHttpConnection patient;
    QVERIFY(patient.connectTo(Local, m_fixture->port, Wait));
    patient.send(message(QStringLiteral("3")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 3, Wait);

    for (RawHttpConnection *failed : { &first, &hurried }) {
        const auto response = failed->readResponse(Wait);
        QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
        QVERIFY2(response.body.contains("Order not saved: "), response.body.constData());
    }
    // Both hurried orders have their errors, and the one reply still owed belongs to the third.
    // The lock is held until here, so that order cannot have been stored before.
    QCOMPARE(m_fixture->home->pendingOrderReplies(), 1);
    lock.reset();
    QCOMPARE(patient.readResponse(Wait).raw, successReply());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), 1, Wait);
    QCOMPARE(m_fixture->store.getOrders().first().id, QStringLiteral("r3"));
    QCOMPARE(m_fixture->home->pendingOrderReplies(), 0);
}

// Two new stations that arrive together must not both be given the same palette place. Which
// connection is served first is open, so the keys are sorted before the comparison, and colorIndex
// has to count both.
void TestIntakeServer::ordersTogetherNeverShareAKey()
{
    RawHttpConnection first;
    RawHttpConnection second;
    QVERIFY(first.connectTo(Local, m_fixture->port, Wait));
    QVERIFY(second.connectTo(Local, m_fixture->port, Wait));
    first.send(post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("Grill") } }))));
    second.send(post(json(orderMessage(QStringLiteral("r2"), QStringLiteral("c2"), { { QStringLiteral("Bar") } }))));
    QCOMPARE(first.readResponse(Wait).raw, successReply());
    QCOMPARE(second.readResponse(Wait).raw, successReply());

    StorageHelper *storage = StorageHelper::instance();
    QStringList keys{ storage->getStationColor(QStringLiteral("Grill")),
                      storage->getStationColor(QStringLiteral("Bar")) };
    keys.sort();
    QCOMPARE(keys, (QStringList{ QStringLiteral("color1"), QStringLiteral("color2") }));
    QCOMPARE(storage->settings()->integer(QStringLiteral("colorIndex"), 0), qint64(2));
}

void TestIntakeServer::keepAliveServesSeveralRequests()
{
    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(RawHttpConnection::request("OPTIONS", "/"));
    QCOMPARE(client.readResponse(Wait).raw, reply("HTTP/1.1 200 OK", "application/json", "Ok"));
    client.send(post("{\"type\":\"test\",\"payload\":\"a\"}"));
    QCOMPARE(client.readResponse(Wait).raw, successReply());
    client.send(post("{\"type\":\"nope\"}"));
    QCOMPARE(client.readResponse(Wait).raw, errorReply("Unknown message type: nope"));
    // An error about a message's content does not end the connection, unlike a refusal by the
    // limits or the HTTP rules: a POS can go on with its next message here.
    QVERIFY(client.isConnected());
    QVERIFY(client.pending().isEmpty());
}

// A client that leaves without reading its reply must not leave anything behind: the order stays,
// the count of owed replies returns to 0, and the server goes on serving.
void TestIntakeServer::clientGoneBeforeReply()
{
    {
        RawHttpConnection client;
        QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
        client.send(post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }))));
        QVERIFY(QTest::qWaitFor([this] { return !m_fixture->store.getOrders().isEmpty(); }, Wait));
        client.close();
    }
    OrderBox *box = StorageHelper::instance()->orderBox();
    // The ticket names the last save asked for, and it is durable once that save is on disk. After
    // that nothing is left that could hold the reply back.
    QVERIFY(QTest::qWaitFor([box] { return box->isDurable(box->lastTicket()); }, Wait));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 0, Wait);
    QCOMPARE(m_fixture->exchange(post("{\"type\":\"test\",\"payload\":\"a\"}")).raw, successReply());
}

void TestIntakeServer::bodyLimit_data()
{
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<bool>("accepted");

    // The limit is 8388608 bytes (8 x 1024 x 1024) and is itself still allowed. The two rows
    // differ by one byte, which pins the comparison down.
    QTest::newRow("exactly the limit") << IntakeTcpServer::DefaultMaxBodyBytes << true;
    QTest::newRow("one byte over") << IntakeTcpServer::DefaultMaxBodyBytes + 1 << false;
}

void TestIntakeServer::bodyLimit()
{
    QFETCH(qint64, bodySize);
    QFETCH(bool, accepted);

    const QByteArray prefix = "{\"type\":\"test\",\"payload\":\"";
    const QByteArray suffix = "\"}";
    // The filler brings the body to its exact size: prefix and suffix take 26 + 2 bytes, so at the
    // limit 8388580 letters go between them. The body is valid JSON either way, which leaves its
    // size as the one reason to refuse it.
    const QByteArray body = prefix + QByteArray(bodySize - prefix.size() - suffix.size(), 'x') + suffix;
    QCOMPARE(body.size(), bodySize);

    RawHttpConnection big;
    QVERIFY(big.connectTo(Local, m_fixture->port, Wait));
    big.send(post(body));

    // Others are served while the big one is read or refused.
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("OPTIONS", "/")).statusLine,
             QByteArray("HTTP/1.1 200 OK"));

    // A much longer wait than elsewhere, as 8 MiB have to be sent, read and parsed first.
    const auto response = big.readResponse(20000);
    QVERIFY(response.complete);
    if (accepted) {
        QCOMPARE(response.raw, successReply());
        QVERIFY(big.isConnected());
        QCOMPARE(m_fixture->tcp()->oversizedRequests(), quint64(0));
    } else {
        QCOMPARE(response.raw, refusedReply("Request body larger than 8388608 bytes"));
        // After a refusal the server goes on reading for a while and throws the bytes away, since
        // closing with unread data could reset the connection and lose the reply. That drain takes
        // up to DrainMaxMsecs, which is why it is added to the wait.
        QVERIFY(big.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
        QCOMPARE(m_fixture->tcp()->oversizedRequests(), quint64(1));
    }
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("OPTIONS", "/")).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
}

// A chunked body does not say its size in advance, so the limit has to be applied while it
// arrives. Nine chunks of 1 MiB make 9437184 bytes, well over the 8388608 allowed, and the reply
// must be the same as for a body with a length.
void TestIntakeServer::chunkedBodyOverLimit()
{
    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 9; ++i)
        client.send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    client.send("0\r\n\r\n");
    const auto response = client.readResponse(20000);
    QVERIFY(response.complete);
    QCOMPARE(response.raw, refusedReply("Request body larger than 8388608 bytes"));
    QVERIFY(client.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
}

void TestIntakeServer::headOverLimit()
{
    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    // One header of 71680 bytes passes the limit of 65536 for the whole head. The request is
    // otherwise in order, so its size alone gets it refused.
    client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + QByteArray(70 * 1024, 'y') + "\r\n\r\n");
    const auto response = client.readResponse(Wait);
    QVERIFY(response.complete);
    QCOMPARE(response.raw, refusedReply("Request head larger than 65536 bytes"));
    QVERIFY(client.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
}

// The idle close has to work in every state of a connection: before any byte, inside a head,
// inside a body (7 of the 100 bytes announced) and after a complete exchange.
void TestIntakeServer::idleConnectionsAreClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing sent") << QByteArray();
    QTest::newRow("half a request head") << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    QTest::newRow("half a body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"type\"");
    QTest::newRow("after a reply") << RawHttpConnection::request("OPTIONS", "/");
}

void TestIntakeServer::idleConnectionsAreClosed()
{
    QFETCH(QByteArray, sent);
    constexpr int IdleMsecs = 300;
    m_fixture->configure([&](IntakeTcpServer *server) { server->setIdleTimeout(IdleMsecs); });

    RawHttpConnection idle;
    QVERIFY(idle.connectTo(Local, m_fixture->port, Wait));
    if (!sent.isEmpty())
        idle.send(sent);

    // Served meanwhile.
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("GET", "/")).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(idle.waitForClosed(IdleMsecs + Wait));
    // At least one, because the connection used for the GET may have been closed as idle too.
    QVERIFY(m_fixture->tcp()->idleClosed() >= 1);
    // A closed connection has to give its place back; otherwise idle clients would use up the
    // connection limit in time.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->tcp()->openConnections(), 0, Wait);
}

// When all places are taken, a new connection can push out one that is idle or slow, but not one
// whose order is being answered. The test fills every place with such orders, and the newcomer is
// then the one to be turned away.
void TestIntakeServer::connectionLimit()
{
    constexpr int Limit = 4;
    m_fixture->configure([&](IntakeTcpServer *server) { server->setMaxConnections(Limit); });

    // Every place taken by an order being answered (its file is locked): none can be let go.
    auto lock = std::make_unique<WriteLockHolder>(m_fixture->databasePath());
    QVERIFY(lock->isLocked());
    std::vector<std::unique_ptr<RawHttpConnection>> open;
    for (int i = 0; i < Limit; ++i) {
        auto client = std::make_unique<RawHttpConnection>();
        QVERIFY(client->connectTo(Local, m_fixture->port, Wait));
        const QString id = QStringLiteral("r%1").arg(i);
        client->send(post(json(orderMessage(id, id, { { QStringLiteral("A") } }))));
        open.push_back(std::move(client));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), Limit, Wait);
    QCOMPARE(m_fixture->tcp()->openConnections(), Limit);

    RawHttpConnection refused;
    // The result is left unchecked: the system may complete the connection before the server
    // closes it again. What counts is that the client is closed without having received a byte.
    refused.connectTo(Local, m_fixture->port, Wait);
    refused.send(RawHttpConnection::request("GET", "/"));
    QVERIFY(refused.waitForClosed(Wait));
    QVERIFY(refused.pending().isEmpty());
    QCOMPARE(m_fixture->tcp()->rejectedConnections(), quint64(1));

    // The open ones are still answered, and a freed place takes a new client.
    lock.reset();
    for (const auto &client : open)
        QCOMPARE(client->readResponse(Wait).raw, successReply());
    // Destroying the client closes its connection. The server notices a little later, so the count
    // is polled before the next client comes.
    open.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->tcp()->openConnections(), Limit - 1, Wait);
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("GET", "/")).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
}

// A new address moves the server: it listens at the new one, the stored address and the home page
// follow, and the old address no longer accepts connections.
void TestIntakeServer::rebindAfterAddressChange()
{
    StorageHelper *storage = StorageHelper::instance();
    QCOMPARE(storage->getServerIp(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_fixture->home->serverAddress(), QStringLiteral("127.0.0.1"));
    QVERIFY(m_fixture->network.isServerRunning());
    QSignalSpy started(m_fixture->home.get(), &MyHomePageState::serverStarted);

    m_fixture->address = QStringLiteral("127.0.0.2");
    m_fixture->home->connectivitySubscription()->poll();
    QVERIFY(started.wait(Wait));
    QCOMPARE(started.at(0).at(0).toString(), QStringLiteral("127.0.0.2"));
    QCOMPARE(storage->getServerIp(), QStringLiteral("127.0.0.2"));
    QCOMPARE(m_fixture->home->serverAddress(), QStringLiteral("127.0.0.2"));
    QVERIFY(m_fixture->network.isServerRunning());

    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("OPTIONS", "/"), Local2).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
    RawHttpConnection old;
    QVERIFY(!old.connectTo(Local, m_fixture->port, Wait));
}

// Losing the address is not a failed bind: no failure is signalled and the server is kept. The
// panel does report no connection, since no other device could reach the kit.
void TestIntakeServer::noAddressLeavesRunningServer()
{
    QSignalSpy failed(m_fixture->home.get(), &MyHomePageState::serverFailed);
    m_fixture->address.clear();
    m_fixture->home->connectivitySubscription()->poll();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->network.isServerRunning(), Wait);
    QVERIFY(m_fixture->network.showNoConnection());
    QCOMPARE(StorageHelper::instance()->getServerIp(), QString());
    QCOMPARE(failed.size(), 0);
    // A server already running is left running.
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("GET", "/")).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
}

void TestIntakeServer::bindFailureReportsNoConnection()
{
    QTcpServer squatter;
    // The squatter takes the same port at the second address. The fixture holds it at the first
    // only, so the two do not clash until the server tries to move.
    QVERIFY(squatter.listen(Local2, m_fixture->port));
    QSignalSpy failed(m_fixture->home.get(), &MyHomePageState::serverFailed);

    m_fixture->address = QStringLiteral("127.0.0.2");
    m_fixture->home->connectivitySubscription()->poll();
    QVERIFY(failed.wait(Wait));
    QVERIFY(!m_fixture->network.isServerRunning());
    QVERIFY(m_fixture->network.showNoConnection());
    // The server at the old address is not kept as a substitute: after a failed bind there is none
    // at all.
    QVERIFY(!m_fixture->home->intakeServer());

    // The next connectivity event binds again.
    squatter.close();
    QSignalSpy started(m_fixture->home.get(), &MyHomePageState::serverStarted);
    m_fixture->address = QStringLiteral("127.0.0.1");
    m_fixture->home->connectivitySubscription()->poll();
    QVERIFY(started.wait(Wait));
    QVERIFY(m_fixture->network.isServerRunning());
}

void TestIntakeServer::portFailureIsRetriedAndSaysWhy_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("squat");
    QTest::addColumn<QString>("key");
    QTest::newRow("in use by another program") << QStringLiteral("127.0.0.2") << true
                                               << QStringLiteral("kds_port_in_use");
    // A documentation address this computer does not have: the bind fails, nothing is sent.
    QTest::newRow("address gone") << QStringLiteral("192.0.2.1") << false
                                  << QStringLiteral("kds_port_address_gone");
}

void TestIntakeServer::portFailureIsRetriedAndSaysWhy()
{
    QFETCH(QString, address);
    QFETCH(bool, squat);
    QFETCH(QString, key);
    // Short, so that several attempts fit into the test. At the normal interval the wait for three
    // failures could run out.
    m_fixture->home->setRebindInterval(100);
    auto squatter = std::make_unique<QTcpServer>();
    if (squat)
        QVERIFY(squatter->listen(QHostAddress(address), m_fixture->port));
    QSignalSpy failed(m_fixture->home.get(), &MyHomePageState::serverFailed);
    QSignalSpy started(m_fixture->home.get(), &MyHomePageState::serverStarted);

    m_fixture->address = address;
    m_fixture->home->connectivitySubscription()->poll();
    QVERIFY(failed.wait(Wait));
    QVERIFY(!m_fixture->network.isServerRunning());
    // The panel names the port and why, not the network advice.
    QCOMPARE(m_fixture->network.failureKey(), key);
    QCOMPARE(m_fixture->network.failurePort(), int(m_fixture->port));
    // Tried again with no connectivity change.
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 3, Wait);
    QCOMPARE(started.size(), 0);

    // The address of the other row never appears on this computer, so there is no recovery to wait
    // for.
    if (!squat)
        return;
    // The other program lets go: served again on its own, and the reason goes.
    squatter.reset();
    // No poll() here either: the next attempt of the timer finds the port free.
    QVERIFY(started.wait(Wait));
    QVERIFY(m_fixture->network.isServerRunning());
    QCOMPARE(m_fixture->network.failureKey(), QString());
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("OPTIONS", "/"), Local2).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
}

// Sends the two requests a browser-based POS makes for one order. QNetworkAccessManager does not
// enforce CORS itself, so the headers a browser would insist on are checked by hand, on the
// preflight and on the POST. The manager is declared first and so outlives the replies.
void TestIntakeServer::corsPreflightThenPost()
{
    QNetworkAccessManager manager;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/orders").arg(m_fixture->port));

    QNetworkRequest preflight(url);
    preflight.setTransferTimeout(Wait);
    preflight.setRawHeader("Origin", "http://pos.example");
    preflight.setRawHeader("Access-Control-Request-Method", "POST");
    preflight.setRawHeader("Access-Control-Request-Headers", "content-type");
    std::unique_ptr<QNetworkReply> options(manager.sendCustomRequest(preflight, "OPTIONS"));
    QTRY_VERIFY_WITH_TIMEOUT(options->isFinished(), Wait);
    QCOMPARE(options->error(), QNetworkReply::NoError);
    QCOMPARE(options->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(options->rawHeader("Access-Control-Allow-Origin"), QByteArray("*"));
    QCOMPARE(options->rawHeader("Access-Control-Allow-Headers"), QByteArray("*"));
    QVERIFY(options->rawHeader("Access-Control-Allow-Methods").split(',').contains("POST"));
    QCOMPARE(options->readAll(), QByteArray("Ok"));

    QNetworkRequest request(url);
    request.setTransferTimeout(Wait);
    request.setRawHeader("Origin", "http://pos.example");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> posted(manager.post(
            request, json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }))));
    QTRY_VERIFY_WITH_TIMEOUT(posted->isFinished(), Wait);
    QCOMPARE(posted->error(), QNetworkReply::NoError);
    QCOMPARE(posted->rawHeader("Access-Control-Allow-Origin"), QByteArray("*"));
    QCOMPARE(posted->readAll(), QByteArray("{\"success\" : true}"));
    QCOMPARE(m_fixture->store.getOrders().size(), 1);
}

void TestIntakeServer::headReply_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("root") << QByteArray("/");
    QTest::newRow("query is not stored") << QByteArray("/?cacheRestart=05:00");
}

void TestIntakeServer::headReply()
{
    QFETCH(QByteArray, target);
    StorageHelper *storage = StorageHelper::instance();
    storage->setKitName(QStringLiteral("Grill"));
    const QString before = storage->getCacheRestart();

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    // Both requests go out in one write on one connection. Were any body sent after the HEAD
    // reply, those bytes would stand in front of the GET reply and spoil it.
    client.send(RawHttpConnection::request("HEAD", target) + RawHttpConnection::request("GET", "/"));
    const auto head = client.readResponse(Wait, true);
    QVERIFY(head.complete);
    const auto get = client.readResponse(Wait);
    QVERIFY(get.complete);
    // The headers a GET gets, Content-Length included, and nothing after them.
    QCOMPARE(head.raw, get.raw.left(get.raw.size() - get.body.size()));
    QVERIFY(get.body.startsWith("{\"success\" : true, \"name\" : \"Grill\""));
    QVERIFY(client.pending().isEmpty());
    // A GET with this query would have stored 05:00. A HEAD asks about a reply and must not change
    // anything.
    QCOMPARE(storage->getCacheRestart(), before);
}

void TestIntakeServer::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("error");

    const QByteArray notHttp = "Not an HTTP request";
    QTest::newRow("garbage line") << QByteArray("GARBAGE\r\n\r\n") << notHttp;
    // With no line end the server cannot know whether more is coming, but no HTTP request can
    // begin this way. It has to refuse at once and not wait for a time-out.
    QTest::newRow("garbage, no line end") << QByteArray("GARBAGE") << notHttp;
    QTest::newRow("method alone") << QByteArray("POST\r\n\r\n") << notHttp;
    QTest::newRow("no version") << QByteArray("POST /\r\n\r\n") << notHttp;
    QTest::newRow("not HTTP/1") << QByteArray("GET / SPDY/3\r\n\r\n") << notHttp;
    // A target that is not one (RFC 9112): the parser drops the connection without a reply
    // at the space, and takes the control byte into the address.
    QTest::newRow("space in the target") << QByteArray("GET / x HTTP/1.1\r\n\r\n") << notHttp;
    // The literal is split because a hex escape takes every hex digit that follows: "\x05b" would
    // be one character and not the control byte followed by a "b".
    QTest::newRow("control byte in the target") << QByteArray("GET /a\x05" "b HTTP/1.1\r\n\r\n") << notHttp;
    QTest::newRow("two CRs after the version") << QByteArray("GET / HTTP/1.1\r\r\n\r\n") << notHttp;
    QTest::newRow("CR before the target") << QByteArray("OPTIONS \r / HTTP/1.1\n\n") << notHttp;

    // A second request rides along each: it must never be taken.
    const QByteArray smuggled = post("{\"type\":\"test\",\"payload\":\"smuggled\"}");
    // The parser would drop the length after its hundredth field and read the body as the
    // next request.
    QByteArray manyFields = "POST / HTTP/1.1\r\n";
    // The fillers use up all the fields allowed, so Content-Length is one too many. Were it just
    // dropped, the body would count as a request of its own.
    for (int i = 0; i < RequestFramer::MaxHeaderFields; ++i)
        manyFields += "X-Filler-" + QByteArray::number(i) + ": x\r\n";
    QTest::newRow("a length past the hundredth field")
            << manyFields + "Content-Length: " + QByteArray::number(smuggled.size())
                    + "\r\n\r\n" + smuggled
            << QByteArray("More than 100 request headers");
    // The larger length, 8388000, is still below the body limit of 8388608, so it is the
    // contradiction that gets the request refused and not its size. A reader that believed the
    // larger one would swallow the next request as body, one that believed the smaller would not.
    QTest::newRow("lengths differ")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 8388000\r\n\r\n{}")
                    + smuggled
            << QByteArray("Conflicting Content-Length headers");
    QTest::newRow("length and chunked")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}")
                    + smuggled
            << QByteArray("Both Content-Length and Transfer-Encoding");
    QTest::newRow("chunked and length")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n"
                          "2\r\n{}\r\n0\r\n\r\n")
                    + smuggled
            << QByteArray("Both Content-Length and Transfer-Encoding");
    // Only exactly "chunked" is taken: the parser would read any other list its own way.
    const QByteArray chunkedBody = "\r\n\r\n2\r\n{}\r\n0\r\n\r\n" + smuggled;
    const QByteArray unsupported = "Unsupported Transfer-Encoding";
    QTest::newRow("another coding before chunked")
            << "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked" + chunkedBody << unsupported;
    QTest::newRow("chunked twice")
            << "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked" + chunkedBody << unsupported;
    QTest::newRow("codings in two headers")
            << "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked" + chunkedBody
            << unsupported;
    QTest::newRow("another coding alone")
            << "POST / HTTP/1.1\r\nTransfer-Encoding: identity" + chunkedBody << unsupported;

    // Header lines the parser could read otherwise than this server does.
    const QByteArray malformed = "Malformed request header";
    // With the length header misread or ignored, the "{}" and what follows would be read as the
    // next request. The server therefore refuses the form itself and does not try to interpret it.
    QTest::newRow("space before the colon")
            << "POST / HTTP/1.1\r\nContent-Length : 2\r\n\r\n{}" + smuggled << malformed;
    QTest::newRow("tab before the colon")
            << "POST / HTTP/1.1\r\nContent-Length\t: 2\r\n\r\n{}" + smuggled << malformed;
    QTest::newRow("folded line")
            << "POST / HTTP/1.1\r\nX-Note: a\r\n b\r\nContent-Length: 2\r\n\r\n{}" + smuggled
            << malformed;
    QTest::newRow("blank before the first header")
            << "POST / HTTP/1.1\r\n Content-Length: 2\r\n\r\n{}" + smuggled << malformed;
    // The zero byte is added as an array of length one, because a string literal would end there
    // when turned into a byte array.
    QTest::newRow("NUL in a value")
            << "GET / HTTP/1.1\r\nX-Note: a" + QByteArray(1, '\0') + "b\r\n\r\n" + smuggled
            << malformed;
    QTest::newRow("CR in a value")
            << "GET / HTTP/1.1\r\nX-Note: a\rb\r\n\r\n" + smuggled << malformed;
    QTest::newRow("line without a colon")
            << "GET / HTTP/1.1\r\nX-Note\r\n\r\n" + smuggled << malformed;
    QTest::newRow("no name") << "GET / HTTP/1.1\r\n: x\r\n\r\n" + smuggled << malformed;
}

// Every row must end in the same way: one error reply that announces the close, then the close,
// and no second reply for the request riding along. The server itself is not affected, as the last
// request shows.
void TestIntakeServer::refusedRequests()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, error);
    QSignalSpy dialogs(m_fixture->home.get(), &MyHomePageState::testDialogRequested);

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(sent);
    const auto response = client.readResponse(Wait);
    QVERIFY(response.complete);
    QCOMPARE(response.raw, refusedReply(error));
    QVERIFY(client.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
    QVERIFY(client.pending().isEmpty());
    QCOMPARE(dialogs.size(), 0);
    // Everyone else is still served.
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("OPTIONS", "/")).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
}

// The reply to a HEAD has no body even when it is an error, or the client would take the body for
// the start of another reply.
void TestIntakeServer::refusedHeadHasNoBody_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("lengths differ")
            << QByteArray("HEAD / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n")
            << QByteArray("Conflicting Content-Length headers");
    QTest::newRow("length and chunked")
            << QByteArray("HEAD / HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("Both Content-Length and Transfer-Encoding");
    // This head never gets its blank line, but the method stands in its first few bytes. That is
    // enough to know that the refusal has to go without a body.
    QTest::newRow("head too large, never ended")
            << QByteArray("HEAD / HTTP/1.1\r\nX-Filler: ")
                    + QByteArray(IntakeTcpServer::MaxHeadBytes + 10, 'a')
            << QByteArray("Request head larger than 65536 bytes");
}

void TestIntakeServer::refusedHeadHasNoBody()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, error);

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(sent);
    const auto response = client.readResponse(Wait, true);
    QVERIFY(response.complete);
    QCOMPARE(response.raw, headOf(refusedReply(error)));
    QVERIFY(client.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
    QVERIFY(client.pending().isEmpty());
}

// The first request is answered while the body of the second is half read, so finishing one
// request must not disturb the state kept for the next.
void TestIntakeServer::chunkedBodyBehindAnotherRequest()
{
    const QByteArray body = "{\"type\":\"test\",\"payload\":\"chunked\"}";
    const QByteArray first = body.left(10);
    const QByteArray rest = body.mid(10);
    // The size in front is hexadecimal and leaves out the line ends: the first 10 bytes go out as
    // "a", CR LF, the bytes, CR LF.
    const auto chunk = [](const QByteArray &bytes) {
        return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    };
    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    // The OPTIONS is answered while the chunked body behind it is still arriving.
    client.send(RawHttpConnection::request("OPTIONS", "/")
                + "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                + chunk(first));
    QCOMPARE(client.readResponse(Wait).statusLine, QByteArray("HTTP/1.1 200 OK"));
    // The rest is sent once the first reply is in. The chunk of size 0 ends the body, and only now
    // can the message be answered.
    client.send(chunk(rest) + "0\r\n\r\n");
    QCOMPARE(client.readResponse(Wait).raw, successReply());
    QVERIFY(client.isConnected());
}

// HTTP/1.1 wants replies in the order of the requests. The order has to wait for its commit, so
// the replies that are ready sooner are held back behind it. The error in third place does not end
// the connection.
void TestIntakeServer::pipelinedRepliesKeepRequestOrder()
{
    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    // The order waits for the disk; the GET and OPTIONS behind it could be answered at once.
    client.send(post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } })))
                + RawHttpConnection::request("GET", "/")
                + post("{\"type\":\"nope\"}")
                + RawHttpConnection::request("OPTIONS", "/"));
    QCOMPARE(client.readResponse(Wait).raw, successReply());
    QVERIFY(client.readResponse(Wait).body.startsWith("{\"success\" : true, \"name\""));
    QCOMPARE(client.readResponse(Wait).raw, errorReply("Unknown message type: nope"));
    QCOMPARE(client.readResponse(Wait).raw, reply("HTTP/1.1 200 OK", "application/json", "Ok"));
    QVERIFY(client.isConnected());
}

void TestIntakeServer::pipelinedRequestsKeepTheirFlags_data()
{
    // Each round is sent in one write once the replies to the round before are in; its words
    // name the requests: an order, HEAD, GET, and "close", an OPTIONS asking to close.
    QTest::addColumn<QStringList>("rounds");
    // The second round shows whether a flag got stuck to the wrong request: if "this was a HEAD"
    // were mixed up between waiting requests, a GET would lose its body or a HEAD would get one.
    QTest::newRow("HEAD behind an order, then GET")
            << QStringList{ QStringLiteral("order HEAD GET"), QStringLiteral("GET HEAD") };
    QTest::newRow("GETs behind an order, then a close")
            << QStringList{ QStringLiteral("order GET GET"), QStringLiteral("close") };
    QTest::newRow("close at the end of a pipeline") << QStringList{ QStringLiteral("order HEAD close") };
}

void TestIntakeServer::pipelinedRequestsKeepTheirFlags()
{
    QFETCH(QStringList, rounds);
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    int orders = 0;
    bool closeAsked = false;
    for (const QString &round : rounds) {
        const QStringList names = round.split(QLatin1Char(' '));
        QByteArray sent;
        for (const QString &name : names)
            sent += namedRequest(name, &orders);
        client.send(sent);
        for (const QString &name : names) {
            // The client has to be told that no body follows, because the head of a HEAD reply
            // still names a Content-Length and it would wait for those bytes.
            const auto response = client.readResponse(Wait, name == QStringLiteral("HEAD"));
            QVERIFY2(response.complete, qPrintable(round + QStringLiteral(": ") + name));
            QCOMPARE(response.raw, namedReply(name));
        }
        closeAsked = names.last() == QStringLiteral("close");
    }
    // Nothing but the replies, and the connection ends when asked, well inside the idle close.
    QCOMPARE(client.waitForClosed(closeAsked ? Wait : 1000), closeAsked);
    QVERIFY(client.pending().isEmpty());
    QCOMPARE(m_fixture->store.getOrders().size(), orders);
}

// A refusal ends the connection, but the requests in front of it were valid and must get their
// replies first, also when those take a while to make.
void TestIntakeServer::refusalBehindWholeRequests_data()
{
    // The requests before the refused one are named as in the test above; all of them and
    // the refused one are sent in one write.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<bool>("headOnly");
    // The UI thread is held past the drain's quiet time, and with it the replies it gives.
    QTest::addColumn<bool>("uiHeld");

    const QByteArray garbage = "GARBAGE\r\n\r\n";
    const QByteArray notHttp = "Not an HTTP request";
    QTest::newRow("garbage behind two GETs")
            << QStringLiteral("GET GET") << garbage << notHttp << false << false;
    QTest::newRow("HEAD with another coding behind a GET")
            << QStringLiteral("GET")
            << QByteArray("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip\r\n\r\n")
            << QByteArray("Unsupported Transfer-Encoding") << true << false;
    QTest::newRow("garbage behind an order")
            << QStringLiteral("order") << garbage << notHttp << false << false;
    QTest::newRow("garbage behind a GET the UI thread answers")
            << QStringLiteral("clearing HEAD") << garbage << notHttp << false << true;
    // The length is one byte over the limit and no body is sent at all: the head is reason enough
    // to refuse.
    QTest::newRow("body over the limit behind an OPTIONS")
            << QStringLiteral("OPTIONS")
            << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 8388609\r\n\r\n")
            << QByteArray("Request body larger than 8388608 bytes") << false << false;
}

void TestIntakeServer::refusalBehindWholeRequests()
{
    QFETCH(QString, before);
    QFETCH(QByteArray, refused);
    QFETCH(QByteArray, error);
    QFETCH(bool, headOnly);
    QFETCH(bool, uiHeld);
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    const QStringList names = before.split(QLatin1Char(' '));
    int orders = 0;
    QByteArray sent;
    for (const QString &name : names)
        sent += namedRequest(name, &orders);
    client.send(sent + refused);
    if (uiHeld) {
        // Sends without running the event loop. The sleep that follows blocks this thread, and
        // with it the reply that the clearing GET needs, for three times the drain's quiet time. A
        // drain that counted that silence as the end would cut the reply off.
        QVERIFY(client.socket()->waitForBytesWritten(Wait));
        // The drain must not close the connection before the reply that comes from here.
        QThread::msleep(3 * IntakeTcpServer::DrainQuietMsecs);
    }
    // Every request before the refused one is answered, in order, then the refused one.
    for (const QString &name : names) {
        const auto response = client.readResponse(Wait, name == QStringLiteral("HEAD"));
        QVERIFY2(response.complete, qPrintable(name));
        QCOMPARE(response.raw, namedReply(name));
    }
    const auto response = client.readResponse(Wait, headOnly);
    QVERIFY(response.complete);
    QCOMPARE(response.raw, headOnly ? headOf(refusedReply(error)) : refusedReply(error));
    QVERIFY(client.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
    QVERIFY(client.pending().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), orders, Wait);
}

// The size counts the body as it is on the wire. In the refused row the data alone is 8387453
// bytes and within the limit; the 1156 bytes of chunk sizes and line ends bring it to 8388609.
void TestIntakeServer::chunkedBodyNearTheLimitBehindAnotherRequest_data()
{
    QTest::addColumn<qint64>("size"); // of the chunked body as sent, framing included
    QTest::addColumn<bool>("accepted");
    QTest::newRow("just under the limit") << IntakeTcpServer::DefaultMaxBodyBytes - 100 << true;
    QTest::newRow("just over the limit") << IntakeTcpServer::DefaultMaxBodyBytes + 1 << false;
}

void TestIntakeServer::chunkedBodyNearTheLimitBehindAnotherRequest()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);

    // Chunks of 64 KiB, and at the end one or two that make up the rest exactly.
    constexpr qint64 Chunk = 64 * 1024;
    // A chunk takes its size in hex digits, four bytes for two line ends, and the data: 65536 is
    // written as "10000", so a full chunk takes 5 + 4 + 65536 = 65545 bytes.
    const auto onWire = [](qint64 data) { return QByteArray::number(data, 16).size() + 4 + data; };
    QList<qint64> sizes;
    qint64 left = size - 5; // the last chunk, "0\r\n\r\n"
    while (left > 0) {
        qint64 data = left > onWire(Chunk) + 2000 ? Chunk : 0;
        // Looks for the one chunk that uses up the rest exactly, by trying how many digits its
        // size has. With 1000 bytes left, three digits leave 993, which is 3e1 and does have
        // three, so it fits. Some rests have no answer: of 21 bytes, one digit would leave 16,
        // which needs two, and two digits would leave 15, which needs one. A chunk of 1000 then
        // goes first and shifts the rest.
        for (int digits = 1; digits <= 8 && !data; ++digits) {
            if (left - 4 - digits > 0 && onWire(left - 4 - digits) == left)
                data = left - 4 - digits;
        }
        sizes.append(data ? data : 1000);
        left -= onWire(sizes.last());
    }
    QCOMPARE(left, qint64(0));
    qint64 bodySize = 0;
    for (const qint64 each : sizes)
        bodySize += each;
    const QByteArray prefix = "{\"type\":\"test\",\"payload\":\"";
    // The 2 stands for the closing quote and brace, so the message has exactly as many bytes as
    // the chunks carry. It is cut into them below.
    const QByteArray message = prefix + QByteArray(bodySize - prefix.size() - 2, 'x') + "\"}";
    QByteArray body;
    qint64 at = 0;
    for (const qint64 each : sizes) {
        body += QByteArray::number(each, 16) + "\r\n" + message.mid(at, each) + "\r\n";
        at += each;
    }
    body += "0\r\n\r\n";
    QCOMPARE(body.size(), size);

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    // The connection has to be accepted before the intake thread is held, since that thread is the
    // one that accepts it.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->tcp()->openConnections(), 1, Wait);
    // The intake thread is held while the requests pile up in the socket, so the OPTIONS is
    // answered with much of the body behind it already read from the connection.
    QSemaphore release;
    std::atomic<bool> held{ false };
    // The server lives on the intake thread, so the call is queued there and returns at once, and
    // that thread then waits inside it. The flag shows that the hold has begun; the bound of 20
    // seconds ends it if the test fails before the release.
    QMetaObject::invokeMethod(m_fixture->server(), [&] {
        held = true;
        release.tryAcquire(1, 4 * Wait);
    });
    QTRY_VERIFY_WITH_TIMEOUT(held.load(), Wait);
    const QByteArray sent = RawHttpConnection::request("OPTIONS", "/")
            + "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" + body;
    client.send(sent);
    // More than 64 KiB have left the client's buffer, so a good part of the body is waiting at the
    // server when its thread is let go.
    QTRY_VERIFY_WITH_TIMEOUT(client.socket()->bytesToWrite() < sent.size() - 64 * 1024, Wait);
    release.release();

    QCOMPARE(client.readResponse(Wait).raw, reply("HTTP/1.1 200 OK", "application/json", "Ok"));
    const auto response = client.readResponse(20000);
    QVERIFY(response.complete);
    if (accepted) {
        QCOMPARE(response.raw, successReply());
        QVERIFY(client.isConnected());
        QCOMPARE(m_fixture->tcp()->oversizedRequests(), quint64(0));
    } else {
        QCOMPARE(response.raw, refusedReply("Request body larger than 8388608 bytes"));
        QVERIFY(client.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
    }
}

void TestIntakeServer::closeWhenAsked_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("closed");

    // HTTP/1.1 keeps a connection open unless asked to close it, HTTP/1.0 closes it unless asked
    // to keep it. The header's name and value are compared without regard to case.
    QTest::newRow("1.1") << RawHttpConnection::request("OPTIONS", "/") << false;
    QTest::newRow("1.1 close")
            << RawHttpConnection::request("OPTIONS", "/", {}, { { "Connection", "close" } }) << true;
    QTest::newRow("1.1 close, any case")
            << RawHttpConnection::request("OPTIONS", "/", {}, { { "connection", "Close" } }) << true;
    QTest::newRow("1.0") << QByteArray("OPTIONS / HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("1.0 keep-alive")
            << QByteArray("OPTIONS / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << false;
    // The finished request gets its extra header by replacing the Host line with itself and the
    // new one. The reply to this order waits for a commit, so the wish to close has to be
    // remembered until then.
    QTest::newRow("order, close")
            << post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } })))
                       .replace("Host: 127.0.0.1\r\n", "Host: 127.0.0.1\r\nConnection: close\r\n")
            << true;
}

void TestIntakeServer::closeWhenAsked()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, closed);

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(sent);
    const auto response = client.readResponse(Wait);
    QVERIFY(response.complete);
    QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 200 OK"));
    // The reply says whether the connection ends after it.
    QCOMPARE(response.header("Connection"), closed ? QByteArray("close") : QByteArray());
    // Well inside the idle close.
    QCOMPARE(client.waitForClosed(1000), closed);
    QVERIFY(client.pending().isEmpty());
}

// Once a request asks for the close, the bytes behind it no longer count. An order among them must
// not be stored either: the POS gets no reply to it and will send it again.
void TestIntakeServer::nothingAfterAClose_data()
{
    // Requests named as above, all sent in one write: those up to the close are answered,
    // and nothing after it is taken, answered or stored.
    QTest::addColumn<QString>("answered");
    QTest::addColumn<QString>("after");
    // The test message is answered on the UI thread, so the close's reply waits behind it.
    QTest::newRow("an order behind a close") << QStringLiteral("test close") << QStringLiteral("order");
    QTest::newRow("orders behind HTTP/1.0") << QStringLiteral("test order close1.0")
                                            << QStringLiteral("order GET order");
    QTest::newRow("garbage behind a close") << QStringLiteral("test close") << QStringLiteral("GARBAGE");
    QTest::newRow("close first") << QStringLiteral("close") << QStringLiteral("order HEAD");
}

void TestIntakeServer::nothingAfterAClose()
{
    QFETCH(QString, answered);
    QFETCH(QString, after);
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    int orders = 0;
    QByteArray sent;
    const QStringList names = answered.split(QLatin1Char(' '));
    for (const QString &name : names)
        sent += namedRequest(name, &orders);
    // Taken before the requests behind the close are built, because building them raises the
    // counter further. Only the orders up to here may reach the board.
    const int ordersAnswered = orders;
    for (const QString &name : after.split(QLatin1Char(' ')))
        sent += namedRequest(name, &orders);
    client.send(sent);
    for (const QString &name : names) {
        const auto response = client.readResponse(Wait);
        QVERIFY2(response.complete, qPrintable(name));
        QCOMPARE(response.raw, namedReply(name));
    }
    QVERIFY(client.waitForClosed(Wait));
    QCOMPARE(client.pending(), QByteArray());
    // Let anything taken behind the close reach the board before counting.
    QTest::qWait(200);
    QCOMPARE(m_fixture->store.getOrders().size(), ordersAnswered);
}

void TestIntakeServer::expectContinue_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("before"); // requests named as above, sent with the head
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("firstAnswer"); // empty: none before the body is sent

    const QByteArray goOn = "HTTP/1.1 100 Continue\r\n\r\n";
    // 30 is the size of the message sent at the end: 26 bytes up to the payload, "ab", and the
    // closing quote and brace.
    QTest::newRow("body taken") << QByteArray("HTTP/1.1") << QString() << qint64(30) << goOn;
    QTest::newRow("body refused") << QByteArray("HTTP/1.1") << QString()
                                  << IntakeTcpServer::DefaultMaxBodyBytes + 1
                                  << refusedReply("Request body larger than 8388608 bytes");
    // An HTTP/1.0 client knows no interim replies: the expectation is ignored.
    QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0") << QString() << qint64(30) << QByteArray();
    // Its turn comes once the replies before it are out.
    QTest::newRow("behind an order") << QByteArray("HTTP/1.1") << QStringLiteral("order")
                                     << qint64(30) << successReply() + goOn;
    QTest::newRow("behind a GET the UI thread answers")
            << QByteArray("HTTP/1.1") << QStringLiteral("clearing") << qint64(30)
            << namedReply(QStringLiteral("clearing")) + goOn;
}

// A client that sends "Expect: 100-continue" holds its body back until it is told to go on. The
// interim reply must come in its turn, behind the replies still owed, and a body that would be
// refused gets the refusal instead, before any of it is sent.
void TestIntakeServer::expectContinue()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, before);
    QFETCH(qint64, length);
    QFETCH(QByteArray, firstAnswer);
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    int orders = 0;
    QByteArray sent;
    for (const QString &name : before.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        sent += namedRequest(name, &orders);
    client.send(sent + "POST / " + version
                + "\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: "
                + QByteArray::number(length) + "\r\n\r\n");
    if (!before.isEmpty()) {
        // The intake thread reads the head while the reply before it is still being made here.
        QVERIFY(client.socket()->waitForBytesWritten(Wait));
        QThread::msleep(300);
    }
    // Nothing of the body is sent before the answer.
    if (firstAnswer.isEmpty())
        QTest::qWait(300);
    else
        QVERIFY(QTest::qWaitFor([&] { return client.pending().size() >= firstAnswer.size(); }, Wait));
    // Compared as a whole, so an interim reply in the wrong place, twice, or for HTTP/1.0 would
    // show.
    QCOMPARE(client.pending(), firstAnswer);
    if (length > IntakeTcpServer::DefaultMaxBodyBytes) {
        QVERIFY(client.waitForClosed(IntakeTcpServer::DrainMaxMsecs + Wait));
        return;
    }
    const QByteArray body = "{\"type\":\"test\",\"payload\":\"ab\"}";
    QCOMPARE(body.size(), length);
    client.send(body);
    // An HTTP/1.0 request without keep-alive ends the connection.
    const QByteArray success = version == "HTTP/1.0" ? lastReply(successReply()) : successReply();
    // Everything received since the start is still in the buffer, so the wait is for both answers
    // together.
    QVERIFY(QTest::qWaitFor([&] { return client.pending().size() >= firstAnswer.size() + success.size(); }, Wait));
    QCOMPARE(client.pending(), firstAnswer + success);
    QCOMPARE(m_fixture->store.getOrders().size(), orders);
}

// When every place is taken, one connection gives way to the newcomer, in this order: first one
// with no request under way, the longest idle; then the oldest with half a head; then a body that
// is still arriving. A half head therefore outlives a younger idle connection, and a half body
// outlives both.
void TestIntakeServer::floodAdmitsNewConnection_data()
{
    QTest::addColumn<QList<QByteArray>>("sent"); // by each open connection, oldest first
    QTest::addColumn<int>("closed"); // which one makes room; -1: the new one is refused

    const QByteArray halfHead = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray halfBody = "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"type\"";
    const QByteArray answered = RawHttpConnection::request("OPTIONS", "/");
    QTest::newRow("idle longest") << QList<QByteArray>{ {}, {}, {} } << 0;
    QTest::newRow("idle after a reply") << QList<QByteArray>{ halfHead, answered, {} } << 1;
    QTest::newRow("idle before half a head") << QList<QByteArray>{ halfHead, halfHead, {} } << 2;
    QTest::newRow("oldest half head") << QList<QByteArray>{ halfBody, halfHead, halfHead } << 1;
    // 2000 of 5000 bytes sent at once, against the 7 bytes of a half body: on average this
    // connection is much the faster, so it stays although it is the oldest.
    const QByteArray fastBody = "POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + QByteArray(2000, ' ');
    // Every body younger than the body time-out: the slowest on average gives way, the one
    // begun a moment ago not judged yet.
    QTest::newRow("young bodies arriving") << QList<QByteArray>{ halfBody, halfBody, halfBody } << 0;
    QTest::newRow("young body slowest, not oldest")
            << QList<QByteArray>{ fastBody, halfBody, halfBody } << 1;
    QTest::newRow("young body before an answered one")
            << QList<QByteArray>{ halfBody, halfBody, answered } << 2;
}

void TestIntakeServer::floodAdmitsNewConnection()
{
    QFETCH(QList<QByteArray>, sent);
    QFETCH(int, closed);
    const int limit = int(sent.size());
    m_fixture->configure([&](IntakeTcpServer *server) { server->setMaxConnections(limit); });

    std::vector<std::unique_ptr<RawHttpConnection>> open;
    for (const QByteArray &bytes : sent) {
        auto client = std::make_unique<RawHttpConnection>();
        QVERIFY(client->connectTo(Local, m_fixture->port, Wait));
        // Waits until each connection is accepted before opening the next, so the server sees them
        // in the order of the list.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->tcp()->openConnections(), int(open.size()) + 1, Wait);
        if (!bytes.isEmpty()) {
            client->send(bytes);
            // Bytes that end in a blank line are a complete request here. Its reply is read first,
            // so that the connection really is idle and not still being answered.
            if (bytes.endsWith("\r\n\r\n"))
                QVERIFY(client->readResponse(Wait).complete);
        }
        QTest::qWait(30); // each one's last traffic at its own time
        open.push_back(std::move(client));
    }

    RawHttpConnection newcomer;
    QVERIFY(newcomer.connectTo(Local, m_fixture->port, Wait));
    newcomer.send(RawHttpConnection::request("GET", "/"));
    if (closed < 0) {
        QVERIFY(newcomer.waitForClosed(Wait));
        QVERIFY(newcomer.pending().isEmpty());
        QCOMPARE(m_fixture->tcp()->rejectedConnections(), quint64(1));
        return;
    }
    QCOMPARE(newcomer.readResponse(Wait).statusLine, QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(open.at(closed)->waitForClosed(Wait));
    // Exactly one connection may give way. The others must still be open, including the ones the
    // server could have mistaken for the slowest or the oldest.
    for (int i = 0; i < limit; ++i) {
        if (i != closed)
            QVERIFY2(open.at(i)->isConnected(), QByteArray::number(i).constData());
    }
    QCOMPARE(m_fixture->tcp()->rejectedConnections(), quint64(0));
}

void TestIntakeServer::slowBodyFloodNeverShutsOutAPos_data()
{
    QTest::addColumn<int>("bodyBytes"); // of each order, padded with JSON whitespace; 0: as it is
    QTest::addColumn<int>("pieces");    // the body is sent in, PieceGapMsecs apart

    QTest::newRow("order in one write") << 0 << 1;
    // A slow Wi-Fi POS: its own body is still coming while flood connections arrive.
    QTest::newRow("large order in pieces") << 60000 << 3;
}

void TestIntakeServer::slowBodyFloodNeverShutsOutAPos()
{
    // 32 connections a second, each starting a body and dropped before it is old enough for
    // the body time-out, fill every slot; a POS sending orders meanwhile is still served.
    QFETCH(int, bodyBytes);
    QFETCH(int, pieces);
    constexpr int Slots = 64;
    constexpr int FloodIntervalMsecs = 1000 / 32;
    // A new flood connection every 31 ms, each kept for 2500 ms, makes about 80 at a time for 64
    // places.
    constexpr int LifetimeMsecs = 2500; // more of them live than there are slots
    constexpr int PieceGapMsecs = 20;
    m_fixture->configure([](IntakeTcpServer *server) { server->setMaxConnections(Slots); });
    // The flood connections have to be gone before the body time-out could close them. Otherwise
    // that time-out would free the places and the choice of who gives way would not be tested.
    QVERIFY(LifetimeMsecs < m_fixture->tcp()->bodyTimeout());

    // Sockets with the time each was opened, oldest in front. Taking one out destroys it, which
    // drops its connection.
    std::deque<std::pair<qint64, std::unique_ptr<QTcpSocket>>> flood;
    QElapsedTimer clock;
    clock.start();
    qint64 nextFlood = 0;
    // Waits msecs, the flood going on at its pace meanwhile.
    const auto floodFor = [&](int msecs) {
        // Everything happens on this one thread, so each pause of the test has to keep the flood
        // going. The pauses between steps are cut to the next thing due and held between 1 and 5
        // ms, which keeps the pace even and still lets the event loop send.
        const qint64 until = clock.elapsed() + msecs;
        while (clock.elapsed() < until) {
            while (!flood.empty() && clock.elapsed() - flood.front().first >= LifetimeMsecs)
                flood.pop_front();
            if (clock.elapsed() >= nextFlood) {
                auto socket = std::make_unique<QTcpSocket>();
                socket->connectToHost(Local, m_fixture->port);
                socket->write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{\"type\"");
                flood.emplace_back(clock.elapsed(), std::move(socket));
                nextFlood = clock.elapsed() + FloodIntervalMsecs;
            }
            QTest::qWait(int(qBound(qint64(1), std::min(until, nextFlood) - clock.elapsed(), qint64(5))));
        }
    };
    // Until every slot holds a young body (bounded).
    floodFor(LifetimeMsecs + 500);
    while (m_fixture->tcp()->openConnections() < Slots && clock.elapsed() < 4 * LifetimeMsecs)
        floodFor(FloodIntervalMsecs);
    QCOMPARE(m_fixture->tcp()->openConnections(), Slots);

    constexpr int Orders = 10;
    int served = 0;
    for (int i = 0; i < Orders; ++i) {
        const QString id = QStringLiteral("pos%1").arg(i);
        QByteArray body = json(orderMessage(id, id, { { QStringLiteral("A") } }));
        // Spaces in front of a JSON text mean nothing, so the order becomes as large as the row
        // wants without changing. With 0 the difference is negative, and qMax leaves the body as
        // it is.
        body.prepend(QByteArray(qMax<qsizetype>(0, bodyBytes - body.size()), ' '));
        const QByteArray request = post(body);
        const qsizetype headBytes = request.size() - body.size();
        // Rounded up, so that the pieces cover the whole body: 60000 bytes in 3 pieces are 20000
        // each. The head goes along with the first piece.
        const qsizetype pieceBytes = (body.size() + pieces - 1) / pieces;
        RawHttpConnection pos;
        if (pos.connectTo(Local, m_fixture->port, Wait)) {
            pos.send(request.first(headBytes + pieceBytes));
            for (qsizetype at = headBytes + pieceBytes; at < request.size(); at += pieceBytes) {
                floodFor(PieceGapMsecs);
                pos.send(request.sliced(at, qMin(pieceBytes, request.size() - at)));
            }
            // A connection pushed out before its reply gives another result here. It is counted
            // and does not end the test, so the comparison below shows how many of the ten orders
            // got through.
            if (pos.readResponse(Wait).raw == successReply())
                ++served;
        }
        floodFor(10 * FloodIntervalMsecs);
    }
    QCOMPARE(served, Orders);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.getOrders().size(), Orders, Wait);
}

// The paces are bytes per tick of 40 ms. Which connection gives way must depend on how fast its
// body comes and not on when it was opened, so the rows put the slowest first, last and behind a
// slightly faster one.
void TestIntakeServer::tricklingBodiesMakeRoom_data()
{
    QTest::addColumn<QList<int>>("pace"); // body bytes per tick of each open connection, oldest first
    QTest::addColumn<int>("closed");       // which one makes room

    QTest::newRow("trickler behind a slow large body") << QList<int>{ 400, 1 } << 1;
    QTest::newRow("trickler before a slow large body") << QList<int>{ 1, 400 } << 0;
    QTest::newRow("slowest, not oldest") << QList<int>{ 400, 3, 1 } << 2;
}

void TestIntakeServer::tricklingBodiesMakeRoom()
{
    QFETCH(QList<int>, pace);
    QFETCH(int, closed);
    constexpr int BodyTimeoutMsecs = 300;
    constexpr int TickMsecs = 40; // well inside the body time-out: no body ever stalls
    const int limit = int(pace.size());
    m_fixture->configure([&](IntakeTcpServer *server) {
        server->setMaxConnections(limit);
        server->setBodyTimeout(BodyTimeoutMsecs);
    });

    // Spaces before the message are JSON's whitespace: the body is valid once it is whole.
    const QByteArray message = R"({"type":"test","payload":"POS 1"})";
    // 20000 spaces and then the message. The connections can trickle for a long time without
    // reaching the JSON, and each body is still valid when the rest is sent.
    const QByteArray body = QByteArray(20000, ' ') + message;
    std::vector<std::unique_ptr<RawHttpConnection>> open;
    for (int i = 0; i < limit; ++i) {
        auto client = std::make_unique<RawHttpConnection>();
        QVERIFY(client->connectTo(Local, m_fixture->port, Wait));
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->tcp()->openConnections(), i + 1, Wait);
        client->send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n");
        open.push_back(std::move(client));
    }
    // Bounded: past one body time-out, every body still coming at its own pace.
    QList<qsizetype> sent(limit, 0);
    QElapsedTimer clock;
    clock.start();
    // 300 ms of body time-out and four ticks more, so every body is old enough to be judged. That
    // is some 12 ticks: the fastest sends about 4800 bytes and is far from done.
    while (clock.elapsed() < BodyTimeoutMsecs + 4 * TickMsecs) {
        for (int i = 0; i < limit; ++i) {
            open.at(i)->send(body.mid(sent.at(i), pace.at(i)));
            sent[i] += pace.at(i);
        }
        QTest::qWait(TickMsecs);
    }
    // No connection has got as far as the message yet. All bodies are still incomplete when the
    // newcomer arrives, as the rows assume.
    for (int i = 0; i < limit; ++i)
        QVERIFY(sent.at(i) < body.size() - message.size());

    RawHttpConnection newcomer;
    QVERIFY(newcomer.connectTo(Local, m_fixture->port, Wait));
    newcomer.send(RawHttpConnection::request("GET", "/"));
    QCOMPARE(newcomer.readResponse(Wait).statusLine, QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(open.at(closed)->waitForClosed(Wait));
    QCOMPARE(m_fixture->tcp()->rejectedConnections(), quint64(0));
    // The others' bodies were never cut: they end and are answered.
    for (int i = 0; i < limit; ++i) {
        if (i == closed)
            continue;
        QVERIFY2(open.at(i)->isConnected(), QByteArray::number(i).constData());
        // Sends what is missing in one go. A success reply shows that no byte of the slow body was
        // lost while the server chose whom to drop.
        open.at(i)->send(body.mid(sent.at(i)));
        QCOMPARE(open.at(i)->readResponse(Wait).raw, successReply());
    }
}

// The head has a limit on its total time, so bytes trickling in do not prolong it. For a body the
// limit is on the pause between bytes: one that stalls is closed, one that keeps coming is not.
void TestIntakeServer::slowRequestsAreClosed_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("trickled"); // one byte at a time, well inside the idle time
    QTest::addColumn<bool>("closed");

    const QByteArray longHead = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + QByteArray(200, 'y');
    QTest::newRow("head never ends") << QByteArray() << longHead << true;
    QTest::newRow("body stalls") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n{")
                                 << QByteArray() << true;
    QTest::newRow("body trickles") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 300\r\n\r\n")
                                   << QByteArray(300, ' ') << false;
}

void TestIntakeServer::slowRequestsAreClosed()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, trickled);
    QFETCH(bool, closed);
    constexpr int LimitMsecs = 300;
    m_fixture->configure([&](IntakeTcpServer *server) { server->setHeadTimeout(LimitMsecs); });
    m_fixture->configure([&](IntakeTcpServer *server) { server->setBodyTimeout(LimitMsecs); });

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    if (!head.isEmpty())
        client.send(head);
    QElapsedTimer clock;
    clock.start();
    bool seenClosed = false;
    // Bounded: about six limits' worth of trickling.
    for (qsizetype i = 0; !seenClosed && clock.elapsed() < 6 * LimitMsecs; ++i) {
        if (i < trickled.size())
            client.send(trickled.mid(i, 1));
        seenClosed = client.waitForClosed(20);
    }
    QCOMPARE(seenClosed, closed);
    if (closed)
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->tcp()->openConnections(), 0, Wait);
}

// An error from accept() means that the listening socket no longer does its work, even though it
// is still open. The home page has to treat it like a failed bind: report it once, then bind anew
// after the interval.
void TestIntakeServer::acceptErrorRebinds()
{
    m_fixture->home->setRebindInterval(50);
    QSignalSpy failed(m_fixture->home.get(), &MyHomePageState::serverFailed);
    QSignalSpy started(m_fixture->home.get(), &MyHomePageState::serverStarted);
    // Kept in a variable because tcp() gives another server after the rebind.
    IntakeTcpServer *stopped = m_fixture->tcp();
    QVERIFY(m_fixture->network.isServerRunning());

    // What the listening socket reports when accept() fails for want of descriptors.
    emit stopped->acceptError(QAbstractSocket::SocketResourceError);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Wait);
    QVERIFY(!m_fixture->network.isServerRunning());
    QVERIFY(m_fixture->network.showNoConnection());

    QVERIFY(started.wait(Wait));
    QVERIFY(m_fixture->network.isServerRunning());
    // Still one: neither the closing of the old server nor the new bind may count as a second
    // failure.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(m_fixture->exchange(RawHttpConnection::request("GET", "/")).statusLine,
             QByteArray("HTTP/1.1 200 OK"));
}

// The error arrives in the short time between the server listening and the UI thread learning of
// it. It must not be lost or be covered up by the report of success that is still on its way.
void TestIntakeServer::acceptErrorRightAfterListening()
{
    m_fixture->home->setRebindInterval(50);
    QSignalSpy failed(m_fixture->home.get(), &MyHomePageState::serverFailed);
    QSignalSpy started(m_fixture->home.get(), &MyHomePageState::serverStarted);
    // The server's parent lives on the intake thread and has the listening servers among its
    // descendants. The new one can be found through it before the home page knows it.
    QObject *context = m_fixture->server()->parent();
    // The work for the intake thread is queued by this call. The blocking call below is queued
    // after it and so finds the new server listening, while this thread, being blocked, cannot yet
    // have handled its report.
    m_fixture->home->startServer(QStringLiteral("127.0.0.1"));
    // Runs on the intake thread right after the new server listens, while this thread has
    // not yet heard of it.
    QMetaObject::invokeMethod(context, [context] {
        const auto servers = context->findChildren<IntakeTcpServer *>();
        for (IntakeTcpServer *server : servers) {
            if (server->isListening())
                emit server->acceptError(QAbstractSocket::SocketResourceError);
        }
    }, Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Wait);
    QVERIFY(!m_fixture->network.isServerRunning());
    // And it is bound again.
    QTRY_VERIFY_WITH_TIMEOUT(started.size() >= 2, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->network.isServerRunning(), Wait);
}

void TestIntakeServer::rebindNeverWaitsForTheIntakeThread()
{
    QSignalSpy started(m_fixture->home.get(), &MyHomePageState::serverStarted);
    QSemaphore release;
    std::atomic<bool> held{ false };
    std::atomic<bool> holdEnded{ false };
    // The intake thread is busy (a journal commit waiting for the disk, say).
    QMetaObject::invokeMethod(m_fixture->server(), [&] {
        held = true;
        release.tryAcquire(1, 4 * Wait);
        holdEnded = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(held.load(), Wait);
    // Called while the intake thread is stuck. The call may only queue its work: if it waited for
    // the old server to end, the board would freeze for as long as the hold lasts.
    m_fixture->home->startServer(QStringLiteral("127.0.0.2"));
    // Back before the intake thread was free.
    QVERIFY(!holdEnded.load());
    release.release();
    QVERIFY(started.wait(Wait));
    QCOMPARE(started.last().at(0).toString(), QStringLiteral("127.0.0.2"));
}

// A plain GET must be answered by the intake thread alone. If it needed the UI thread, this test
// would stand still, as that thread is inside a blocking call.
void TestIntakeServer::getWhileTheUiThreadIsBlocked()
{
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));
    // The blocking calls below hold this (the UI) thread without running its event loop.
    QTcpSocket client;
    client.connectToHost(Local, m_fixture->port);
    QVERIFY(client.waitForConnected(Wait));
    client.write(RawHttpConnection::request("GET", "/"));
    QVERIFY(client.waitForBytesWritten(Wait));
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // The body ends with a quote and a brace, so their arrival marks the end of the reply. The
    // time limit keeps a missing reply from looping on.
    while (!received.contains("\"}") && clock.elapsed() < Wait && client.waitForReadyRead(Wait))
        received += client.readAll();
    QVERIFY2(received.startsWith("HTTP/1.1 200 OK"), received.constData());
    QVERIFY(received.contains("\"name\" : \"Grill\""));
}

// The orders share a cid and are sent in one write, so they are merged into one receipt and the
// order of its stations shows the order of the merges. Commits may take several at a time, but the
// sequence has to stay that of arrival. Each newer station goes in front, so S5 comes first.
void TestIntakeServer::ordersMergeInArrivalOrder()
{
    constexpr int Orders = 6;
    QByteArray requests;
    for (int i = 0; i < Orders; ++i)
        requests += post(json(orderMessage(QStringLiteral("r%1").arg(i), QStringLiteral("c1"),
                                           { { QStringLiteral("S%1").arg(i) } })));
    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(requests);
    for (int i = 0; i < Orders; ++i)
        QCOMPARE(client.readResponse(Wait).raw, successReply());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->store.journalSeq(), quint64(Orders), Wait);
    QCOMPARE(m_fixture->store.getOrders().size(), 1);
    // A receipt's newest block comes first.
    QStringList names;
    for (const Station &station : m_fixture->store.getOrders().first().stations)
        names.append(station.name);
    QCOMPARE(names, (QStringList{ QStringLiteral("S5"), QStringLiteral("S4"), QStringLiteral("S3"),
                                  QStringLiteral("S2"), QStringLiteral("S1"), QStringLiteral("S0") }));
}

// An order whose commit is still waiting when the program ends must get a true answer: success if
// the last commit lands, an error if it does not.
void TestIntakeServer::replyAnsweredAtExitLeaves_data()
{
    QTest::addColumn<bool>("commitFails");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("bodyStart");
    QTest::newRow("stored at close") << false << QByteArray("HTTP/1.1 200 OK")
                                     << QByteArray("{\"success\" : true}");
    QTest::newRow("failed at close")
            << true << QByteArray("HTTP/1.1 500 Internal Server Error")
            << QByteArray("{\"success\" : false, \"errorMessage\":\"Order not saved: ");
}

void TestIntakeServer::replyAnsweredAtExitLeaves()
{
    QFETCH(bool, commitFails);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, bodyStart);
    m_fixture->home->setJournalBusyTimeout(300);
    auto lock = std::make_unique<WriteLockHolder>(m_fixture->databasePath());
    QVERIFY(lock->isLocked());

    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    client.send(post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } }))));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 1, Wait);
    // In the first row the file is free before the exit begins, so the last commit can succeed. In
    // the other the lock outlasts the 300 ms and the commit fails.
    if (!commitFails)
        QVERIFY(lock->release());
    // The exit: the journal's last commit is answered while the intake ends.
    m_fixture->home.reset();
    lock.reset();
    const auto response = client.readResponse(Wait);
    QVERIFY(response.complete);
    QCOMPARE(response.statusLine, statusLine);
    QVERIFY2(response.body.startsWith(bodyStart), response.body.constData());
}

void TestIntakeServer::replyBehindUnreadBytesLeavesAtExit_data()
{
    QTest::addColumn<bool>("commitFails");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("stored at close") << false << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("failed at close") << true << QByteArray("HTTP/1.1 500 Internal Server Error");
}

// The same exit, but with a huge reply in front of the order's. The server has to send everything
// it still holds before it closes, and the client is slow to take it.
void TestIntakeServer::replyBehindUnreadBytesLeavesAtExit()
{
    QFETCH(bool, commitFails);
    QFETCH(QByteArray, statusLine);
    // A GET reply well past what the sockets of both ends hold (the server's send buffer grows
    // to a few MiB on loopback), so much of it still waits in the server's own buffer when the
    // exit begins, with the order's reply behind it.
    const QString kitName(16 * 1024 * 1024, QLatin1Char('k'));
    StorageHelper::instance()->setKitName(kitName);
    const QByteArray getReply = reply("HTTP/1.1 200 OK", "application/json; charset=UTF-8",
                                      "{\"success\" : true, \"name\" : \"" + kitName.toLatin1()
                                              + "\", \"fullVersion\" : \"" KDS_VERSION "+"
                                              KDS_BUILD_NUMBER "\"}");
    m_fixture->home->setJournalBusyTimeout(300);
    auto lock = std::make_unique<WriteLockHolder>(m_fixture->databasePath());
    QVERIFY(lock->isLocked());

    // The client reads on its own thread: this one is held by the exit.
    const QByteArray requests = RawHttpConnection::request("GET", "/")
            + post(json(orderMessage(QStringLiteral("r1"), QStringLiteral("c1"), { { QStringLiteral("A") } })));
    const quint16 port = m_fixture->port;
    QSemaphore sent;
    QSemaphore startReading;
    std::atomic<int> window{ 0 };
    QByteArray received;
    // The lambda uses the locals above by reference. They are declared before the thread, and the
    // received bytes are looked at only after the thread has ended.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        QTcpSocket socket;
        // A small receive window, set before the connection: the replies stay in the
        // server's sockets until this side reads.
        if (socket.bind(Local, 0)) {
            socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            socket.connectToHost(Local, port);
        }
        if (socket.waitForConnected(Wait)) {
            window = socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
            socket.write(requests);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(Wait)) { }
        }
        sent.release();
        if (!startReading.tryAcquire(1, 4 * Wait))
            return;
        QElapsedTimer clock;
        clock.start();
        // Ends when the server has closed the connection and nothing more comes. The last
        // readAll() takes what was still in the buffer at that moment.
        while (clock.elapsed() < 4 * Wait && socket.waitForReadyRead(Wait))
            received += socket.readAll();
        received += socket.readAll();
    }));
    reader->start();
    QVERIFY(sent.tryAcquire(1, 2 * Wait));
    // Systems may round the size asked for, so the value in force is read back. If it were large,
    // the replies could fit into the client's side and the test would show nothing.
    QVERIFY2(window > 0 && window < 64 * 1024, QByteArray::number(window.load()).constData());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->home->pendingOrderReplies(), 1, Wait);
    if (!commitFails)
        QVERIFY(lock->release());

    // The exit, with the client reading only from now on.
    startReading.release();
    m_fixture->home.reset();
    lock.reset();
    QVERIFY(reader->wait(5 * Wait));

    QVERIFY2(received.size() > getReply.size(), QByteArray::number(received.size()).constData());
    // The long reply must be complete and come first, byte for byte. What follows it is the
    // order's reply.
    QVERIFY(received.startsWith(getReply));
    const QByteArray last = received.mid(getReply.size());
    QVERIFY2(last.startsWith(statusLine), last.left(200).constData());
    const qsizetype headEnd = last.indexOf("\r\n\r\n");
    QVERIFY(headEnd > 0);
    static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"));
    const QRegularExpressionMatch match = length.match(QString::fromLatin1(last.left(headEnd)));
    QVERIFY(match.hasMatch());
    // The bytes behind the head must be as many as Content-Length says. A reply cut off at the
    // exit would be shorter.
    QCOMPARE(last.size() - headEnd - 4, match.captured(1).toLongLong());
}

// Sockets must be destroyed on the thread they live on. The test lets the home page go while a
// connection is open and notes which thread destroyed the server.
void TestIntakeServer::serversEndOnTheirOwnThread()
{
    QThread *serverThread = m_fixture->server()->thread();
    QVERIFY(serverThread != QThread::currentThread());
    QThread *endedOn = nullptr;
    // A connection with a socket, so the socket ends with its server.
    RawHttpConnection client;
    QVERIFY(client.connectTo(Local, m_fixture->port, Wait));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->tcp()->openConnections(), 1, Wait);
    // A direct connection runs the lambda on whichever thread destroys the object, so the thread
    // noted is the one asked about. A queued one would be delivered elsewhere or not at all.
    connect(m_fixture->server(), &QObject::destroyed, m_fixture->server(),
            [&endedOn] { endedOn = QThread::currentThread(); }, Qt::DirectConnection);
    m_fixture->home.reset();
    QCOMPARE(endedOn, serverThread);
}

// Makes one row of every example in the protocol document, so the document cannot drift away from
// what the server does. Blocks marked json are messages to be accepted, blocks with a curl command
// give the whole reply, and in the others each line is matched on its own.
void TestIntakeServer::documentExamples_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("replyBody");
    QTest::addColumn<QString>("storedClearing");

    QFile file(QFINDTESTDATA("../docs/pos-protocol.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto blocks = intakeBlocks(QString::fromUtf8(file.readAll()));
    // Matches a line such as "GET /?cacheRestart=06:15 HTTP/1.1   stores 06:15". The word
    // "nothing" in place of the time means that the setting must stay as it was.
    static const QRegularExpression clearing(
            QStringLiteral("^GET (\\S+) HTTP/1.1\\s+stores (\\d\\d:\\d\\d|nothing)"));
    // Matches a message, an arrow and the reply's body, all on one line. Here the document gives
    // the body only, so the headers are not compared.
    static const QRegularExpression answered(QStringLiteral("^(\\S.*?)\\s+->\\s+(\\{.*\\})$"));
    int rows = 0;
    for (qsizetype n = 0; n < blocks.size(); ++n) {
        // The number of the block goes into the row's name, so two blocks that begin alike can
        // still be told apart in the output.
        const auto &[info, content] = blocks.at(n);
        const QByteArray name = QByteArray::number(n) + ": "
                + content.section(QLatin1Char('\n'), 0, 0).left(50).toUtf8();
        if (info == QStringLiteral("json")) {
            // Every message printed is one the display takes.
            QTest::newRow(name) << post(content.toUtf8()) << successReply() << QByteArray()
                                << QString();
            ++rows;
        } else if (content.startsWith(QStringLiteral("$ curl"))) {
            const std::optional<DocumentExample> example = curlExample(content);
            // A curl block that cannot be read is an error and not skipped, or a change of layout
            // would quietly drop its example.
            QVERIFY2(example, name.constData());
            QTest::newRow(name) << example->request << example->reply << QByteArray() << QString();
            ++rows;
        } else {
            for (const QString &line : content.split(QLatin1Char('\n'))) {
                const QByteArray lineName = QByteArray::number(n) + ": " + line.left(60).toUtf8();
                if (const auto match = clearing.match(line); match.hasMatch()) {
                    const QString stored = match.captured(2);
                    QTest::newRow(lineName)
                            << RawHttpConnection::request("GET", match.captured(1).toUtf8())
                            << QByteArray() << QByteArray()
                            << (stored == QStringLiteral("nothing") ? QStringLiteral("-") : stored);
                    // "nothing" becomes "-" because an empty string already means that the row
                    // makes no claim about the clearing time.
                    ++rows;
                } else if (const auto match = answered.match(line); match.hasMatch()) {
                    QTest::newRow(lineName) << post(match.captured(1).toUtf8()) << QByteArray()
                                            << match.captured(2).toUtf8() << QString();
                    ++rows;
                }
            }
        }
    }
    // The parsing above found the document's examples, not nothing.
    QVERIFY(rows > 0);
}

void TestIntakeServer::documentExamples()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, replyBody);
    QFETCH(QString, storedClearing);
    StorageHelper *storage = StorageHelper::instance();
    // The replies printed in the document contain a kit name, and "nothing stored" needs a known
    // time to compare with, so both are set before the request.
    storage->setKitName(QStringLiteral("Main kitchen"));
    storage->setCacheRestart(QStringLiteral("00:00"));

    const auto response = m_fixture->exchange(request);
    QVERIFY(response.complete);
    if (!reply.isEmpty()) {
        // The document prints the version of its day: this build's takes its place.
        static const QRegularExpression version(
                QStringLiteral("\"fullVersion\" : \"[^\"]*\"\\}$"));
        QString expected = QString::fromUtf8(reply);
        // The printed version differs from this build's and may differ in length as well. It is
        // replaced first, and Content-Length is then counted anew from the changed body; the rest
        // must match as printed.
        if (version.match(expected).hasMatch()) {
            expected.replace(version, QStringLiteral("\"fullVersion\" : \"%1\"}")
                                              .arg(Helper::getAppFullVersion()));
            // The body begins four bytes after the start of the blank line. It is converted to
            // UTF-8 for counting, since the header gives bytes and not characters.
            const qsizetype bodyStart = expected.indexOf(QStringLiteral("\r\n\r\n")) + 4;
            static const QRegularExpression length(QStringLiteral("Content-Length: \\d+"));
            expected.replace(length, QStringLiteral("Content-Length: %1")
                                             .arg(expected.mid(bodyStart).toUtf8().size()));
        }
        QCOMPARE(QString::fromUtf8(response.raw), expected);
    }
    if (!replyBody.isEmpty())
        QCOMPARE(QString::fromUtf8(response.body), QString::fromUtf8(replyBody));
    // Three cases: "-" means that the time must still be the 00:00 set above, a time must have
    // been stored, and an empty string leaves the setting unchecked.
    if (storedClearing == QStringLiteral("-"))
        QCOMPARE(storage->getCacheRestart(), QStringLiteral("00:00"));
    else if (!storedClearing.isEmpty())
        QCOMPARE(storage->getCacheRestart(), storedClearing);
}

// Runs with a QCoreApplication: the tests need an event loop for sockets and signals between
// threads, but no window system.
QTEST_GUILESS_MAIN(TestIntakeServer)
#include "tst_intake_server.moc"
