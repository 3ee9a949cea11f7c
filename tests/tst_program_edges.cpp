// The kds program at its edges, run as a process of its own on a fresh data folder: the
// command-line uses on a machine with no display, the one line (and status 1) when no window
// can be opened, and SIGTERM, SIGINT and SIGHUP ending it through the close path (orders
// written and waited for, status 0). Servers listen on 127.0.0.1 only.
#include "free_port.h"
#include "pos_fixtures.h"
#include "raw_http.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>

#ifndef KDS_BINARY
#error "KDS_BINARY must name the kds program"
#endif

namespace {

// Upper bounds of the waits; none of them is a speed requirement.
constexpr int CommandMsecs = 30000;
constexpr int StartMsecs = 60000;

// No display of any kind, none of this machine's deployment settings, folders of its own.
QProcessEnvironment bareEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList keys = environment.keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("KDS_")))
            environment.remove(key);
    }
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS" })
        environment.remove(QString::fromLatin1(name));
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

struct Run
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run runProgram(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KDS_BINARY), arguments);
    Run run;
    run.finished = process.waitForFinished(CommandMsecs);
    if (!run.finished)
        process.kill();
    run.status = process.exitStatus();
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QJsonObject orderMessage(const QString &receiptId)
{
    return PosFixtures::withValue(PosFixtures::simpleMessage(), QStringLiteral("payload/0/receiptId"),
                                  receiptId);
}

} // namespace

class tst_ProgramEdges : public QObject
{
    Q_OBJECT

private slots:
    void commandLineWithoutDisplay_data();
    void commandLineWithoutDisplay();
    void noWindowSaysWhy();
    void signalsEndThroughTheClosePath_data();
    void signalsEndThroughTheClosePath();
    void damagedBoxIsKeptAsideAndANewOneUsed_data();
    void damagedBoxIsKeptAsideAndANewOneUsed();
};

void tst_ProgramEdges::commandLineWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output"); // a part of standard output
    QTest::newRow("version") << QStringList{ QStringLiteral("--version") } << QByteArray(KDS_VERSION);
    QTest::newRow("help") << QStringList{ QStringLiteral("--help") } << QByteArray("--export-orders");
    QTest::newRow("export") << QStringList{ QStringLiteral("--export-orders"), QStringLiteral("-") }
                            << QByteArray("[");
}

void tst_ProgramEdges::commandLineWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("data"))));
    const Run run = runProgram(arguments + QStringList{ QStringLiteral("--data-dir"),
                                                        root.filePath(QStringLiteral("data")) },
                               bareEnvironment(root.path()));
    QVERIFY(run.finished);
    QVERIFY2(run.status == QProcess::NormalExit && run.code == 0,
             run.err.constData());
    QVERIFY2(run.out.contains(output), run.out.constData());
}

void tst_ProgramEdges::noWindowSaysWhy()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const Run run = runProgram({ QStringLiteral("--data-dir"), root.filePath(QStringLiteral("data")),
                                 QStringLiteral("--no-autostart"), QStringLiteral("--bind"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                 QString::number(freePort()) },
                               bareEnvironment(root.path()));
    QVERIFY(run.finished);
    QVERIFY2(run.status == QProcess::NormalExit, run.err.constData()); // not Qt's abort
    QCOMPARE(run.code, 1);
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "eglfs" })
        QVERIFY2(lines.first().contains(name), run.err.constData());
}

void tst_ProgramEdges::signalsEndThroughTheClosePath_data()
{
    QTest::addColumn<bool>("headless");
    QTest::addColumn<int>("signalNumber");
    for (const bool headless : { true, false }) {
        const char *mode = headless ? "headless" : "window";
        QTest::addRow("%s, SIGTERM", mode) << headless << int(SIGTERM);
        QTest::addRow("%s, SIGINT", mode) << headless << int(SIGINT);
        QTest::addRow("%s, SIGHUP", mode) << headless << int(SIGHUP);
    }
}

void tst_ProgramEdges::signalsEndThroughTheClosePath()
{
    QFETCH(bool, headless);
    QFETCH(int, signalNumber);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dataDir = root.filePath(QStringLiteral("data"));
    QProcessEnvironment environment = bareEnvironment(root.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (headless)
        environment.insert(QStringLiteral("KDS_HEADLESS"), QStringLiteral("1"));
    const quint16 port = freePort();
    QVERIFY(port != 0);
    // Programs of other tests may take the same free port first: the order goes only to a
    // server that answers with this run's own kit name.
    const QString kitName = QStringLiteral("Edges ") + QUuid::createUuid().toString(QUuid::Id128);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KDS_BINARY),
                  { QStringLiteral("--data-dir"), dataDir, QStringLiteral("--bind"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
                    QStringLiteral("--terminal-port"), QString::number(freePort()),
                    QStringLiteral("--no-autostart"), QStringLiteral("--kit-name"), kitName,
                    QStringLiteral("--kit-language"), QStringLiteral("en"),
                    QStringLiteral("--pickup-port"), QStringLiteral("0") });
    QVERIFY(program.waitForStarted(CommandMsecs));
    const auto guard = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });

    const QByteArray body =
            QJsonDocument(orderMessage(QStringLiteral("R-signal"))).toJson(QJsonDocument::Compact);
    const QByteArray request = RawHttpConnection::request("POST", "/", body,
                                                          { { "Content-Type", "application/json" } });
    const QByteArray kitNameRequest = RawHttpConnection::request("GET", "/", {}, {});
    RawHttpConnection::Response reply;
    // The intake server opens once the stored orders are in (and, with a window, the board).
    QVERIFY2(QTest::qWaitFor([&] {
                 if (program.state() == QProcess::NotRunning)
                     return true;
                 reply = RawHttpConnection::exchange(QHostAddress::LocalHost, port,
                                                     kitNameRequest, 5000);
                 return reply.complete && reply.body.contains(kitName.toUtf8());
             }, StartMsecs),
             program.readAll().constData());
    QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());
    reply = RawHttpConnection::exchange(QHostAddress::LocalHost, port, request, 5000);
    QVERIFY2(reply.complete && reply.statusLine.contains(" 200"), reply.raw.constData());

    QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
    QVERIFY(program.waitForFinished(CommandMsecs));
    const QByteArray output = program.readAll();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(program.exitCode(), 0);

    const Run exported = runProgram({ QStringLiteral("--data-dir"), dataDir,
                                      QStringLiteral("--export-orders"), QStringLiteral("-") },
                                    bareEnvironment(root.path()));
    QVERIFY2(exported.finished && exported.code == 0, exported.err.constData());
    const QJsonArray orders = QJsonDocument::fromJson(exported.out).array();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.at(0).toObject().value(QLatin1String("receiptId")).toString(),
             QStringLiteral("R-signal"));
}

void tst_ProgramEdges::damagedBoxIsKeptAsideAndANewOneUsed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray("these are not the orders\n").repeated(200);
    // An SQLite header with the pages after it overwritten.
    QByteArray header("SQLite format 3\0", 16);
    QTest::newRow("a database with its pages overwritten")
            << header + QByteArray("\x10\x00\x02\x02\x00\x40\x20\x20", 8) + QByteArray(8168, '\xee');
}

void tst_ProgramEdges::damagedBoxIsKeptAsideAndANewOneUsed()
{
    QFETCH(QByteArray, content);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dataDir = root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(dataDir));
    QFile damaged(dataDir + QStringLiteral("/orders.sqlite"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    QCOMPARE(damaged.write(content), content.size());
    damaged.close();

    QProcessEnvironment environment = bareEnvironment(root.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KDS_HEADLESS"), QStringLiteral("1"));
    const quint16 port = freePort();
    QVERIFY(port != 0);
    const QString kitName = QStringLiteral("Damaged ") + QUuid::createUuid().toString(QUuid::Id128);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KDS_BINARY),
                  { QStringLiteral("--data-dir"), dataDir, QStringLiteral("--bind"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
                    QStringLiteral("--terminal-port"), QString::number(freePort()),
                    QStringLiteral("--no-autostart"), QStringLiteral("--kit-name"), kitName,
                    QStringLiteral("--pickup-port"), QStringLiteral("0") });
    QVERIFY(program.waitForStarted(CommandMsecs));
    const auto guard = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
    QByteArray output;
    RawHttpConnection::Response reply;
    QVERIFY2(QTest::qWaitFor([&] {
                 output += program.readAll();
                 if (program.state() == QProcess::NotRunning)
                     return true;
                 reply = RawHttpConnection::exchange(QHostAddress::LocalHost, port,
                                                     RawHttpConnection::request("GET", "/", {}, {}),
                                                     5000);
                 return reply.complete && reply.body.contains(kitName.toUtf8());
             }, StartMsecs),
             output.constData());
    QVERIFY2(program.state() == QProcess::Running, output.constData());

    // The damaged file is kept, byte for byte, under a name the log gives.
    const QStringList kept = QDir(dataDir).entryList({ QStringLiteral("orders.sqlite.damaged-*") },
                                                     QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile keptFile(QDir(dataDir).filePath(kept.first()));
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), content);
    output += program.readAll();
    QVERIFY2(output.contains(QDir(dataDir).filePath(kept.first()).toUtf8()), output.constData());

    // Orders are taken and kept in the new box.
    const QByteArray body =
            QJsonDocument(orderMessage(QStringLiteral("R-after"))).toJson(QJsonDocument::Compact);
    reply = RawHttpConnection::exchange(
            QHostAddress::LocalHost, port,
            RawHttpConnection::request("POST", "/", body, { { "Content-Type", "application/json" } }),
            5000);
    QVERIFY2(reply.complete && reply.statusLine.contains(" 200"), reply.raw.constData());
    QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
    QVERIFY(program.waitForFinished(CommandMsecs));
    QCOMPARE(program.exitCode(), 0);
    const Run exported = runProgram({ QStringLiteral("--data-dir"), dataDir,
                                      QStringLiteral("--export-orders"), QStringLiteral("-") },
                                    bareEnvironment(root.path()));
    QVERIFY2(exported.finished && exported.code == 0, exported.err.constData());
    const QJsonArray orders = QJsonDocument::fromJson(exported.out).array();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.at(0).toObject().value(QLatin1String("receiptId")).toString(),
             QStringLiteral("R-after"));
}

QTEST_GUILESS_MAIN(tst_ProgramEdges)
#include "tst_program_edges.moc"
