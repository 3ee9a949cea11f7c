// The guests' pickup page over real sockets on 127.0.0.x: what it answers, that it answers
// nothing else, the intake's limits on it, and that it follows the home page's intake server.

#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/intake_server.h"
#include "home/intake_tcp_server.h"
#include "home/my_home_page_state.h"
#include "home/pickup_server.h"
#include "net/pickup_snapshot.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/pickup_board.h"
#include "pos_fixtures.h"
#include "screens/pickup_settings_state.h"
#include "raw_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both addresses are loopback, so one machine can play a change of network: a server bound to the
// first is not reached through the second.
const QHostAddress Local(QStringLiteral("127.0.0.1"));
const QHostAddress Local2(QStringLiteral("127.0.0.2"));
// Milliseconds, as an upper bound: the waits that take it end as soon as their condition holds, so
// a large value costs time only when a test fails.
constexpr int Wait = 5000;

// Binding to port 0 makes the system pick an unused port. The probe closes on return so that the
// caller can bind the number itself; nothing reserves it in between. A failed listen gives 0.
quint16 freePort(const QHostAddress &address = Local)
{
    QTcpServer probe;
    return probe.listen(address, 0) ? probe.serverPort() : 0;
}

QByteArray get(const QByteArray &target)
{
    return RawHttpConnection::request("GET", target);
}

// The numbers of one list ("preparing", "ready") of the page's state.
QStringList numbersOf(const QByteArray &json, const char *list)
{
    // Text that is not JSON, or a missing list, gives an empty result rather than an error. Loops
    // that ask again can therefore treat a failed exchange as "not there yet", while a test that
    // expects an empty list checks first that the reply was complete.
    QStringList numbers;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(json).object().value(QLatin1String(list)).toArray())
        numbers.append(value.toString());
    return numbers;
}

QStringList readyOf(const QByteArray &json)
{
    return numbersOf(json, "ready");
}

QStringList preparingOf(const QByteArray &json)
{
    return numbersOf(json, "preparing");
}

// A store in a temporary folder and a home page on 127.0.0.1 with the given ports, trying
// again every 100 ms.
struct HomeFixture
{
    QTemporaryDir dir;
    NetworkNotifier network;
    OrderNotifier store;
    // Declared last because it holds pointers to the two notifiers above, which must outlive it.
    std::unique_ptr<MyHomePageState> home;

    // To be called before home is used: on false, home is still null. Ports, address and interface
    // source are all set before the caller runs start(), so the first bind already uses them.
    bool open(quint16 port, quint16 pickupPort)
    {
        if (!dir.isValid() || !StorageHelper::instance()->open(dir.path()))
            return false;
        home = std::make_unique<MyHomePageState>(&store, &network);
        home->setPort(port);
        home->setPickupPort(pickupPort);
        home->setRebindInterval(100);
        home->setAddressLookup([] { return Local.toString(); });
        // An empty interface list keeps the adapters of the machine running the test out of the
        // result; the address comes from the lookup above alone.
        home->connectivitySubscription()->setSource(
                [] { return QList<AddressDiscovery::Interface>(); });
        return true;
    }
    // Also runs when a failed check returns early from a test. The page goes first, while the
    // storage it reports to is still open; the storage is closed before the members are destroyed,
    // and with them the folder it lies in.
    ~HomeFixture()
    {
        home.reset();
        StorageHelper::instance()->close();
    }
};

} // namespace

// Every test, and every row of a data-driven one, gets a fresh snapshot and a bare pickup server
// from init(). The tests about following the intake or retrying a port build a whole home page
// besides and talk to that one's servers.
class tst_PickupServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void pageNeedsNothingFromElsewhere();
    void stateFollowsTheSnapshot();
    void limits();
    void refusalsInThePagesOwnForm_data();
    void refusalsInThePagesOwnForm();
    void followsTheIntakeServer();
    void siteStyleFromTheDataFolder();
    void portHeldElsewhereIsTriedAgain();
    void portOfTheIntakeIsNeverTaken();

private:
    // Shared with the server: a test changes the served state by writing here, without touching
    // the server.
    std::shared_ptr<PickupSnapshot> m_snapshot;
    std::unique_ptr<PickupServer> m_server;
};

// Port 0 lets the system choose, so tests read the real one from serverPort(). As this runs before
// each data row too, the server's counters start at zero every time, and a test can compare them
// with exact values.
void tst_PickupServer::init()
{
    m_snapshot = std::make_shared<PickupSnapshot>();
    m_snapshot->setJson(QByteArrayLiteral(R"({"preparing":["12"],"ready":["9"]})"));
    m_server = std::make_unique<PickupServer>(m_snapshot);
    QString error;
    QVERIFY2(m_server->start(Local, 0, &error), qPrintable(error));
}

// Runs after a failed test as well, so no server is left listening for the next one.
void tst_PickupServer::cleanup()
{
    m_server.reset();
    m_snapshot.reset();
}

// Each row is a raw request with the status, the exact content type and a fragment the body must
// contain. Anything but a GET of a known path is expected to get the same 404, whether the path or
// the method is wrong.
void tst_PickupServer::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bodyHolds");

    // A function pointer carries no default arguments, so the calls through it must pass the
    // headers as {}, where direct calls may leave them out.
    const auto request = RawHttpConnection::request;
    const QByteArray text = "text/plain; charset=utf-8";
    QTest::newRow("GET /") << get("/") << 200 << QByteArray("text/html; charset=utf-8")
                           << QByteArray(R"(<ul id="preparing">)");
    QTest::newRow("GET /index.html") << get("/index.html") << 200
                                     << QByteArray("text/html; charset=utf-8")
                                     << QByteArray(R"(<ul id="ready">)");
    QTest::newRow("GET the style") << get("/pickup.css") << 200
                                   << QByteArray("text/css; charset=utf-8") << QByteArray("#offline");
    QTest::newRow("GET the script") << get("/pickup.js") << 200
                                    << QByteArray("text/javascript; charset=utf-8")
                                    << QByteArray("/state.json");
    QTest::newRow("GET the state") << get("/state.json") << 200 << QByteArray("application/json")
                                   << QByteArray(R"({"preparing":["12"],"ready":["9"]})");
    // The query must not take part in matching the path: "/state.json?t=1" is answered as
    // "/state.json".
    QTest::newRow("GET the state, with a query") << get("/state.json?t=1") << 200
                                                 << QByteArray("application/json")
                                                 << QByteArray(R"("ready":["9"])");
    QTest::newRow("GET another path") << get("/admin") << 404 << text << QByteArray("Not found");
    // Paths match as a whole: one that merely begins with a served path is unknown.
    QTest::newRow("GET a path below the page") << get("/index.html/x") << 404 << text
                                               << QByteArray("Not found");
    QTest::newRow("GET a resource of the program") << get("/assets/icons/back.svg") << 404 << text
                                                   << QByteArray("Not found");
    // A well-formed order, the same message that the intake accepts in followsTheIntakeServer(),
    // so the 404 cannot be put down to a bad body.
    const QByteArray order = QJsonDocument(PosFixtures::simpleMessage()).toJson();
    QTest::newRow("POST an order to /") << request("POST", "/", order, {}) << 404 << text
                                        << QByteArray("Not found");
    QTest::newRow("POST to the state") << request("POST", "/state.json", "{}", {}) << 404 << text
                                       << QByteArray("Not found");
    QTest::newRow("PUT the state") << request("PUT", "/state.json", "{}", {}) << 404 << text
                                   << QByteArray("Not found");
    QTest::newRow("DELETE /") << request("DELETE", "/", {}, {}) << 404 << text
                              << QByteArray("Not found");
    QTest::newRow("OPTIONS /") << request("OPTIONS", "/", {}, {}) << 404 << text
                               << QByteArray("Not found");
}

void tst_PickupServer::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bodyHolds);

    // Kept to show at the end that no request, the POST and PUT rows above all, changed the state.
    const QByteArray before = m_snapshot->document().json;
    const RawHttpConnection::Response response =
            RawHttpConnection::exchange(Local, m_server->serverPort(), request, Wait);
    QVERIFY(response.complete);
    // The space after the number makes the whole status code count, not just its first digits.
    QVERIFY2(response.statusLine.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
             response.statusLine.constData());
    QCOMPARE(response.header("Content-Type"), contentType);
    QVERIFY2(response.body.contains(bodyHolds), response.body.left(200).constData());
    // Holds for every row, the 404s included. A cached copy of the polled state would leave old
    // numbers on a guest's screen.
    QCOMPARE(response.header("Cache-Control"), QByteArray("no-store"));
    QCOMPARE(m_snapshot->document().json, before);
}

void tst_PickupServer::pageNeedsNothingFromElsewhere()
{
    // Every address the page, its style and its script name is a path of this server, and the
    // browser is told to load nothing from anywhere else.
    static const char pattern[] =
            R"re((?:src|href)\s*=\s*"([^"]*)"|url\(\s*['"]?([^'")]*)|fetch\(\s*'([^']*)')re";
    // The three alternatives are an attribute, a url() in the style and a fetch() in the script,
    // each with its own capture group. The pattern contains a bracket followed by a quote, which
    // would end a plain raw string, hence the "re" delimiter.
    static const QRegularExpression reference(QString::fromLatin1(pattern));
    QStringList referenced;
    for (const char *path : { "/", "/pickup.css", "/pickup.js" }) {
        const RawHttpConnection::Response response =
                RawHttpConnection::exchange(Local, m_server->serverPort(), get(path), Wait);
        QVERIFY(response.complete);
        QVERIFY(!response.body.isEmpty());
        QVERIFY(response.header("Content-Security-Policy").startsWith("default-src 'none';"));
        // Catches absolute addresses in any place the pattern does not look at, such as a string
        // in the script.
        QVERIFY2(!response.body.contains("://"), path);
        auto matches = reference.globalMatch(QString::fromUtf8(response.body));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // Only one group takes part in a match and the others are empty, so joining them
            // yields the address: href="/pickup.css" gives "/pickup.css" + "" + "".
            referenced.append(match.captured(1) + match.captured(2) + match.captured(3));
        }
    }
    // Order and count matter: the page's three references come first, then the script's one. The
    // style must have none, and any new reference has to be added here.
    QCOMPARE(referenced, QStringList({ QStringLiteral("/pickup.css"), QStringLiteral("/site.css"),
                                       QStringLiteral("/pickup.js"), QStringLiteral("/state.json") }));
    // This includes /site.css, although the server from init() was given no style file: it must
    // still answer 200.
    for (const QString &path : std::as_const(referenced)) {
        const RawHttpConnection::Response response = RawHttpConnection::exchange(
                Local, m_server->serverPort(), get(path.toUtf8()), Wait);
        QVERIFY2(response.statusLine.startsWith("HTTP/1.1 200"), qPrintable(path));
    }
}

void tst_PickupServer::stateFollowsTheSnapshot()
{
    // What the page polls, on one kept-alive connection as the browser does.
    RawHttpConnection connection;
    QVERIFY(connection.connectTo(Local, m_server->serverPort()));
    connection.send(get("/state.json"));
    RawHttpConnection::Response response = connection.readResponse(Wait);
    QVERIFY(response.complete);
    QCOMPARE(readyOf(response.body), QStringList({ QStringLiteral("9") }));

    // Changed while the connection stays open, so the second reply is right only if the server
    // reads the snapshot for each request. The order "12", "9" must survive too, as the lists are
    // compared in sequence.
    m_snapshot->setJson(QByteArrayLiteral(R"({"preparing":[],"ready":["12","9"]})"));
    connection.send(get("/state.json"));
    response = connection.readResponse(Wait);
    QVERIFY(response.complete);
    QCOMPARE(readyOf(response.body), QStringList({ QStringLiteral("12"), QStringLiteral("9") }));
    QCOMPARE(preparingOf(response.body), QStringList());
    // Shows that both replies came over the one connection, not closed by the server after either.
    QVERIFY(connection.isConnected());
}

void tst_PickupServer::limits()
{
    IntakeTcpServer *tcp = m_server->tcpServer();
    QVERIFY(tcp);
    // Lowered so that small requests reach the limits: the 4096-byte body below is four times the
    // allowed size, and a third connection is one too many.
    tcp->setMaxBodyBytes(1024);
    tcp->setMaxConnections(2);

    // A body over the limit: the error reply, then the connection goes.
    RawHttpConnection oversized;
    QVERIFY(oversized.connectTo(Local, m_server->serverPort()));
    oversized.send(RawHttpConnection::request("POST", "/state.json", QByteArray(4096, 'x')));
    const RawHttpConnection::Response refused = oversized.readResponse(Wait);
    QVERIFY(refused.complete);
    QVERIFY2(!refused.statusLine.startsWith("HTTP/1.1 200"), refused.statusLine.constData());
    // The close matters for the next part as well: a connection left over would take one of the
    // two places and upset the counts.
    QVERIFY(oversized.waitForClosed(Wait));
    QCOMPARE(tcp->oversizedRequests(), quint64(1));

    // Two idle connections fill the server; a third is let in by closing the idlest.
    RawHttpConnection first;
    RawHttpConnection second;
    QVERIFY(first.connectTo(Local, m_server->serverPort()));
    // A client can be connected before the server has accepted it, so the server's own count is
    // awaited before going on.
    QVERIFY(QTest::qWaitFor([tcp] { return tcp->openConnections() == 1; }, Wait));
    // Sets the two connections apart in age, so that the first is clearly the idlest when one has
    // to go.
    QTest::qWait(20);
    QVERIFY(second.connectTo(Local, m_server->serverPort()));
    QVERIFY(QTest::qWaitFor([tcp] { return tcp->openConnections() == 2; }, Wait));
    const RawHttpConnection::Response third =
            RawHttpConnection::exchange(Local, m_server->serverPort(), get("/state.json"), Wait);
    QVERIFY(third.complete);
    QVERIFY(third.statusLine.startsWith("HTTP/1.1 200"));
    QCOMPARE(tcp->evictedConnections(), quint64(1));
    // The right one was closed: the first, idle for longer, while the second keeps its place.
    QVERIFY(first.waitForClosed(Wait));
    QVERIFY(second.isConnected());
}

// Requests that are refused before any path is looked up, being too large or malformed. The sizes
// rely on the 1024-byte body limit that the test sets before sending.
void tst_PickupServer::refusalsInThePagesOwnForm_data()
{
    QTest::addColumn<QByteArray>("request");

    const auto request = RawHttpConnection::request;
    QTest::newRow("body over the limit") << request("POST", "/", QByteArray(4096, 'x'), {});
    QTest::newRow("GET with a body over the limit")
            << request("GET", "/state.json", QByteArray(4096, 'x'), {});
    // The header value alone exceeds the limit by 16 bytes, so the row holds however long the rest
    // of the head is.
    QTest::newRow("head over the limit")
            << request("GET", "/", {},
                       { { "X-Filler", QByteArray(IntakeTcpServer::MaxHeadBytes + 16, 'y') } });
    QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n");
    // Two lengths, 2 and 3, for the body "abc": where the request ends depends on which is
    // believed, so it must be refused rather than guessed at.
    QTest::newRow("conflicting lengths")
            << QByteArray("POST / HTTP/1.1\r\nHost: k\r\nContent-Length: 2\r\n"
                          "Content-Length: 3\r\n\r\nabc");
    // The same doubt in another form: by its length the body is 3 bytes, while as chunks it is the
    // 5 bytes of an empty final chunk.
    QTest::newRow("length beside chunked")
            << QByteArray("POST / HTTP/1.1\r\nHost: k\r\nContent-Length: 3\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
}

void tst_PickupServer::refusalsInThePagesOwnForm()
{
    QFETCH(QByteArray, request);
    IntakeTcpServer *tcp = m_server->tcpServer();
    QVERIFY(tcp);
    tcp->setMaxBodyBytes(1024);
    const QByteArray before = m_snapshot->document().json;

    // The page's plain 404, as for any path it does not serve: not the intake's JSON error
    // reply, and none of its cross-origin headers.
    RawHttpConnection connection;
    QVERIFY(connection.connectTo(Local, m_server->serverPort()));
    connection.send(request);
    const RawHttpConnection::Response refused = connection.readResponse(Wait);
    QVERIFY(refused.complete);
    QVERIFY2(refused.statusLine.startsWith("HTTP/1.1 404 "), refused.statusLine.constData());
    QCOMPARE(refused.header("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    QCOMPARE(refused.body, QByteArray("Not found\n"));
    QCOMPARE(refused.header("Cache-Control"), QByteArray("no-store"));
    // Header names are case-insensitive, so they are lowered before comparing.
    for (const QByteArray &name : refused.headerNames())
        QVERIFY2(!name.toLower().startsWith("access-control-"), name.constData());
    // After a refusal the end of the request may be unknown, so the connection must not be used
    // further: leftover bytes could be read as a new request.
    QVERIFY(connection.waitForClosed(Wait));
    // The counter takes in the malformed rows too, not just those over a size limit.
    QCOMPARE(tcp->oversizedRequests(), quint64(1));
    QCOMPARE(m_snapshot->document().json, before);
}

// One home page is taken through its life in stages, each building on the last: start, an order, a
// failed pickup socket, a new address, and the pickup port switched off.
void tst_PickupServer::followsTheIntakeServer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(StorageHelper::instance()->open(dir.path()));
    // Locals are destroyed in reverse order, so on an early return the home page goes before this
    // guard closes the storage, and the folder goes last.
    auto closeStorage = qScopeGuard([] { StorageHelper::instance()->close(); });
    NetworkNotifier network;
    OrderNotifier store;
    QString address = QStringLiteral("127.0.0.1");
    const quint16 port = freePort();
    const quint16 pickupPort = freePort();
    auto home = std::make_unique<MyHomePageState>(&store, &network);
    home->setPort(port);
    home->setPickupPort(pickupPort);
    // Captured by reference: assigning to the string later is what plays the network change. It is
    // declared before the home page and so outlives it.
    home->setAddressLookup([&address] { return address; });
    home->connectivitySubscription()->setSource([] { return QList<AddressDiscovery::Interface>(); });
    QSignalSpy pickupStarted(home.get(), &MyHomePageState::pickupStarted);
    home->start();
    // wait() sees only signals sent after it is called; the count covers one already sent within
    // start().
    QVERIFY(pickupStarted.wait(Wait) || pickupStarted.count() == 1);
    QCOMPARE(pickupStarted.first().at(0).toString(), address);
    QCOMPARE(pickupStarted.first().at(1).value<quint16>(), pickupPort);
    // The settings screen shows where the page is served.
    const QString served = QStringLiteral("http://127.0.0.1:%1/").arg(pickupPort);
    QCOMPARE(StorageHelper::instance()->getPickupServedAt(), served);
    QVERIFY(QTest::qWaitFor([&] { return home->intakeServer() && home->intakeServer()->isListening(); },
                            Wait));

    // An order to the pickup port is not taken.
    const QByteArray order = QJsonDocument(PosFixtures::simpleMessage()).toJson();
    RawHttpConnection::Response response = RawHttpConnection::exchange(
            Local, pickupPort, RawHttpConnection::request("POST", "/", order), Wait);
    QVERIFY(response.statusLine.startsWith("HTTP/1.1 404"));
    // Something that must not happen gives no signal to wait for, so the order gets a fixed time
    // in which it would have reached the store.
    QTest::qWait(300);
    QVERIFY(store.getOrders().isEmpty());

    // The same order to the intake reaches the page within its coalescing delay.
    response = RawHttpConnection::exchange(Local, port, RawHttpConnection::request("POST", "/", order),
                                           Wait);
    QVERIFY2(response.statusLine.startsWith("HTTP/1.1 200"), response.body.constData());
    QTRY_COMPARE_WITH_TIMEOUT(
            preparingOf(RawHttpConnection::exchange(Local, pickupPort, get("/state.json"), Wait).body),
            QStringList({ QStringLiteral("A-17") }), 2000);

    // The page stops accepting (out of descriptors, say): it alone is bound again.
    home->setRebindInterval(50);
    // Remembered so that the same pointer afterwards shows the intake was not replaced along with
    // the page.
    IntakeServer *intake = home->intakeServer();
    QSignalSpy pickupFailed(home.get(), &MyHomePageState::pickupFailed);
    pickupStarted.clear();
    IntakeTcpServer *stopped = home->pickupServer()->tcpServer();
    // The signal is emitted in the server's own thread, as a real accept error would be. The
    // blocking call returns once that is done; it would deadlock if the server lived in the test's
    // thread.
    QMetaObject::invokeMethod(stopped, [stopped] {
        emit stopped->acceptError(QAbstractSocket::SocketResourceError);
    }, Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(pickupFailed.count(), 1, Wait);
    QCOMPARE(StorageHelper::instance()->getPickupServedAt(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(pickupStarted.count(), 1, Wait);
    QCOMPARE(StorageHelper::instance()->getPickupServedAt(), served);
    QCOMPARE(home->intakeServer(), intake);
    // The page bound anew still shows the order taken before the failure: the state outlives the
    // server that serves it.
    QTRY_COMPARE_WITH_TIMEOUT(
            preparingOf(RawHttpConnection::exchange(Local, pickupPort, get("/state.json"), Wait).body),
            QStringList({ QStringLiteral("A-17") }), Wait);

    // A network change moves both servers to the new address.
    pickupStarted.clear();
    address = Local2.toString();
    home->checkConnection();
    QVERIFY(pickupStarted.wait(Wait));
    QCOMPARE(pickupStarted.first().at(0).toString(), address);
    response = RawHttpConnection::exchange(Local2, pickupPort, get("/state.json"), Wait);
    QVERIFY(response.complete);
    QCOMPARE(preparingOf(response.body), QStringList({ QStringLiteral("A-17") }));
    // The old address must stop answering. This is tried repeatedly with a new socket each time,
    // as the old server may close a little after the new one reports its start.
    QVERIFY(QTest::qWaitFor([&] {
        QTcpSocket probe;
        probe.connectToHost(Local, pickupPort);
        return !probe.waitForConnected(500);
    }, Wait));

    // Port 0: no pickup page at the next bind.
    home->setPickupPort(0);
    QSignalSpy intakeStarted(home.get(), &MyHomePageState::serverStarted);
    pickupStarted.clear();
    home->checkConnection();
    QVERIFY(intakeStarted.wait(Wait));
    QTest::qWait(200);
    QCOMPARE(pickupStarted.count(), 0);
    QVERIFY(!home->pickupServer());
    QCOMPARE(StorageHelper::instance()->getPickupServedAt(), QString());
    home.reset();
}

// A restaurant restyles the page with its own file, picked up at the next page load.
void tst_PickupServer::siteStyleFromTheDataFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pickup.css"));
    PickupServer server(m_snapshot, file);
    QString error;
    QVERIFY2(server.start(Local, 0, &error), qPrintable(error));
    // An empty optional stands for any reply other than a complete 200 with the CSS type, which
    // keeps a failure apart from an empty style, a valid answer.
    const auto siteStyle = [&server] {
        const RawHttpConnection::Response response = RawHttpConnection::exchange(
                Local, server.serverPort(), get(PickupServer::SiteStylePath), Wait);
        return response.complete && response.statusLine.startsWith("HTTP/1.1 200 ")
                        && response.header("Content-Type") == "text/css; charset=utf-8"
                ? std::optional(response.body)
                : std::nullopt;
    };

    QCOMPARE(siteStyle(), std::optional(QByteArray())); // no file: nothing laid over
    const QByteArray style = "#ready li { color: gold; }\n";
    {
        // The file is closed at the end of the block, which flushes it before the server reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(style);
    }
    QCOMPARE(siteStyle(), std::optional(style));
    {
        // Opening for writing truncates, so the file is exactly one byte over the limit. The reply
        // must then be empty, not the gold style served a moment ago.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(PickupServer::MaxSiteStyleBytes + 1, ' '));
    }
    QCOMPARE(siteStyle(), std::optional(QByteArray())); // too large: not served

    // The page lays it over its own style.
    const RawHttpConnection::Response page =
            RawHttpConnection::exchange(Local, server.serverPort(), get("/"), Wait);
    QVERIFY(page.complete);
    const qsizetype own = page.body.indexOf(R"(href="/pickup.css")");
    const qsizetype site = page.body.indexOf(R"(href="/site.css")");
    QVERIFY(own >= 0);
    // Between rules of equal weight the later style sheet wins, so the restaurant's must be linked
    // second. A missing link gives -1 and fails here too.
    QVERIFY(site > own);
}

void tst_PickupServer::portHeldElsewhereIsTriedAgain()
{
    // On the heap so that the port can be released in mid-test; until then its listening socket
    // makes the page's bind fail.
    auto holder = std::make_unique<QTcpServer>();
    QVERIFY(holder->listen(Local, 0));
    const quint16 pickupPort = holder->serverPort();
    HomeFixture fixture;
    QVERIFY(fixture.open(freePort(), pickupPort));
    MyHomePageState *home = fixture.home.get();
    QSignalSpy pickupStarted(home, &MyHomePageState::pickupStarted);
    QSignalSpy pickupFailed(home, &MyHomePageState::pickupFailed);
    home->start();

    // Held by another program: the settings screen says so, and binding goes on being tried.
    QTRY_VERIFY_WITH_TIMEOUT(pickupFailed.count() >= 2, Wait);
    QCOMPARE(pickupStarted.count(), 0);
    const StorageHelper::PickupFailure failure = StorageHelper::instance()->getPickupFailure();
    QCOMPARE(failure.port, pickupPort);
    QCOMPARE(failure.reason, StorageHelper::PickupFailure::Reason::InUse);
    QCOMPARE(StorageHelper::instance()->getPickupServedAt(), QString());
    // Created after the failure, so it must find the stored reason by itself; further down the
    // same object must also notice that the reason has gone.
    PickupSettingsState settings;
    QCOMPARE(settings.failureKey(), QStringLiteral("pickup_port_in_use"));
    QCOMPARE(settings.failurePort(), int(pickupPort));
    QCOMPARE(settings.address(), QString());

    // Freed: the page is served within a few retries, and the reason is gone.
    holder.reset();
    QTRY_COMPARE_WITH_TIMEOUT(pickupStarted.count(), 1, Wait);
    QCOMPARE(StorageHelper::instance()->getPickupServedAt(),
             QStringLiteral("http://127.0.0.1:%1/").arg(pickupPort));
    QVERIFY(StorageHelper::instance()->getPickupFailure().isNull());
    QTRY_COMPARE_WITH_TIMEOUT(settings.failureKey(), QString(), Wait);
    const RawHttpConnection::Response response =
            RawHttpConnection::exchange(Local, pickupPort, get("/state.json"), Wait);
    QVERIFY(response.statusLine.startsWith("HTTP/1.1 200"));
}

void tst_PickupServer::portOfTheIntakeIsNeverTaken()
{
    // The intake's port held elsewhere, so the intake itself cannot bind it either.
    QTcpServer holder;
    QVERIFY(holder.listen(Local, 0));
    HomeFixture fixture;
    // Both servers are given the same port, which is held as well. The reason expected below is
    // therefore IntakePort rather than InUse: the clash of settings takes precedence over the held
    // port.
    QVERIFY(fixture.open(holder.serverPort(), holder.serverPort()));
    MyHomePageState *home = fixture.home.get();
    QSignalSpy pickupFailed(home, &MyHomePageState::pickupFailed);
    QSignalSpy intakeStarted(home, &MyHomePageState::serverStarted);
    home->start();
    QTRY_VERIFY_WITH_TIMEOUT(pickupFailed.count() >= 1, Wait);
    QCOMPARE(StorageHelper::instance()->getPickupFailure().reason,
             StorageHelper::PickupFailure::Reason::IntakePort);
    // Freed, and bound again (a network change): the intake takes it; the page never does.
    holder.close();
    home->checkConnection();
    QTRY_COMPARE_WITH_TIMEOUT(intakeStarted.count(), 1, Wait);
    // About three rebind intervals of the fixture, time enough for a retry to have taken the port
    // if the page still tried for it.
    QTest::qWait(300);
    QVERIFY(!home->pickupServer());
    QCOMPARE(StorageHelper::instance()->getPickupServedAt(), QString());
    QCOMPARE(StorageHelper::instance()->getPickupFailure().reason,
             StorageHelper::PickupFailure::Reason::IntakePort);
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_PickupServer)
#include "tst_pickup_server.moc"
