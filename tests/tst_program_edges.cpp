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
#include <QLibraryInfo>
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

// An X display number with no server behind it on this machine.
QString unusedDisplay()
{
    for (int number = 77; number < 177; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
    return QStringLiteral(":177");
}

} // namespace

class tst_ProgramEdges : public QObject
{
    Q_OBJECT

private slots:
    void commandLineWithoutDisplay_data();
    void commandLineWithoutDisplay();
    void noWindowSaysWhy_data();
    void noWindowSaysWhy();
    void signalsEndThroughTheClosePath_data();
    void signalsEndThroughTheClosePath();
};

void tst_ProgramEdges::commandLineWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output"); // a part of standard output
    QTest::newRow("version") << QStringList{ QStringLiteral("--version") }
                             << QByteArray("kds " KDS_VERSION);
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

void tst_ProgramEdges::noWindowSaysWhy_data()
{
    QTest::addColumn<QString>("display"); // empty: unset
    QTest::addColumn<QString>("wayland"); // empty: unset
    QTest::addColumn<QByteArrayList>("said");
    QTest::addColumn<QByteArrayList>("unsaid");
    QTest::newRow("nothing to draw on")
            << QString() << QString()
            << QByteArrayList{ "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "eglfs" }
            << QByteArrayList{ "cannot reach" };
    // An X server that is named but does not answer: the advice to set DISPLAY is wrong.
    QTest::newRow("X server gone") << unusedDisplay() << QString()
                                   << QByteArrayList{ "cannot reach the X server at DISPLAY=\"" }
                                   << QByteArrayList{ "set DISPLAY" };
    // A compositor named where Qt has no Wayland plugin: whether it runs is not the question.
    const bool waylandPlugin
            = !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
                       .entryList({ QStringLiteral("*wayland*") }, QDir::Files)
                       .isEmpty();
    QTest::newRow("Wayland named") << QString() << QStringLiteral("kds-test-wayland-77")
                                   << (waylandPlugin
                                               ? QByteArrayList{ "cannot reach the Wayland compositor" }
                                               : QByteArrayList{ "qt6-wayland", "DISPLAY" })
                                   << (waylandPlugin ? QByteArrayList{ "set DISPLAY" }
                                                     : QByteArrayList{ "is it running" });
}

void tst_ProgramEdges::noWindowSaysWhy()
{
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QByteArrayList, said);
    QFETCH(QByteArrayList, unsaid);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcessEnvironment environment = bareEnvironment(root.path());
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (!wayland.isEmpty())
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    const Run run = runProgram({ QStringLiteral("--data-dir"), root.filePath(QStringLiteral("data")),
                                 QStringLiteral("--no-autostart"), QStringLiteral("--bind"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                 QString::number(freePort()) },
                               environment);
    QVERIFY(run.finished);
    QVERIFY2(run.status == QProcess::NormalExit, run.err.constData()); // not Qt's abort
    QCOMPARE(run.code, 1);
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    for (const QByteArray &part : std::as_const(said))
        QVERIFY2(lines.first().contains(part), run.err.constData());
    for (const QByteArray &part : std::as_const(unsaid))
        QVERIFY2(!lines.first().contains(part), run.err.constData());
    if (!display.isEmpty())
        QVERIFY2(lines.first().contains(display.toUtf8()), run.err.constData());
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

QTEST_GUILESS_MAIN(tst_ProgramEdges)
#include "tst_program_edges.moc"
