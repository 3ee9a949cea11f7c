/*
 * Sends order updates through OrderHelper to fake terminals on loopback addresses and checks what
 * arrives, in which order, and what DebugLog records. A test builds orders whose senderIp names a
 * terminal, puts them into an OrderNotifier, reports one line as changed and waits on the
 * fixture's count of finished updates before it compares. The storage switch, the time-out, the
 * log and the fake terminals are shared, so init() restores them before a test and the tests count
 * from zero. The tests of status names, unique addresses, cooking figures and URLs call static
 * functions and need no terminal.
 */
#include "debug/debug_log.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "models/terminal_product.h"
#include "net/terminal_dispatch.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/order_notifier.h"
#include "store_fixtures.h"
#include "terminal_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace StoreFixtures;

namespace {

// Without stations given, one block with one line: food on the board.
Order orderFrom(const QString &id, const QString &senderIp, const QList<Station> &stations = {})
{
    // Same station and product names as in send(), so an order built without stations contains the
    // line that send() reports as changed.
    const QList<Station> food{station(QStringLiteral("s"), {line(QStringLiteral("p"))})};
    // The cid follows the id: order "5" gets "cid-5". Tests that compare the cid overwrite it
    // afterwards.
    Order o = order(id, QStringLiteral("cid-") + id, stations.isEmpty() ? food : stations);
    // This address decides who is served: the changed order's sender comes first, then the senders
    // of the other orders in the store.
    o.senderIp = senderIp;
    o.brand = QStringLiteral("Brand X");
    return o;
}

// A line with every field the message carries.
OrderProductPtr messageLine(qint64 cookingTime, bool isDelay)
{
    // The status set here is not the one in the message. That comes from the statusName of the
    // call, so the "ready" row of messageText expects READY although the line is inProgress.
    OrderProductPtr product = line(QStringLiteral("h1"), ProductStatus::inProgress, 2);
    product->productId = 17;
    product->receiptProductCid = QStringLiteral("rpc-1");
    // Fixed base for the figures in messageText_data: with 420 s left the message says 600 - 420 =
    // 180 s cooked, and 75 s overdue gives 600 + 75 = 675.
    product->initCookingTime = 600;
    product->cookingTime = cookingTime;
    product->isDelay = isDelay;
    product->batchId = QStringLiteral("b-1");
    Rpm rpm;
    rpm.id = 9;
    rpm.cid = QStringLiteral("r9");
    rpm.isMain = true;
    rpm.count = 2;
    RpmGroup withEntries;
    withEntries.id = 5;
    withEntries.cid = QStringLiteral("g5");
    withEntries.rpms = QList<Rpm>{rpm};
    // The default group covers the other form of an entry: its id and cid are written as null and
    // it has no "rpms" key at all.
    product->rpmsGroups = {withEntries, RpmGroup()};
    return product;
}

// The exact bytes of the message for an order with one messageLine(). The id is inserted as raw
// JSON text, so a caller can pass 7, -7 or null. Everything not passed in, such as station 3,
// count 2 and "cid-7", has to stay in step with messageLine() and messageText().
QByteArray expectedBody(const QByteArray &ip, const QByteArray &id, const QByteArray &status,
                        qint64 diff, qint64 cooking)
{
    // Written out as text because the order of the keys is part of the check. QJsonObject sorts
    // its keys, so a body built with it would start with "brand" and "fn" but then put "ip" before
    // "type".
    return "{\"brand\":\"Brand X\",\"fn\":\"kds\",\"type\":\"order\",\"ip\":\"" + ip
            + "\",\"payload\":{\"data\":{\"id\":" + id
            + ",\"cid\":\"cid-7\",\"products\":[{\"product_id\":17,\"product_hash\":\"h1\","
              "\"receipt_product_cid\":\"rpc-1\",\"rpm_groups\":[{\"id\":5,\"cid\":\"g5\","
              "\"rpms\":[{\"id\":9,\"cid\":\"r9\",\"isMain\":true,\"count\":2}]},"
              "{\"id\":null,\"cid\":null}],\"status\":\""
            + status + "\",\"cookingTime_diff\":" + QByteArray::number(diff)
            + ",\"cookingTime\":" + QByteArray::number(cooking)
            + ",\"station_id\":3,\"count\":2,\"batch_id\":\"b-1\"}]}}}";
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the test of the same name, and init() runs before every row, not just once per test.
// The order of the tests carries no meaning, as init() sets up the shared state again.
class tst_TerminalNotification : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void wireStatus_data();
    void wireStatus();
    void uniqueIps_data();
    void uniqueIps();
    void cookingFigures_data();
    void cookingFigures();
    void terminalUrl_data();
    void terminalUrl();

    void messageText_data();
    void messageText();
    void requestShape();
    void recipientsInOrder_data();
    void recipientsInOrder();
    void eachRecipientSeesItsOwnIp();
    void remainingTerminalsLogged();
    void failedAnswerLoggedAndNextServed_data();
    void failedAnswerLoggedAndNextServed();
    void unreachableTerminalLoggedAndNextServed();
    void statusCodeIsNotExamined_data();
    void statusCodeIsNotExamined();
    void silentTerminalTimesOutAndNextServed();
    void networkEntry();
    void scalarAnswerIsJson();
    void disabledPostsNothing();
    void nonIpSenderNeverContacted_data();
    void nonIpSenderNeverContacted();
    void entriesFixedAtCallTime();
    void recipientsReadWhenOriginDone();
    void callsRunAlongside();
    void storeGoneMidway();

private:
    // The test that asks for a store deletes it at its end. The test object is its parent, so a
    // store left behind when a failed check returns early is still freed when the test object
    // goes.
    OrderNotifier *newStore(const QList<Order> &orders);
    // One changed line "p" of station "s" of the order.
    static void send(OrderNotifier *store, const Order &order,
                     const QString &statusName = QStringLiteral("ready"));
    // A store with orders from A (the one that changes) and B; A keeps silent for 300 ms.
    OrderNotifier *sendWhileASilent(const Order &own);

    // Holds the storage for this run and is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_dataDir;
    // Null until initTestCase() has run; a child of the test object, which frees it.
    TerminalFixture *m_terminals = nullptr;
};

// If a check fails here, Qt Test runs none of the tests, so they can take an open storage and
// listening terminals for granted.
void tst_TerminalNotification::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QString error;
    QVERIFY2(StorageHelper::instance()->open(m_dataDir.path(), &error), qPrintable(error));
    m_terminals = new TerminalFixture(this);
    QVERIFY(m_terminals->isListening());
}

void tst_TerminalNotification::init()
{
    // disabledPostsNothing() turns this switch off; without this line the tests after it would
    // send nothing.
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));
    // In milliseconds. sendWhileASilent() and callsRunAlongside() lower it, and
    // silentTerminalTimesOutAndNextServed() counts on these 3 s.
    OrderHelper::instance()->setTerminalTimeout(3000);
    // Modes, answers and status codes set by the previous row must not reach the next one. The
    // tests also expect exact numbers of requests, finished updates and log lines, which holds
    // only from a fresh start.
    m_terminals->reset();
}

void tst_TerminalNotification::cleanupTestCase()
{
    // Closed here because the folder it was opened in disappears with m_dataDir soon after.
    StorageHelper::instance()->close();
}

OrderNotifier *tst_TerminalNotification::newStore(const QList<Order> &orders)
{
    auto *store = new OrderNotifier(this);
    // Stopped before the orders go in, so that the clock cannot alter them while a test waits for
    // its terminals and the compared figures stay exact.
    store->cookingClock()->stop();
    store->updateList(orders);
    return store;
}

void tst_TerminalNotification::send(OrderNotifier *store, const Order &order,
                                    const QString &statusName)
{
    // Station and line are passed beside the order and need not be the objects inside it. The call
    // returns before the terminals have answered, so a test has to wait on the fixture before it
    // looks at the results.
    OrderHelper::instance()->sendToTerminal(store, order, station(QStringLiteral("s"), {}),
                                            {line(QStringLiteral("p"))}, statusName);
}

// Opens the window that recipientsReadWhenOriginDone() and storeGoneMidway() need: the message has
// reached A, the update is still waiting for the answer, and the caller can now change or delete
// the store.
OrderNotifier *tst_TerminalNotification::sendWhileASilent(const Order &own)
{
    m_terminals->a()->setMode(FakeTerminal::Mode::NeverAnswer);
    // Long enough to act on the store while A is waited for, short enough that the update then
    // ends quickly. It has to be set before the send.
    OrderHelper::instance()->setTerminalTimeout(300);
    OrderNotifier *store = newStore({own, orderFrom(QStringLiteral("2"), TerminalFixture::ipB())});
    send(store, own);
    // The wait runs the event loop, without which the request would not get out. QVERIFY cannot be
    // used here, as it returns without a value and this function returns a pointer; hence the
    // warning, and the callers check the number of requests themselves.
    if (!QTest::qWaitFor([this] { return m_terminals->a()->requests().size() == 1; }))
        qWarning("A never received the message");
    return store;
}

// ---- Pure parts ----

void tst_TerminalNotification::wireStatus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("wire");
    // Both spellings, with and without the underscore, become NEW.
    QTest::newRow("new_") << QStringLiteral("new_") << QStringLiteral("NEW");
    QTest::newRow("new") << QStringLiteral("new") << QStringLiteral("NEW");
    // Upper and lower case make no difference to the match, and the result gains an underscore
    // that the name does not have.
    QTest::newRow("inProgress") << QStringLiteral("inProgress") << QStringLiteral("IN_PROGRESS");
    QTest::newRow("INPROGRESS") << QStringLiteral("INPROGRESS") << QStringLiteral("IN_PROGRESS");
    QTest::newRow("ready") << QStringLiteral("ready") << QStringLiteral("READY");
    QTest::newRow("Ready") << QStringLiteral("Ready") << QStringLiteral("READY");
}

void tst_TerminalNotification::wireStatus()
{
    QFETCH(QString, name);
    QFETCH(QString, wire);
    QCOMPARE(OrderHelper::convertStatusToProperFormat(name), wire);
}

void tst_TerminalNotification::uniqueIps_data()
{
    QTest::addColumn<QStringList>("senders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QStringList() << QStringList();
    // A repeat is dropped and the first place counts: b, a, b, c, a becomes b, a, c.
    // sendToTerminal() depends on this for the order in which the terminals are served.
    QTest::newRow("first appearance order")
            << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"),
                           QStringLiteral("c"), QStringLiteral("a")}
            << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("compared exactly")
            << QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.01"),
                           QStringLiteral("10.0.0.1")}
            << QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.01")};
}

void tst_TerminalNotification::uniqueIps()
{
    QFETCH(QStringList, senders);
    QFETCH(QStringList, expected);
    QList<Order> orders;
    // The running size gives the orders the ids 0, 1, 2 and so on, so they differ even where their
    // senders repeat.
    for (const QString &ip : senders)
        orders.append(orderFrom(QString::number(orders.size()), ip));
    QCOMPARE(OrderHelper::getUniqueIps(orders), expected);
}

void tst_TerminalNotification::cookingFigures_data()
{
    QTest::addColumn<bool>("isDelay");
    QTest::addColumn<qint64>("initCookingTime");
    QTest::addColumn<qint64>("cookingTime");
    QTest::addColumn<qint64>("diff");
    QTest::addColumn<qint64>("cooking");
    // With isDelay set, cookingTime counts the seconds past the end: the difference is its
    // negative, -75, and the time cooked is 600 + 75 = 675.
    QTest::newRow("75 s overdue of 600") << true << qint64(600) << qint64(75) << qint64(-75)
                                         << qint64(675);
    // Without isDelay, cookingTime is what is left: the difference is 420 as it stands, and the
    // time cooked is 600 - 420 = 180.
    QTest::newRow("420 s left of 600") << false << qint64(600) << qint64(420) << qint64(420)
                                       << qint64(180);
    // Lower edge: all 600 s are still left, so 600 - 600 = 0 have been cooked.
    QTest::newRow("just back to new") << false << qint64(600) << qint64(600) << qint64(600)
                                      << qint64(0);
    // A line with no planned time is overdue from its first second: 0 + 1 = 1 cooked, difference
    // -1.
    QTest::newRow("delayed as it ran out") << true << qint64(0) << qint64(1) << qint64(-1)
                                           << qint64(1);
}

void tst_TerminalNotification::cookingFigures()
{
    QFETCH(bool, isDelay);
    QFETCH(qint64, initCookingTime);
    QFETCH(qint64, cookingTime);
    QFETCH(qint64, diff);
    QFETCH(qint64, cooking);
    OrderProduct product;
    product.isDelay = isDelay;
    product.initCookingTime = initCookingTime;
    product.cookingTime = cookingTime;
    // The status and the last argument are fillers here; just the two figures are compared.
    const TerminalProduct entry = TerminalProduct::fromProduct(product, QStringLiteral("READY"), 1);
    QCOMPARE(entry.cookingTimeDiff, diff);
    QCOMPARE(entry.cookingTime, cooking);
}

void tst_TerminalNotification::terminalUrl_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("url"); // empty: never contacted
    QTest::newRow("IPv4") << QStringLiteral("192.168.1.20") << QStringLiteral("http://192.168.1.20:8100");
    // An IPv6 address needs brackets in a URL, or its colons could not be told from the one before
    // the port.
    QTest::newRow("IPv6 in brackets") << QStringLiteral("fd00::20") << QStringLiteral("http://[fd00::20]:8100");
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << QStringLiteral("http://[::1]:8100");
    // Names are refused, "localhost" included, so sending never depends on a name lookup.
    QTest::newRow("host name") << QStringLiteral("pos-terminal.local") << QString();
    QTest::newRow("localhost") << QStringLiteral("localhost") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("with port") << QStringLiteral("192.168.1.20:9000") << QString();
    QTest::newRow("with path") << QStringLiteral("192.168.1.20/admin") << QString();
    QTest::newRow("user info") << QStringLiteral("evil@192.168.1.20") << QString();
    QTest::newRow("url") << QStringLiteral("http://192.168.1.20") << QString();
    // Some address parsers read 127.1 as 127.0.0.1. Here four decimal parts are required.
    QTest::newRow("short form") << QStringLiteral("127.1") << QString();
    QTest::newRow("bare number") << QStringLiteral("3232235796") << QString();
    QTest::newRow("hex part") << QStringLiteral("0x7f.0.0.1") << QString();
    // Blanks are not trimmed away; the text has to be the address and nothing else.
    QTest::newRow("surrounding blank") << QStringLiteral(" 192.168.1.20") << QString();
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << QString();
    QTest::newRow("part over 255") << QStringLiteral("1.2.3.256") << QString();
}

void tst_TerminalNotification::terminalUrl()
{
    QFETCH(QString, ip);
    QFETCH(QString, url);
    const QUrl result = TerminalDispatch::terminalUrl(ip, 8100);
    // An empty column stands for a refused address, for which terminalUrl() returns an empty QUrl.
    // On failure the message shows the URL that was built instead.
    if (url.isEmpty())
        QVERIFY2(result.isEmpty(), qPrintable(result.toString()));
    else
        QCOMPARE(result.toString(), url);
}

// ---- Messages on the wire ----

void tst_TerminalNotification::messageText_data()
{
    QTest::addColumn<QString>("statusName");
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<bool>("isDelay");
    QTest::addColumn<qint64>("cookingTime");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("in progress, 420 s left")
            << QStringLiteral("inProgress") << QStringLiteral("7") << false << qint64(420)
            << expectedBody("127.0.0.2", "7", "IN_PROGRESS", 420, 180);
    QTest::newRow("ready, 75 s overdue")
            << QStringLiteral("ready") << QStringLiteral("7") << true << qint64(75)
            << expectedBody("127.0.0.2", "7", "READY", -75, 675);
    // "7a" does not convert to an integer, so the id is sent as null and the message still goes
    // out. The cid remains to identify the order.
    QTest::newRow("new, id not an integer")
            << QStringLiteral("new_") << QStringLiteral("7a") << false << qint64(600)
            << expectedBody("127.0.0.2", "null", "NEW", 600, 0);
    // The sign survives the conversion. With 0 s left and no delay, the time cooked is the full
    // 600 - 0 = 600.
    QTest::newRow("negative id") << QStringLiteral("ready") << QStringLiteral("-7") << false
                                 << qint64(0) << expectedBody("127.0.0.2", "-7", "READY", 0, 600);
}

void tst_TerminalNotification::messageText()
{
    QFETCH(QString, statusName);
    QFETCH(QString, orderId);
    QFETCH(bool, isDelay);
    QFETCH(qint64, cookingTime);
    QFETCH(QByteArray, expected);

    Order o = orderFrom(orderId, TerminalFixture::ipA());
    // Replaces the cid derived from the id, so that expectedBody() can keep "cid-7" for the ids
    // "7a" and "-7" too.
    o.cid = QStringLiteral("cid-7");
    Station s = station(QStringLiteral("s"), {});
    s.id = 3;
    OrderNotifier *store = newStore({o});
    OrderHelper::instance()->sendToTerminal(store, o, s, {messageLine(cookingTime, isDelay)},
                                            statusName);
    // An update is one whole call of sendToTerminal() with all its recipients, not one request.
    // Waiting for one update is therefore enough even where three terminals are served.
    QVERIFY(m_terminals->waitForUpdates(1));
    // A is the originating terminal and also a sender in the store, yet it gets the message once.
    QCOMPARE(m_terminals->requests().size(), 1);
    QCOMPARE(m_terminals->requests().constFirst().body, expected);
    delete store;
}

void tst_TerminalNotification::requestShape()
{
    const Order o = orderFrom(QStringLiteral("1"), TerminalFixture::ipA());
    OrderNotifier *store = newStore({o});
    send(store, o);
    QVERIFY(m_terminals->waitForUpdates(1));
    QCOMPARE(m_terminals->requests().size(), 1);
    const FakeTerminal::Request request = m_terminals->requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    // The terminal's URL has no path, which HTTP sends as "/".
    QCOMPARE(request.target, QByteArray("/"));
    // The body is JSON, but it is announced as plain text.
    QCOMPARE(request.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    // The port belongs to the Host header because it is not the default port of HTTP.
    QCOMPARE(request.headers.value("host"),
             QByteArray("127.0.0.2:") + QByteArray::number(m_terminals->port()));
    delete store;
}

void tst_TerminalNotification::recipientsInOrder_data()
{
    QTest::addColumn<QStringList>("storeSenders"); // one order per entry, in store order
    QTest::addColumn<int>("changed");              // index of the order that changes
    QTest::addColumn<QStringList>("expected");
    const QString a = TerminalFixture::ipA();
    const QString b = TerminalFixture::ipB();
    const QString c = TerminalFixture::ipC();
    // The changed order's terminal goes first, the others follow in store order: C, then B and A.
    QTest::newRow("B, A, C; change to C") << QStringList{b, a, c} << 2 << QStringList{c, b, a};
    QTest::newRow("B, A, C; change to A") << QStringList{b, a, c} << 1 << QStringList{a, b, c};
    // Three orders from one terminal make one recipient, and no second round follows for the rest.
    QTest::newRow("one terminal only") << QStringList{a, a, a} << 1 << QStringList{a};
    // The senders C, B, C, B, A reduce to C, B, A. The change is at index 4, so A moves to the
    // front and C, B remain.
    QTest::newRow("repeats served once") << QStringList{c, b, c, b, a} << 4
                                         << QStringList{a, c, b};
}

void tst_TerminalNotification::recipientsInOrder()
{
    QFETCH(QStringList, storeSenders);
    QFETCH(int, changed);
    QFETCH(QStringList, expected);

    QList<Order> orders;
    for (const QString &ip : storeSenders)
        orders.append(orderFrom(QString::number(orders.size()), ip));
    OrderNotifier *store = newStore(orders);
    // The order passed is the one at the index, so its senderIp is the originating terminal of the
    // update.
    send(store, orders.at(changed), QStringLiteral("inProgress"));
    QVERIFY(m_terminals->waitForUpdates(1));
    // The order of arrival is reliable because the terminals are served one after another, the
    // next one after the previous exchange has ended.
    QCOMPARE(m_terminals->arrivals(), expected);
    delete store;
}

void tst_TerminalNotification::eachRecipientSeesItsOwnIp()
{
    const QList<Order> orders{orderFrom(QStringLiteral("1"), TerminalFixture::ipA()),
                              orderFrom(QStringLiteral("2"), TerminalFixture::ipB())};
    OrderNotifier *store = newStore(orders);
    send(store, orders.at(0));
    QVERIFY(m_terminals->waitForUpdates(1));
    const QList<FakeTerminal::Request> requests = m_terminals->requests();
    QCOMPARE(requests.size(), 2);
    for (const FakeTerminal::Request &request : requests) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // request.terminal is the address at which the fake terminal received the message, so the
        // body must name its own recipient, not the sender of the order.
        QCOMPARE(body.value(QStringLiteral("ip")).toString(), request.terminal);
    }
    // Apart from "ip" the two copies are the same message.
    QByteArray first = requests.at(0).body;
    QByteArray second = requests.at(1).body;
    // Both addresses become the same word, after which any other difference between the two bodies
    // makes the comparison fail.
    first.replace(TerminalFixture::ipA().toUtf8(), "IP");
    second.replace(TerminalFixture::ipB().toUtf8(), "IP");
    QCOMPARE(first, second);
    delete store;
}

void tst_TerminalNotification::remainingTerminalsLogged()
{
    const QList<Order> orders{orderFrom(QStringLiteral("1"), TerminalFixture::ipB()),
                              orderFrom(QStringLiteral("2"), TerminalFixture::ipA()),
                              orderFrom(QStringLiteral("3"), TerminalFixture::ipC())};
    OrderNotifier *store = newStore(orders);
    send(store, orders.at(2));
    QVERIFY(m_terminals->waitForUpdates(1));

    QStringList texts;
    for (const DebugLog::Line &line : DebugLog::instance()->lines())
        texts.append(line.text);
    const QStringList expected{
        QStringLiteral("Sending update to order's originating terminal: 127.0.0.4"),
        QStringLiteral("ip when sendToTerminal: 127.0.0.4"),
        QStringLiteral("Sending update to remaining terminals: {127.0.0.3, 127.0.0.2}"),
        QStringLiteral("ip when sendToTerminal: 127.0.0.3"),
        QStringLiteral("ip when sendToTerminal: 127.0.0.2"),
    };
    QCOMPARE(texts, expected);
    // One entry for each of the three answered exchanges.
    QCOMPARE(DebugLog::instance()->networkEntries().size(), 3);
    delete store;
}

void tst_TerminalNotification::failedAnswerLoggedAndNextServed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("answer");
    // An answer without a body counts as a failure, although the HTTP exchange itself succeeded.
    QTest::newRow("empty body") << int(FakeTerminal::Mode::EmptyBody) << QByteArray();
    QTest::newRow("not JSON") << int(FakeTerminal::Mode::AnswerJson) << QByteArray("OK");
    QTest::newRow("cut-off JSON") << int(FakeTerminal::Mode::AnswerJson) << QByteArray("{\"ok\":");
    // It starts with a valid value, but the answer as a whole must be one JSON value, so the rest
    // makes it fail.
    QTest::newRow("two values") << int(FakeTerminal::Mode::AnswerJson) << QByteArray("1,2");
}

void tst_TerminalNotification::failedAnswerLoggedAndNextServed()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, answer);
    // B is the originating terminal in this test, so the failure comes first and A and C show that
    // the update goes on after it.
    m_terminals->b()->setMode(FakeTerminal::Mode(mode));
    m_terminals->b()->setAnswer(answer);

    const QList<Order> orders{orderFrom(QStringLiteral("1"), TerminalFixture::ipB()),
                              orderFrom(QStringLiteral("2"), TerminalFixture::ipA()),
                              orderFrom(QStringLiteral("3"), TerminalFixture::ipC())};
    OrderNotifier *store = newStore(orders);
    send(store, orders.at(0));
    QVERIFY(m_terminals->waitForUpdates(1));
    QCOMPARE(m_terminals->arrivals(),
             (QStringList{TerminalFixture::ipB(), TerminalFixture::ipA(), TerminalFixture::ipC()}));
    // One failing terminal leaves one error line; the two good exchanges add none.
    const QStringList errors = TerminalFixture::errorLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().startsWith(QStringLiteral("Error: ")),
             qPrintable(errors.constFirst()));
    // Only the answered exchanges reach the network log.
    const QList<DebugLog::NetworkEntry> entries = DebugLog::instance()->networkEntries();
    QCOMPARE(entries.size(), 2);
    const QString port = QString::number(m_terminals->port());
    // B's exchange is missing here, so the entries are those of A and C, in the order they were
    // served.
    QCOMPARE(entries.at(0).url, QStringLiteral("http://127.0.0.2:") + port);
    QCOMPARE(entries.at(1).url, QStringLiteral("http://127.0.0.4:") + port);
    delete store;
}

void tst_TerminalNotification::unreachableTerminalLoggedAndNextServed()
{
    // Nothing listens on 127.0.0.5: the connection is refused at once.
    const QList<Order> orders{orderFrom(QStringLiteral("1"), QStringLiteral("127.0.0.5")),
                              orderFrom(QStringLiteral("2"), TerminalFixture::ipA())};
    OrderNotifier *store = newStore(orders);
    send(store, orders.at(0));
    QVERIFY(m_terminals->waitForUpdates(1));
    QCOMPARE(m_terminals->arrivals(), QStringList{TerminalFixture::ipA()});
    const QStringList errors = TerminalFixture::errorLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.constFirst().startsWith(QStringLiteral("Error: ")));
    delete store;
}

void tst_TerminalNotification::statusCodeIsNotExamined_data()
{
    QTest::addColumn<int>("status");
    // Qt files these under different error groups (server, content, protocol, proxy); each
    // is still the terminal's answer.
    for (int status : {500, 503, 400, 401, 404, 407, 409, 418, 451})
        QTest::addRow("%d", status) << status;
}

void tst_TerminalNotification::statusCodeIsNotExamined()
{
    QFETCH(int, status);
    // Only the code varies; the answer is valid JSON in every row, so an error line could come
    // from the status alone.
    m_terminals->a()->setStatus(status);
    m_terminals->a()->setAnswer("{\"error\":\"busy\"}");
    const Order o = orderFrom(QStringLiteral("1"), TerminalFixture::ipA());
    OrderNotifier *store = newStore({o});
    send(store, o);
    QVERIFY(m_terminals->waitForUpdates(1));
    // Qt reports a reply with such a code as a network error. It is still treated as an answered
    // exchange and logged with its code.
    QVERIFY(TerminalFixture::errorLines().isEmpty());
    QCOMPARE(DebugLog::instance()->networkEntries().size(), 1);
    QCOMPARE(DebugLog::instance()->networkEntries().constFirst().statusCode, status);
    delete store;
}

void tst_TerminalNotification::silentTerminalTimesOutAndNextServed()
{
    // B is the originating terminal and gets the full time-out from init(). The wait below allows
    // 4 s: those 3 s and one more for A.
    m_terminals->b()->setMode(FakeTerminal::Mode::NeverAnswer);
    const QList<Order> orders{orderFrom(QStringLiteral("1"), TerminalFixture::ipB()),
                              orderFrom(QStringLiteral("2"), TerminalFixture::ipA())};
    OrderNotifier *store = newStore(orders);
    send(store, orders.at(0));
    // B holds the message for its 3 s, then A is served.
    QVERIFY(m_terminals->waitForUpdates(1, 4000));
    // B counts as an arrival because it received the message, even though it did not answer.
    QCOMPARE(m_terminals->arrivals(), (QStringList{TerminalFixture::ipB(), TerminalFixture::ipA()}));

    // A was contacted only after B's time-out had been logged.
    QStringList texts;
    for (const DebugLog::Line &line : DebugLog::instance()->lines())
        texts.append(line.text);
    // indexOf() with a regular expression wants the whole entry to match, hence the ".*" at the
    // end. The pattern also requires the error line to name B's address.
    const qsizetype timeoutLine = texts.indexOf(QRegularExpression(QStringLiteral("^Error: .*127\\.0\\.0\\.3.*")));
    // A missing line gives -1, which the comparison below turns into a failure, since timeoutLine
    // is at least 0 by then.
    const qsizetype nextLine = texts.indexOf(QStringLiteral("ip when sendToTerminal: 127.0.0.2"));
    QVERIFY2(timeoutLine >= 0, qPrintable(texts.join(QLatin1Char('\n'))));
    QVERIFY(nextLine > timeoutLine);
    QCOMPARE(TerminalFixture::errorLines().size(), 1);
    delete store;
}

void tst_TerminalNotification::networkEntry()
{
    // The keys are deliberately out of alphabetical order, to show how the log prints an answer.
    m_terminals->a()->setAnswer("{\"status\":\"ok\",\"items\":[1]}");
    Order o = orderFrom(QStringLiteral("5"), TerminalFixture::ipA());
    o.cid = QStringLiteral("c5");
    Station s = station(QStringLiteral("s"), {});
    s.id = 4;
    // The 30 sets both the planned and the remaining time, so the message has a difference of 30
    // and 30 - 30 = 0 s cooked.
    OrderProductPtr product = line(QStringLiteral("h"), ProductStatus::ready, 1, 30);
    product->productId = 8;
    product->receiptProductCid = QStringLiteral("r");
    product->batchId = QStringLiteral("b");
    OrderNotifier *store = newStore({o});
    OrderHelper::instance()->sendToTerminal(store, o, s, {product}, QStringLiteral("ready"));
    QVERIFY(m_terminals->waitForUpdates(1));

    QCOMPARE(DebugLog::instance()->networkEntries().size(), 1);
    const DebugLog::NetworkEntry entry = DebugLog::instance()->networkEntries().constFirst();
    QCOMPARE(entry.url, QStringLiteral("http://127.0.0.2:") + QString::number(m_terminals->port()));
    QCOMPARE(entry.method, QStringLiteral("POST"));
    // The log leaves the headers blank, although the request does carry a content type, as
    // requestShape() shows.
    QCOMPARE(entry.requestHeaders, QString());
    QCOMPARE(entry.statusCode, 200);
    QCOMPARE(entry.responseHeaders, QString());
    // The raw string is compared character by character, so its indentation counts and must not be
    // aligned with the code. An empty list is printed with its brackets on two lines.
    const QString request = QStringLiteral(R"({
  "brand": "Brand X",
  "fn": "kds",
  "type": "order",
  "ip": "127.0.0.2",
  "payload": {
    "data": {
      "id": 5,
      "cid": "c5",
      "products": [
        {
          "product_id": 8,
          "product_hash": "h",
          "receipt_product_cid": "r",
          "rpm_groups": [
          ],
          "status": "READY",
          "cookingTime_diff": 30,
          "cookingTime": 0,
          "station_id": 4,
          "count": 1,
          "batch_id": "b"
        }
      ]
    }
  }
})");
    QCOMPARE(entry.requestBody, request);
    // The answer is parsed and printed anew with its keys sorted, "items" before "status", while
    // the request above keeps the order in which it was sent.
    QCOMPARE(entry.responseBody, QStringLiteral("{\n  \"items\": [\n    1\n  ],\n  \"status\": \"ok\"\n}"));
    delete store;
}

void tst_TerminalNotification::scalarAnswerIsJson()
{
    // A single string is a complete JSON value, so it is no error. The blanks around it do not
    // reach the log.
    m_terminals->a()->setAnswer(" \"done\" ");
    const Order o = orderFrom(QStringLiteral("1"), TerminalFixture::ipA());
    OrderNotifier *store = newStore({o});
    send(store, o);
    QVERIFY(m_terminals->waitForUpdates(1));
    QVERIFY(TerminalFixture::errorLines().isEmpty());
    QCOMPARE(DebugLog::instance()->networkEntries().size(), 1);
    QCOMPARE(DebugLog::instance()->networkEntries().constFirst().responseBody,
             QStringLiteral("\"done\""));
    delete store;
}

void tst_TerminalNotification::disabledPostsNothing()
{
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
    const QList<Order> orders{orderFrom(QStringLiteral("1"), TerminalFixture::ipA()),
                              orderFrom(QStringLiteral("2"), TerminalFixture::ipB())};
    OrderNotifier *store = newStore(orders);
    // Has to stand before the call. Qt Test then expects exactly this message and fails the test
    // if it does not come.
    QTest::ignoreMessage(QtInfoMsg,
                         "sendToTerminal skipped: notifications to terminal are disabled");
    send(store, orders.at(0));
    // Nothing was started, so nothing can arrive later either.
    QCOMPARE(TerminalFixture::startedUpdates(), 0);
    // The skip is reported through Qt's message output, not through DebugLog.
    QVERIFY(DebugLog::instance()->lines().isEmpty());
    // Lets the event loop run for a moment, so that a request started by mistake would reach a
    // terminal before the checks below.
    QTest::qWait(50);
    QVERIFY(m_terminals->requests().isEmpty());
    QCOMPARE(m_terminals->finishedUpdates(), 0);
    delete store;
}

void tst_TerminalNotification::nonIpSenderNeverContacted_data()
{
    QTest::addColumn<QString>("senderIp");
    QTest::newRow("host name") << QStringLiteral("localhost");
    // The address inside this row and the next is B's. The port or the URL around it makes the
    // text as a whole invalid.
    QTest::newRow("address with port") << QStringLiteral("127.0.0.3:80");
    QTest::newRow("url") << QStringLiteral("http://127.0.0.3/");
    QTest::newRow("empty") << QString();
    QTest::newRow("short form") << QStringLiteral("127.3");
}

void tst_TerminalNotification::nonIpSenderNeverContacted()
{
    QFETCH(QString, senderIp);
    const QList<Order> orders{orderFrom(QStringLiteral("1"), senderIp),
                              orderFrom(QStringLiteral("2"), TerminalFixture::ipA())};
    OrderNotifier *store = newStore(orders);
    send(store, orders.at(0));
    // The update finishes although its originating terminal was skipped, and goes on to the
    // remaining ones.
    QVERIFY(m_terminals->waitForUpdates(1));
    // B, which the malformed address would name, hears nothing; the others are served.
    QCOMPARE(m_terminals->arrivals(), QStringList{TerminalFixture::ipA()});
    // The refused text is quoted in the log, so an empty sender is visible there as a pair of
    // quotes.
    QVERIFY(TerminalFixture::logHas(
            QStringLiteral("Terminal address is not an IP address, not contacted: \"") + senderIp
            + QLatin1Char('"')));
    // A refused address has its own log line and is not reported as a failed exchange.
    QVERIFY(TerminalFixture::errorLines().isEmpty());
    delete store;
}

void tst_TerminalNotification::entriesFixedAtCallTime()
{
    const Order o = orderFrom(QStringLiteral("1"), TerminalFixture::ipA());
    OrderNotifier *store = newStore({o});
    // The 600 is the planned time as well; with 420 s left, the message must say 420 and 600 - 420
    // = 180.
    OrderProductPtr product = line(QStringLiteral("p"), ProductStatus::inProgress, 1, 600);
    product->cookingTime = 420;
    OrderHelper::instance()->sendToTerminal(store, o, station(QStringLiteral("s"), {}), {product},
                                            QStringLiteral("inProgress"));
    // Changes after the call do not reach the message under way.
    product->cookingTime = 5;
    // The call was given a pointer to this same object. Had the message been built from it later,
    // it would show a difference of -5, 600 + 5 = 605 s cooked and a count of 9.
    product->isDelay = true;
    product->count = 9;
    QVERIFY(m_terminals->waitForUpdates(1));
    QCOMPARE(m_terminals->bodies().size(), 1);
    const QJsonObject entry = m_terminals->bodies()
                                      .constFirst()[QStringLiteral("payload")][QStringLiteral("data")]
                                                   [QStringLiteral("products")][0]
                                      .toObject();
    QCOMPARE(entry.value(QStringLiteral("cookingTime_diff")).toInteger(), 420);
    QCOMPARE(entry.value(QStringLiteral("cookingTime")).toInteger(), 180);
    QCOMPARE(entry.value(QStringLiteral("count")).toInteger(), 1);
    delete store;
}

void tst_TerminalNotification::recipientsReadWhenOriginDone()
{
    // The other terminals are those with orders in the store once the originating one is done.
    const Order own = orderFrom(QStringLiteral("1"), TerminalFixture::ipA());
    OrderNotifier *store = sendWhileASilent(own);
    // Makes sure the update really is waiting for A; otherwise replacing the list would prove
    // nothing.
    QCOMPARE(m_terminals->a()->requests().size(), 1);
    // B leaves the store and C joins while A is still waited for. The list is read after A's
    // time-out, so C is served and B is not.
    store->updateList({own, orderFrom(QStringLiteral("3"), TerminalFixture::ipC())});
    QVERIFY(m_terminals->waitForUpdates(1));
    QCOMPARE(m_terminals->arrivals(), (QStringList{TerminalFixture::ipA(), TerminalFixture::ipC()}));
    delete store;
}

void tst_TerminalNotification::callsRunAlongside()
{
    // Two changes while A is silent: the second message does not wait for the first.
    m_terminals->a()->setMode(FakeTerminal::Mode::NeverAnswer);
    // Longer than the 1000 ms allowed for both requests to arrive, so the second cannot have
    // waited for the first one's time-out.
    OrderHelper::instance()->setTerminalTimeout(1500);
    const Order o = orderFrom(QStringLiteral("1"), TerminalFixture::ipA());
    OrderNotifier *store = newStore({o});
    for (const QString &status : {QStringLiteral("inProgress"), QStringLiteral("ready")}) {
        send(store, o, status);
    }
    // Both requests are at A before the first one's time-out.
    QTRY_COMPARE_WITH_TIMEOUT(m_terminals->a()->requests().size(), 2, 1000);
    // Both requests are out and neither update has ended: they overlap.
    QCOMPARE(m_terminals->finishedUpdates(), 0);
    QVERIFY(m_terminals->waitForUpdates(2, 3000));
    // Each update has its own time-out and so leaves its own error line.
    QCOMPARE(TerminalFixture::errorLines().size(), 2);
    delete store;
}

void tst_TerminalNotification::storeGoneMidway()
{
    const Order own = orderFrom(QStringLiteral("1"), TerminalFixture::ipA());
    OrderNotifier *store = sendWhileASilent(own);
    QCOMPARE(m_terminals->a()->requests().size(), 1);
    // Deleted while A's answer is outstanding. The update must still end in good order without the
    // store.
    delete store;
    QVERIFY(m_terminals->waitForUpdates(1));
    // B had an order in the store, but the remaining terminals are looked up after A is done, and
    // by then there is no store to read.
    QCOMPARE(m_terminals->arrivals(), QStringList{TerminalFixture::ipA()});
}

// Creates a QCoreApplication, which gives the tests an event loop for the network without needing
// a display.
QTEST_GUILESS_MAIN(tst_TerminalNotification)
#include "tst_terminal_notification.moc"
