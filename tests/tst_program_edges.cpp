// The kds program at its edges, run as a process of its own on a fresh data folder: the
// command-line uses on a machine with no display, the one line (and status 1) when no window
// can be opened, and SIGTERM, SIGINT and SIGHUP ending it through the close path (orders
// written and waited for, status 0). Servers listen on 127.0.0.1 only.
#include "free_port.h"
#include "pos_fixtures.h"
#include "raw_http.h"
#include "storage/order_box.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>

#ifndef KDS_BINARY
#error "KDS_BINARY must name the kds program"
#endif

namespace {

// The file of a real order box holding one order, written whole (no "-wal" left).
QByteArray realBoxBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders.sqlite"));
    {
        OrderBox box;
        if (!box.open(path))
            return {};
        box.waitForDurable(box.put(QJsonArray{ QJsonObject{ { QStringLiteral("receiptId"),
                                                               QStringLiteral("R-before") } } }));
        box.close();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray overwrittenAfterFirstPage(QByteArray bytes)
{
    constexpr qsizetype PageSize = 4096;
    for (qsizetype i = PageSize; i < bytes.size(); ++i)
        bytes[i] = '\xee';
    return bytes;
}

// Upper bounds of the waits; none of them is a speed requirement.
constexpr int CommandMsecs = 30000;
constexpr int StartMsecs = 60000;

// No display of any kind, none of this machine's deployment settings, folders of its own.
QProcessEnvironment bareEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries inside the loop does not disturb the
    // iteration.
    const QStringList keys = environment.keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("KDS_")))
            environment.remove(key);
    }
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS" })
        environment.remove(QString::fromLatin1(name));
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Qt expects the runtime folder to be open to its owner only and warns on standard error
    // otherwise. Such a warning would break noWindowSaysWhy, which counts the lines there.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

// Result of one finished or timed-out program run. The defaults describe a failure, so a Run that
// was not filled in cannot pass for a success.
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
    // False after the time limit, and also when the program could not be started. The status and
    // code read below count only when this is true, so callers test finished first.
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
    // Only the receipt id of the stock message is replaced, giving the signal test a value it can
    // look for in the export.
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

// Kills the program if a failed check leaves it running.
struct StoppedAtEnd
{
    QProcess &program;
    ~StoppedAtEnd()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
};

// Starts the program on dataDir (headless, or with an offscreen window) and waits until its
// intake answers with its own kit name (programs of other tests may take the same free port
// first); its output so far.
QByteArray startProgram(QProcess &program, const QString &root, const QString &dataDir,
                        quint16 port, bool headless = true)
{
    QProcessEnvironment environment = bareEnvironment(root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (headless)
        environment.insert(QStringLiteral("KDS_HEADLESS"), QStringLiteral("1"));
    const QString kitName = QStringLiteral("Edges ") + QUuid::createUuid().toString(QUuid::Id128);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KDS_BINARY),
                  { QStringLiteral("--data-dir"), dataDir, QStringLiteral("--bind"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
                    QStringLiteral("--terminal-port"), QString::number(freePort()),
                    QStringLiteral("--no-autostart"), QStringLiteral("--kit-name"), kitName,
                    QStringLiteral("--kit-language"), QStringLiteral("en"),
                    QStringLiteral("--pickup-port"), QStringLiteral("0") });
    QByteArray output;
    if (!program.waitForStarted(CommandMsecs))
        return output;
    QTest::qWaitFor([&] {
        output += program.readAll();
        if (program.state() == QProcess::NotRunning)
            return true;
        const RawHttpConnection::Response reply = RawHttpConnection::exchange(
                QHostAddress::LocalHost, port, RawHttpConnection::request("GET", "/", {}, {}), 5000);
        return reply.complete && reply.body.contains(kitName.toUtf8());
    }, StartMsecs);
    return output;
}

// An order of a receipt of its own.
RawHttpConnection::Response postOrder(quint16 port, const QString &receiptId)
{
    const QJsonObject message = PosFixtures::withValue(
            orderMessage(receiptId), QStringLiteral("payload/0/receiptCid"), QStringLiteral("cid-") + receiptId);
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    return RawHttpConnection::exchange(
            QHostAddress::LocalHost, port,
            RawHttpConnection::request("POST", "/", body, { { "Content-Type", "application/json" } }),
            5000);
}

// The receipt ids an export of the data folder gives, in list order.
QStringList exportedIds(const QString &root, const QString &dataDir)
{
    const Run exported = runProgram({ QStringLiteral("--data-dir"), dataDir,
                                      QStringLiteral("--export-orders"), QStringLiteral("-") },
                                    bareEnvironment(root));
    QStringList ids;
    if (!exported.finished || exported.code != 0) {
        ids << QString::fromUtf8(exported.err);
        return ids;
    }
    for (const QJsonValue &order : QJsonDocument::fromJson(exported.out).array())
        ids << order[QLatin1String("receiptId")].toString();
    return ids;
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
    void busyPortIsTriedAgain();
    void damagedBoxIsKeptAsideAndANewOneUsed_data();
    void damagedBoxIsKeptAsideAndANewOneUsed();
    void boxGoneUnderTheDisplayLosesNothingAcknowledged_data();
    void boxGoneUnderTheDisplayLosesNothingAcknowledged();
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
    // The folder option goes after the row's own arguments, so "-" stays directly behind
    // --export-orders.
    const Run run = runProgram(arguments + QStringList{ QStringLiteral("--data-dir"),
                                                        root.filePath(QStringLiteral("data")) },
                               bareEnvironment(root.path()));
    QVERIFY(run.finished);
    // An exit code has meaning only after a normal exit, so both are tested together. What the
    // program wrote to standard error becomes the failure message.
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
    // Two modes times three signals give six rows, named like "headless, SIGTERM".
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
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcess program;
    const StoppedAtEnd stopped{ program };
    // The intake server opens once the stored orders are in (and, with a window, the board).
    const QByteArray started = startProgram(program, root.path(), dataDir, port, headless);
    QVERIFY2(program.state() == QProcess::Running, started.constData());
    const RawHttpConnection::Response reply = postOrder(port, QStringLiteral("R-signal"));
    QVERIFY2(reply.complete && reply.statusLine.contains(" 200"), reply.raw.constData());

    QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
    QVERIFY(program.waitForFinished(CommandMsecs));
    const QByteArray output = program.readAll();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(program.exitCode(), 0);

    QCOMPARE(exportedIds(root.path(), dataDir), QStringList{ QStringLiteral("R-signal") });
}

void tst_ProgramEdges::damagedBoxIsKeptAsideAndANewOneUsed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray("these are not the orders\n").repeated(200);
    // An SQLite header with the pages after it overwritten.
    QByteArray header("SQLite format 3\0", 16);
    QTest::newRow("a database with its pages overwritten")
            << header + QByteArray("\x10\x00\x02\x02\x00\x40\x20\x20", 8) + QByteArray(8168, '\xee');
    // A real box whose first page (the list of its tables) is whole and every later page
    // overwritten: it opens, but no table can be read or written.
    QTest::newRow("a real box with every page after the first overwritten")
            << overwrittenAfterFirstPage(realBoxBytes());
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

    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcess program;
    const StoppedAtEnd stopped{ program };
    QByteArray output = startProgram(program, root.path(), dataDir, port);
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
    const RawHttpConnection::Response reply = postOrder(port, QStringLiteral("R-after"));
    QVERIFY2(reply.complete && reply.statusLine.contains(" 200"), reply.raw.constData());
    QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
    QVERIFY(program.waitForFinished(CommandMsecs));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(exportedIds(root.path(), dataDir), QStringList{ QStringLiteral("R-after") });
}

void tst_ProgramEdges::boxGoneUnderTheDisplayLosesNothingAcknowledged_data()
{
    QTest::addColumn<bool>("replaced"); // else deleted
    QTest::addColumn<bool>("ordersAfter"); // else closed right after
    QTest::newRow("deleted") << false << true;
    QTest::newRow("replaced by another database") << true << true;
    QTest::newRow("deleted, then closed") << false << false;
}

void tst_ProgramEdges::boxGoneUnderTheDisplayLosesNothingAcknowledged()
{
    QFETCH(bool, replaced);
    QFETCH(bool, ordersAfter);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dataDir = root.filePath(QStringLiteral("data"));
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcess program;
    const StoppedAtEnd stopped{ program };
    const QByteArray output = startProgram(program, root.path(), dataDir, port);
    QVERIFY2(program.state() == QProcess::Running, output.constData());

    QStringList acknowledged;
    for (const QString &id : { QStringLiteral("before-1"), QStringLiteral("before-2") }) {
        const RawHttpConnection::Response reply = postOrder(port, id);
        QVERIFY2(reply.complete && reply.statusLine.contains(" 200"), reply.raw.constData());
        acknowledged << id;
    }
    const QString box = dataDir + QStringLiteral("/orders.sqlite");
    if (replaced) {
        const QString other = root.filePath(QStringLiteral("other.sqlite"));
        {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly)); // an empty file is an empty database
        }
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(box).constData()) == 0);
    } else {
        QVERIFY(QFile::remove(box));
    }

    if (!ordersAfter) {
        QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
        QVERIFY(program.waitForFinished(CommandMsecs));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(exportedIds(root.path(), dataDir), acknowledged);
        // The close itself wrote them, and its line says so.
        const QByteArray log = output + program.readAll();
        QVERIFY2(log.contains("Closing; orders written") && !log.contains("not stored"),
                 log.constData());
        return;
    }
    // The first order after it is not acknowledged: it went to a file no start reads.
    const RawHttpConnection::Response refused = postOrder(port, QStringLiteral("lost"));
    QVERIFY2(refused.complete && !refused.statusLine.contains(" 200"), refused.raw.constData());
    QVERIFY(refused.body.contains("deleted or replaced"));
    // The next ones are kept in the new box; each may need a retry while it opens.
    for (const QString &id : { QStringLiteral("after-1"), QStringLiteral("after-2") }) {
        bool taken = false;
        for (int attempt = 0; attempt < 10 && !taken; ++attempt) {
            taken = postOrder(port, id).statusLine.contains(" 200");
            if (!taken)
                QTest::qWait(200);
        }
        QVERIFY2(taken, qPrintable(id));
        acknowledged << id;
    }
    QVERIFY(QFileInfo(box).isFile());
    QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
    QVERIFY(program.waitForFinished(CommandMsecs));
    const QByteArray log = program.readAll();
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(log.contains("deleted or replaced"), log.constData());
    // A restart holds every order acknowledged, once.
    QCOMPARE(exportedIds(root.path(), dataDir), acknowledged);
}

void tst_ProgramEdges::busyPortIsTriedAgain()
{
    // Another program holds the intake port as the display starts; once it lets go, orders
    // are served within the retry interval, with no restart and no network change.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcessEnvironment environment = bareEnvironment(root.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KDS_HEADLESS"), QStringLiteral("1"));
    auto holder = std::make_unique<QTcpServer>();
    QVERIFY(holder->listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder->serverPort();
    const QString kitName = QStringLiteral("Edges ") + QUuid::createUuid().toString(QUuid::Id128);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KDS_BINARY),
                  { QStringLiteral("--data-dir"), root.filePath(QStringLiteral("data")),
                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QString::number(port), QStringLiteral("--terminal-port"),
                    QString::number(freePort()), QStringLiteral("--no-autostart"),
                    QStringLiteral("--kit-name"), kitName, QStringLiteral("--kit-language"),
                    QStringLiteral("en"), QStringLiteral("--pickup-port"), QStringLiteral("0") });
    QVERIFY(program.waitForStarted(CommandMsecs));
    const auto guard = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
    QByteArray output;
    // Two tries while the port is held, the second without any network change.
    QVERIFY2(QTest::qWaitFor([&] {
                 output += program.readAll();
                 return output.count("could not bind") >= 2 || program.state() != QProcess::Running;
             }, StartMsecs),
             output.constData());
    QVERIFY2(program.state() == QProcess::Running, output.constData());

    holder.reset();
    QElapsedTimer freed;
    freed.start();
    const QByteArray body =
            QJsonDocument(orderMessage(QStringLiteral("R-port"))).toJson(QJsonDocument::Compact);
    const QByteArray request = RawHttpConnection::request("POST", "/", body,
                                                          { { "Content-Type", "application/json" } });
    RawHttpConnection::Response reply;
    // Within one retry interval (5 s) and a margin.
    QVERIFY2(QTest::qWaitFor([&] {
                 reply = RawHttpConnection::exchange(
                         QHostAddress::LocalHost, port, RawHttpConnection::request("GET", "/"), 1000);
                 return reply.complete && reply.body.contains(kitName.toUtf8());
             }, 8000),
             (output + program.readAll()).constData());
    qInfo("served %lld ms after the port was freed", freed.elapsed());
    reply = RawHttpConnection::exchange(QHostAddress::LocalHost, port, request, 5000);
    QVERIFY2(reply.complete && reply.statusLine.contains(" 200"), reply.raw.constData());
}

// The test itself needs no display; each program it starts gets its own environment.
QTEST_GUILESS_MAIN(tst_ProgramEdges)
#include "tst_program_edges.moc"
