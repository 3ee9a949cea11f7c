// The display and the POS simulator together, over real sockets on 127.0.0.0/8 only.
//
// realProgram: the kds program runs as its own process (without a window, and with its window
// on the offscreen platform) on a fresh data folder; kds-pos-sim sends it a generated stream
// of orders, additions, cancellations and table renames, a table rename of its own and a
// device test. Every reply must be the success reply, and the stored list that
// `kds --export-orders -` prints, while the program runs and again after it was killed, must be
// the list that the stream makes.
//
// statusUpdatesReachTerminal: the order store runs in this process with its intake server on
// 127.0.0.1 (status changes are a cook's taps, which only the store's own process can make);
// kds-pos-sim sends the stream and, as a second process, plays the terminal on 127.0.0.5.
// Each status change made through the store must arrive there as the right status update.

#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/intake_server.h"
#include "home/intake_tcp_server.h"
#include "home/my_home_page_state.h"
#include "models/order.h"
#include "models/order_product.h"
#include "models/order_status.h"
#include "models/station.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#ifndef KDS_BINARY
#error "KDS_BINARY must name the kds program"
#endif
#ifndef KDS_POS_SIM_BINARY
#error "KDS_POS_SIM_BINARY must name the kds-pos-sim program"
#endif

namespace {

const QString DisplayAddress = QStringLiteral("127.0.0.1");
const QString TerminalAddress = QStringLiteral("127.0.0.5");

// Upper bounds of the waits; none of them is a speed requirement.
constexpr int StartMsecs = 30000;
constexpr int StreamMsecs = 120000;
constexpr int CommandMsecs = 30000;
constexpr int UpdateMsecs = 15000;

quint16 freePort(const QString &address)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(address), 0))
        return 0;
    return probe.serverPort();
}

bool accepting(const QString &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), port);
    return socket.waitForConnected(1000);
}

// The whole answer to "GET /" on a connection of its own, or what arrived within the time.
QByteArray getPath(const QString &address, quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), port);
    if (!socket.waitForConnected(CommandMsecs))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: " + address.toLatin1() + ':' + QByteArray::number(port)
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    static const QRegularExpression length(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"),
                                           QRegularExpression::CaseInsensitiveOption);
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < CommandMsecs) {
        socket.waitForReadyRead(1000);
        answer += socket.readAll();
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            continue;
        const QRegularExpressionMatch match =
                length.match(QString::fromLatin1(answer.left(headEnd + 2)));
        if (match.hasMatch() && answer.size() >= headEnd + 4 + match.captured(1).toLongLong())
            break;
    }
    return answer;
}

QByteArray getRoot(const QString &address, quint16 port)
{
    return getPath(address, port, "/");
}

// A program started by the test, with its standard output and error together. Every wait
// runs the event loop, so a server in this process keeps answering, and is bounded. A program
// still running when the object goes is killed.
class Child
{
public:
    // Merged: standard output and error together; separate: only standard output is kept.
    explicit Child(QProcess::ProcessChannelMode mode = QProcess::MergedChannels)
    {
        m_process.setProcessChannelMode(mode);
        QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                         [this] { m_output += m_process.readAll(); });
    }

    ~Child() { stop(); }

    void start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
    }

    bool waitForStarted() { return m_process.waitForStarted(StartMsecs); }

    bool waitForOutput(const QByteArray &text, int msecs)
    {
        return QTest::qWaitFor([this, &text] { return output().contains(text); }, msecs);
    }

    bool waitForExit(int msecs)
    {
        const bool ended = QTest::qWaitFor(
                [this] { return m_process.state() == QProcess::NotRunning; }, msecs);
        m_output += m_process.readAll();
        return ended;
    }

    bool exitedWith(int code) const
    {
        return m_process.state() == QProcess::NotRunning
                && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
        m_output += m_process.readAll();
    }

    void stop() { kill(); }

    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The environment of a started kds: nothing from this machine's deployment settings, its own
// config and runtime folders, the offscreen platform.
QProcessEnvironment programEnvironment(const QString &root, bool headless)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList keys = environment.keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("KDS_")))
            environment.remove(key);
    }
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (headless)
        environment.insert(QStringLiteral("KDS_HEADLESS"), QStringLiteral("1"));
    return environment;
}

// The text form of a message value, as the display stores it.
QString textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toInteger());
    return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(
            QJsonDocument::Compact));
}

QString quoteCleaned(const QJsonValue &value)
{
    return textForm(value).replace(QLatin1Char('"'), QLatin1Char('\''));
}

// What the display keeps of one receipt, in the terms of the stored list.
struct ExpectedOrder
{
    QString id;
    QString cid;
    QString tableName;
    QStringList stationHashes;
    QList<QStringList> lineHashes; // per station, ordered by serving position
};

QStringList sortedLineHashes(const QJsonArray &list)
{
    QList<QJsonObject> lines;
    for (const QJsonValue &line : list)
        lines.append(line.toObject());
    std::stable_sort(lines.begin(), lines.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QLatin1String("position")).toInteger()
                < b.value(QLatin1String("position")).toInteger();
    });
    QStringList hashes;
    for (const QJsonObject &line : lines)
        hashes.append(textForm(line.value(QLatin1String("productHash"))));
    return hashes;
}

// The stored list after the messages, taken one after another by a display that places new
// orders at the end (the default): a receipt seen before takes the new blocks in front of its
// own, the id and table of the newer message, and moves to the end; a table rename renames.
QList<ExpectedOrder> expectedList(const QJsonArray &messages)
{
    QList<ExpectedOrder> orders;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        const QString type = message.value(QLatin1String("type")).toString();
        if (type == QLatin1String("tableUpdate")) {
            const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
            const QString cid = textForm(payload.value(QLatin1String("receiptCid")));
            for (ExpectedOrder &order : orders) {
                if (order.cid == cid)
                    order.tableName = payload.value(QLatin1String("tableName")).toString();
            }
            continue;
        }
        if (type != QLatin1String("order"))
            continue;
        const QJsonArray payload = message.value(QLatin1String("payload")).toArray();
        const QJsonObject first = payload.first().toObject();
        ExpectedOrder incoming;
        incoming.id = textForm(first.value(QLatin1String("receiptId")));
        incoming.cid = textForm(first.value(QLatin1String("receiptCid")));
        incoming.tableName = quoteCleaned(first.value(QLatin1String("tableName")));
        for (const QJsonValue &block : payload) {
            const QJsonObject station = block.toObject();
            incoming.stationHashes.append(textForm(station.value(QLatin1String("stationHash"))));
            incoming.lineHashes.append(
                    sortedLineHashes(station.value(QLatin1String("list")).toArray()));
        }
        const auto known = std::find_if(orders.begin(), orders.end(),
                                        [&incoming](const ExpectedOrder &order) {
                                            return order.cid == incoming.cid;
                                        });
        if (known != orders.end()) {
            incoming.stationHashes += known->stationHashes;
            incoming.lineHashes += known->lineHashes;
            orders.erase(known);
        }
        orders.append(incoming);
    }
    return orders;
}

// The same view of the stored list that kds --export-orders printed; problems are noted.
QList<ExpectedOrder> exportedList(const QJsonArray &stored, QStringList *problems)
{
    QList<ExpectedOrder> orders;
    for (const QJsonValue &value : stored) {
        const QJsonObject order = value.toObject();
        ExpectedOrder seen;
        seen.id = order.value(QLatin1String("receiptId")).toString();
        seen.cid = order.value(QLatin1String("receiptCid")).toString();
        seen.tableName = order.value(QLatin1String("tableName")).toString();
        if (order.value(QLatin1String("senderIp")).toString() != TerminalAddress)
            problems->append(QStringLiteral("order %1: senderIp %2").arg(
                    seen.cid, order.value(QLatin1String("senderIp")).toString()));
        const QJsonArray stations = order.value(QLatin1String("stations")).toArray();
        for (const QJsonValue &stationValue : stations) {
            const QJsonObject station = stationValue.toObject();
            seen.stationHashes.append(station.value(QLatin1String("stationHash")).toString());
            QStringList hashes;
            const QJsonArray lines = station.value(QLatin1String("orderProducts")).toArray();
            for (const QJsonValue &line : lines) {
                hashes.append(line.toObject().value(QLatin1String("productHash")).toString());
                const QString status = line.toObject().value(QLatin1String("status")).toString();
                if (status != QLatin1String("new_"))
                    problems->append(QStringLiteral("line %1: status %2").arg(hashes.last(), status));
            }
            seen.lineHashes.append(hashes);
        }
        orders.append(seen);
    }
    return orders;
}

QString describe(const QList<ExpectedOrder> &orders)
{
    QStringList lines;
    for (const ExpectedOrder &order : orders) {
        QStringList stations;
        for (qsizetype i = 0; i < order.stationHashes.size(); ++i)
            stations.append(order.stationHashes.at(i) + QLatin1Char('[')
                            + order.lineHashes.value(i).join(QLatin1Char(' ')) + QLatin1Char(']'));
        lines.append(QStringLiteral("%1 id %2 table \"%3\": %4")
                             .arg(order.cid, order.id, order.tableName,
                                  stations.join(QStringLiteral(", "))));
    }
    return lines.join(QLatin1Char('\n'));
}

// One status update as the simulator's terminal side prints it.
struct PrintedUpdate
{
    QString from;
    QString terminal;
    QString orderId;
    QString cid;
    int productCount = 0;
    struct Product
    {
        QString status;
        QString hash;
        qint64 productId = 0;
        qint64 count = 0;
        qint64 cookingTimeDiff = 0;
        qint64 cookingTime = 0;
        qint64 stationId = 0;
        QString batchId;
    };
    QList<Product> products;
    QStringList problems;
};

QList<PrintedUpdate> parseUpdates(const QByteArray &output)
{
    static const QRegularExpression head(QStringLiteral(
            R"(^\S+  status update from (\S+) to terminal (\S+), brand ".*": order id (\S+), cid (\S+), (\d+) product\(s\)$)"));
    static const QRegularExpression product(QStringLiteral(
            R"(^    (\S+)\s+product_hash (\S+)  product_id (-?\d+)  count (-?\d+)  cookingTime_diff (-?\d+)  cookingTime (-?\d+)  station_id (-?\d+)  batch_id (.*)  rpm_groups \d+$)"));
    QList<PrintedUpdate> updates;
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("unreadable status update"))) {
            updates.append(PrintedUpdate());
            updates.last().problems.append(line);
            continue;
        }
        const QRegularExpressionMatch headMatch = head.match(line);
        if (headMatch.hasMatch()) {
            PrintedUpdate update;
            update.from = headMatch.captured(1);
            update.terminal = headMatch.captured(2);
            update.orderId = headMatch.captured(3);
            update.cid = headMatch.captured(4);
            update.productCount = headMatch.captured(5).toInt();
            updates.append(update);
            continue;
        }
        if (updates.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("    ! "))) {
            updates.last().problems.append(line.mid(6));
            continue;
        }
        const QRegularExpressionMatch productMatch = product.match(line);
        if (productMatch.hasMatch()) {
            PrintedUpdate::Product entry;
            entry.status = productMatch.captured(1);
            entry.hash = productMatch.captured(2);
            entry.productId = productMatch.captured(3).toLongLong();
            entry.count = productMatch.captured(4).toLongLong();
            entry.cookingTimeDiff = productMatch.captured(5).toLongLong();
            entry.cookingTime = productMatch.captured(6).toLongLong();
            entry.stationId = productMatch.captured(7).toLongLong();
            entry.batchId = productMatch.captured(8);
            updates.last().products.append(entry);
        }
    }
    return updates;
}

// The i-th update and all its product lines have been printed.
bool updatePrinted(const QByteArray &output, qsizetype i)
{
    const QList<PrintedUpdate> updates = parseUpdates(output);
    return updates.size() > i
            && (updates.at(i).products.size() >= updates.at(i).productCount
                || !updates.at(i).problems.isEmpty());
}

QString address(const QString &host, quint16 port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QStringList simSendArguments(quint16 intakePort, int seed, int count)
{
    return { QStringLiteral("send"),
             QStringLiteral("--to"),
             address(DisplayAddress, intakePort),
             QStringLiteral("--seed"),
             QString::number(seed),
             QStringLiteral("--count"),
             QString::number(count),
             QStringLiteral("--interval"),
             QStringLiteral("0"),
             QStringLiteral("--timeout"),
             QStringLiteral("20000") };
}

// The messages the simulator sends for a seed and count, from its print command.
QJsonArray generatedMessages(int seed, int count)
{
    Child print;
    print.start(QStringLiteral(KDS_POS_SIM_BINARY),
                { QStringLiteral("print"), QStringLiteral("--seed"), QString::number(seed),
                  QStringLiteral("--count"), QString::number(count), QStringLiteral("--sender-ip"),
                  TerminalAddress });
    if (!print.waitForExit(CommandMsecs) || !print.exitedWith(0))
        return {};
    return QJsonDocument::fromJson(print.output()).array();
}

// What the summary line of a send run says.
struct SendReport
{
    bool found = false;
    int sent = -1;
    int succeeded = -1;
    int failed = -1;
};

SendReport sendReport(const QByteArray &output)
{
    static const QRegularExpression summary(
            QStringLiteral(R"(Summary: sent (\d+), succeeded (\d+), failed (\d+))"));
    const QRegularExpressionMatch match = summary.match(QString::fromUtf8(output));
    if (!match.hasMatch())
        return {};
    return { true, match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt() };
}

// ---- The store in this process ----

// A status change a cook makes on one station: on one of its lines, or on the whole station.
enum class Action { StartLine, FinishLine, ResetLine, StartStation, FinishStation };

struct Step
{
    Action action = Action::StartLine;
    int line = 0; // the line of a line action
    // The lines the update must carry, in station order: these, or every line but these.
    bool everyLineBut = false;
    QList<int> lines;
    QString status;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void realProgram_data();
    void realProgram();

    void statusUpdatesReachTerminal_data();
    void statusUpdatesReachTerminal();

    void bothProgramsNameOneVersion();

private:
    // Starts the simulator with the command and options; its output is shown if the test fails.
    void startSim(Child &child, const QStringList &arguments)
    {
        m_children.append({ QStringLiteral("kds-pos-sim ") + arguments.value(0), &child });
        child.start(QStringLiteral(KDS_POS_SIM_BINARY), arguments);
    }

    // Shown when a test fails: what the programs said.
    QList<std::pair<QString, Child *>> m_children;
};

void TestEndToEnd::initTestCase()
{
    // The store's own log lines would bury the test's output; the programs' output is shown
    // when a test fails.
    QLoggingCategory::setFilterRules(QStringLiteral("kds.info=false"));
}

void TestEndToEnd::cleanup()
{
    if (QTest::currentTestFailed()) {
        for (const auto &[name, child] : m_children)
            qWarning().noquote() << "----" << name << "output:\n"
                                 << QString::fromUtf8(child->output().right(6000));
    }
    m_children.clear();
}

void TestEndToEnd::realProgram_data()
{
    QTest::addColumn<bool>("headless");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("count");

    QTest::newRow("without a window") << true << 42 << 60;
    QTest::newRow("with its window") << false << 7 << 40;
}

void TestEndToEnd::realProgram()
{
    QFETCH(bool, headless);
    QFETCH(int, seed);
    QFETCH(int, count);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dataDir = root.filePath(QStringLiteral("data"));
    const quint16 intakePort = freePort(DisplayAddress);
    const quint16 terminalPort = freePort(TerminalAddress);
    const quint16 pickupPort = freePort(DisplayAddress);
    QVERIFY(intakePort != 0 && terminalPort != 0 && pickupPort != 0 && pickupPort != intakePort);
    const QProcessEnvironment environment = programEnvironment(root.path(), headless);

    Child display;
    m_children.append({ QStringLiteral("kds"), &display });
    display.start(QStringLiteral(KDS_BINARY),
                  { QStringLiteral("--bind"), DisplayAddress, QStringLiteral("--port"),
                    QString::number(intakePort), QStringLiteral("--terminal-port"),
                    QString::number(terminalPort), QStringLiteral("--data-dir"), dataDir,
                    QStringLiteral("--no-autostart"), QStringLiteral("--kit-name"),
                    QStringLiteral("Demo"), QStringLiteral("--kit-language"),
                    QStringLiteral("en"), QStringLiteral("--pickup-port"),
                    QString::number(pickupPort) },
                  environment);
    QVERIFY(display.waitForStarted());

    // Ready once it takes connections; its answer is the kit-name reply with the given name.
    QVERIFY2(QTest::qWaitFor([intakePort] { return accepting(DisplayAddress, intakePort); },
                             StartMsecs),
             "the display never listened on its intake port");
    const QByteArray kitName = getRoot(DisplayAddress, intakePort);
    // Asked with "Connection: close", so the reply says the connection ends.
    const QByteArray expectedHead = "HTTP/1.1 200 OK\r\n"
                                    "Connection: close\r\n"
                                    "Access-Control-Allow-Origin: *\r\n"
                                    "Access-Control-Allow-Headers: *\r\n"
                                    "Access-Control-Allow-Methods: "
                                    "HEAD,OPTIONS,GET,POST,PUT,PATCH,DELETE,CONNECT\r\n"
                                    "Content-Type: application/json; charset=UTF-8\r\n";
    QVERIFY2(kitName.startsWith(expectedHead), kitName.constData());
    QVERIFY2(kitName.contains("\r\n\r\n{\"success\" : true, \"name\" : \"Demo\", \"fullVersion\" : \""),
             kitName.constData());

    // The generated stream, one message after another, the terminal side listening.
    Child sender;
    startSim(sender, simSendArguments(intakePort, seed, count)
                             << QStringLiteral("--listen") << address(TerminalAddress, terminalPort)
                             << QStringLiteral("--linger") << QStringLiteral("0"));
    QVERIFY2(sender.waitForExit(StreamMsecs), "the stream did not end in time");
    const QByteArray sendOutput = sender.output();
    QVERIFY2(!sendOutput.contains("FAILED"), sendOutput.constData());
    const SendReport report = sendReport(sendOutput);
    QVERIFY2(report.found, sendOutput.constData());
    QCOMPARE(report.sent, count);
    QCOMPARE(report.succeeded, count);
    QCOMPARE(report.failed, 0);
    QVERIFY(sender.exitedWith(0));
    // Taking orders posts nothing to the terminals; only a cook's change does.
    QVERIFY2(sendOutput.contains("Status updates received: 0"), sendOutput.constData());

    // The guests' page titles its lists in the kit's language, with or without a window.
    QByteArray pickup;
    QVERIFY2(QTest::qWaitFor([&pickup, pickupPort] {
                 pickup = getPath(DisplayAddress, pickupPort, "/state.json");
                 return pickup.contains("\"preparingTitle\":\"Preparing\"");
             }, StartMsecs),
             pickup.constData());
    QVERIFY2(pickup.contains("\"pageTitle\":\"Orders\""), pickup.constData());

    // A table rename and a device test, as a POS sends them one at a time.
    const QJsonArray messages = generatedMessages(seed, count);
    QCOMPARE(messages.size(), count);
    QList<ExpectedOrder> expected = expectedList(messages);
    QVERIFY(!expected.isEmpty());
    const QString renamed = QStringLiteral("Terrace \"4\"");
    Child table;
    startSim(table, { QStringLiteral("table"), QStringLiteral("--to"),
                      address(DisplayAddress, intakePort), QStringLiteral("--cid"),
                      expected.first().cid, QStringLiteral("--name"), renamed });
    QVERIFY(table.waitForExit(CommandMsecs));
    QVERIFY2(table.exitedWith(0), table.output().constData());
    QVERIFY2(table.output().contains("#1 ok"), table.output().constData());
    expected.first().tableName = renamed;

    Child test;
    startSim(test, { QStringLiteral("test"), QStringLiteral("--to"),
                     address(DisplayAddress, intakePort), QStringLiteral("--name"),
                     QStringLiteral("POS 1") });
    QVERIFY(test.waitForExit(CommandMsecs));
    QVERIFY2(test.exitedWith(0), test.output().constData());

    // The stored list, read while the display runs and again after it was killed: every
    // acknowledged message is on disk.
    for (const bool running : { true, false }) {
        if (!running)
            display.kill();
        Child exporter(QProcess::SeparateChannels);
        exporter.start(QStringLiteral(KDS_BINARY),
                       { QStringLiteral("--data-dir"), dataDir, QStringLiteral("--export-orders"),
                         QStringLiteral("-") },
                       environment);
        QVERIFY(exporter.waitForExit(CommandMsecs));
        QVERIFY2(exporter.exitedWith(0), exporter.output().constData());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(exporter.output(), &error);
        QVERIFY2(document.isArray(), qPrintable(error.errorString()));
        QStringList problems;
        const QList<ExpectedOrder> stored = exportedList(document.array(), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(describe(stored), describe(expected));
    }
}

void TestEndToEnd::statusUpdatesReachTerminal_data()
{
    QTest::addColumn<QList<Step>>("steps");

    const QString started = QStringLiteral("IN_PROGRESS");
    const QString ready = QStringLiteral("READY");
    const QString fresh = QStringLiteral("NEW");

    QTest::newRow("a line started, then finished")
            << QList<Step>{ { Action::StartLine, 0, false, { 0 }, started },
                            { Action::FinishLine, 0, false, { 0 }, ready } };
    QTest::newRow("a line started, then put back to new")
            << QList<Step>{ { Action::StartLine, 1, false, { 1 }, started },
                            { Action::ResetLine, 1, false, { 1 }, fresh } };
    QTest::newRow("the station started, then finished")
            << QList<Step>{ { Action::StartStation, 0, true, {}, started },
                            { Action::FinishStation, 0, true, {}, ready } };
    QTest::newRow("a line started, then its station, then the station finished")
            << QList<Step>{ { Action::StartLine, 1, false, { 1 }, started },
                            { Action::StartStation, 0, true, { 1 }, started },
                            { Action::FinishStation, 0, true, {}, ready } };
    QTest::newRow("a line finished, then its station")
            << QList<Step>{ { Action::FinishLine, 0, false, { 0 }, ready },
                            { Action::FinishStation, 0, true, { 0 }, ready } };
}

void TestEndToEnd::statusUpdatesReachTerminal()
{
    QFETCH(QList<Step>, steps);
    constexpr int Seed = 11;
    constexpr int Count = 16;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(StorageHelper::instance()->open(dir.path()));
    const auto closeStorage = qScopeGuard([] { StorageHelper::instance()->close(); });

    const quint16 intakePort = freePort(DisplayAddress);
    const quint16 terminalPort = freePort(TerminalAddress);
    QVERIFY(intakePort != 0 && terminalPort != 0);
    OrderHelper *helper = OrderHelper::instance();
    const quint16 previousTerminalPort = helper->terminalPort();
    helper->setTerminalPort(terminalPort);
    const auto restorePort = qScopeGuard([helper, previousTerminalPort] {
        helper->setTerminalPort(previousTerminalPort);
    });

    NetworkNotifier network;
    OrderNotifier store;
    MyHomePageState home(&store, &network);
    home.setPort(intakePort);
    home.setAddressLookup([] { return DisplayAddress; });
    // Loopback addresses are left out of the interface list; a private one stands for it.
    home.connectivitySubscription()->setSource([] {
        return QList<AddressDiscovery::Interface>{
            { QStringLiteral("eth0"), { QHostAddress(QStringLiteral("10.0.0.1")) } }
        };
    });
    home.start();
    QTRY_VERIFY_WITH_TIMEOUT(home.intakeServer() && home.intakeServer()->isListening(),
                             StartMsecs);

    Child terminal;
    startSim(terminal, { QStringLiteral("listen"), QStringLiteral("--listen"),
                         address(TerminalAddress, terminalPort), QStringLiteral("--duration"),
                         QStringLiteral("300") });
    QVERIFY2(terminal.waitForOutput("Terminal side listening on", StartMsecs),
             terminal.output().constData());

    Child sender;
    startSim(sender, simSendArguments(intakePort, Seed, Count)
                             << QStringLiteral("--sender-ip") << TerminalAddress);
    QVERIFY2(sender.waitForExit(StreamMsecs), "the stream did not end in time");
    const SendReport report = sendReport(sender.output());
    QVERIFY2(report.found && report.succeeded == Count && report.failed == 0,
             sender.output().constData());
    QVERIFY(sender.exitedWith(0));
    QVERIFY(home.pendingOrderReplies() == 0);

    // The station the cook works on, as the board shows it: a kitchen block with several
    // lines whose block hash no cancellation shares.
    store.updateCacheIfNeeded();
    std::optional<Order> order;
    std::optional<Station> station;
    for (const Order &candidate : store.allOrders()) {
        for (const Station &block : candidate.stations) {
            const auto sameHash = std::count_if(
                    candidate.stations.cbegin(), candidate.stations.cend(),
                    [&block](const Station &s) { return s.stationHash == block.stationHash; });
            if (!block.isAbort && sameHash == 1 && block.orderProducts.size() >= 2) {
                order = candidate;
                station = block;
                break;
            }
        }
        if (order)
            break;
    }
    QVERIFY2(order && station, "the stream holds no block with several lines");
    QCOMPARE(terminal.output().count("status update from"), 0);

    QSignalSpy finished(helper, &OrderHelper::terminalUpdateFinished);
    const QList<OrderProductPtr> lines = station->orderProducts;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        switch (step.action) {
        case Action::StartLine:
            helper->inProgress(&store, *order, *station, lines.at(step.line));
            break;
        case Action::FinishLine:
            helper->ready(&store, *order, *station, lines.at(step.line));
            break;
        case Action::ResetLine:
            helper->new_(&store, *order, *station, lines.at(step.line));
            break;
        case Action::StartStation:
            helper->receiveAll(&store, *order, *station);
            break;
        case Action::FinishStation:
            helper->setStationReady(&store, *order, *station);
            break;
        }

        // The update is printed whole, but may reach this process in pieces.
        QTRY_VERIFY_WITH_TIMEOUT(updatePrinted(terminal.output(), i), UpdateMsecs);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), int(i + 1), UpdateMsecs);
        const PrintedUpdate update = parseUpdates(terminal.output()).at(i);
        QVERIFY2(update.problems.isEmpty(), qPrintable(update.problems.join(QLatin1Char('\n'))));
        QCOMPARE(update.from, DisplayAddress);
        QCOMPARE(update.terminal, TerminalAddress);
        QCOMPARE(update.orderId, order->id);
        QCOMPARE(update.cid, order->cid);

        QStringList expectedHashes;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (step.lines.contains(int(l)) != step.everyLineBut)
                expectedHashes.append(lines.at(l)->productHash);
        }
        QStringList hashes;
        for (const PrintedUpdate::Product &product : update.products)
            hashes.append(product.hash);
        QCOMPARE(hashes, expectedHashes);
        QCOMPARE(update.productCount, int(expectedHashes.size()));

        for (const PrintedUpdate::Product &product : update.products) {
            const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                           [&product](const OrderProductPtr &l) {
                                               return l->productHash == product.hash;
                                           });
            QVERIFY(line != lines.cend());
            QCOMPARE(product.status, step.status);
            QCOMPARE(product.productId, (*line)->productId);
            QCOMPARE(product.count, (*line)->count);
            QCOMPARE(product.stationId, station->id);
            QCOMPARE(product.batchId, (*line)->batchId);
            // Time left and time cooked add up to the planned time while it is not overdue.
            QVERIFY(!(*line)->isDelay);
            QCOMPARE(product.cookingTimeDiff + product.cookingTime, (*line)->initCookingTime);
            if (step.action == Action::ResetLine)
                QCOMPARE(product.cookingTime, qint64(0));
        }
    }
    // One update per change and nothing else.
    QCOMPARE(finished.size(), int(steps.size()));
    QCOMPARE(parseUpdates(terminal.output()).size(), steps.size());
    QCOMPARE(terminal.output().count("status update from"), steps.size());
}

void TestEndToEnd::bothProgramsNameOneVersion()
{
    // One package ships the two: an installer comparing their versions must see the same one.
    QStringList versions;
    for (const auto &[program, name] : { std::pair{ QStringLiteral(KDS_BINARY), "kds " },
                                         std::pair{ QStringLiteral(KDS_POS_SIM_BINARY),
                                                    "kds-pos-sim " } }) {
        Child child(QProcess::SeparateChannels);
        child.start(program, { QStringLiteral("--version") });
        QVERIFY(child.waitForExit(CommandMsecs));
        QVERIFY2(child.exitedWith(0), child.output().constData());
        const QByteArray line = child.output().trimmed();
        QVERIFY2(line.startsWith(name), line.constData());
        versions.append(QString::fromUtf8(line.mid(qstrlen(name))));
    }
    QCOMPARE(versions.at(1), versions.at(0));
    QVERIFY2(versions.at(0).contains(QLatin1Char('+')), qPrintable(versions.at(0))); // the build
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
