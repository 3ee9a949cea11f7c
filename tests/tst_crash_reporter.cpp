/*
 * Checks that a crash leaves one readable report on disk and that stored reports are sent over
 * HTTP and removed once accepted. A fatal end cannot happen inside the test process, so the test
 * starts its own executable with KDS_CRASH_MODE set, and main() then runs crashAsChild() instead
 * of the tests. The parent reads the report the child left behind. The other cases share the one
 * CrashReporter instance, so each that writes reports installs its own temporary directory first.
 */
#include "fake_http_server.h"

#include "platform/crash_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <sys/resource.h>

namespace {

// Each crash runs in a child process: the test re-runs itself with KDS_CRASH_MODE set.
[[noreturn]] void throwFromDeepInside()
{
    // Nothing catches this, so the runtime calls std::terminate(), which ends in abort(). The text
    // has to turn up in the report's message.
    throw std::runtime_error("the fryer caught fire");
}

// The invalid access itself is what is tested: the undefined-behaviour checks of a sanitizer
// build would otherwise end the child at the store, before the signal.
__attribute__((no_sanitize("undefined"))) void writeToNowhere()
{
    // The volatile keeps the compiler from dropping a store whose result is never used.
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

int crashAsChild(int argc, char *argv[])
{
    // The child crashes on purpose, so core dumps are switched off to leave no core files behind.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    QCoreApplication app(argc, argv);
    // Has to come before the crash. The version is the one the parent looks for in the report.
    CrashReporter::instance()->install(qEnvironmentVariable("KDS_CRASH_DIR"),
                                       QStringLiteral("9.8.7+6"));
    const QByteArray mode = qgetenv("KDS_CRASH_MODE");
    if (mode == "segv") {
        writeToNowhere();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "exception") {
        throwFromDeepInside();
    } else if (mode == "fatal") {
        qFatal("order box lost: %s", "disk full");
    } else if (mode == "fpe") {
        // Raises the signal directly, as an integer division by zero does not trap on every
        // processor.
        std::raise(SIGFPE);
    }
    // Reached for an unknown mode, or when the signal did not end the process. The parent expects
    // a crash and fails on this normal exit.
    return 0;
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened gives an empty array, which then fails the caller's check of
    // the text.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeReport(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

class tst_CrashReporter : public QObject
{
    Q_OBJECT

private slots:
    void fatalPathsWriteOneReport_data();
    void fatalPathsWriteOneReport();
    void capturedError();
    void pendingReportsIgnorePartialFiles();
    void sendsAndRemovesAccepted_data();
    void sendsAndRemovesAccepted();
    void noEndpointKeepsReports_data();
    void noEndpointKeepsReports();
    void unreachableKeepsReports();
    void stackTrace();
};

void tst_CrashReporter::fatalPathsWriteOneReport_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("invalid memory access") << QByteArray("segv") << "signal" << "SIGSEGV";
    QTest::newRow("abort") << QByteArray("abort") << "signal" << "SIGABRT";
    QTest::newRow("arithmetic signal") << QByteArray("fpe") << "signal" << "SIGFPE";
    // An uncaught exception also raises SIGABRT in the end, but must be reported as an exception
    // with its text and not as a signal.
    QTest::newRow("uncaught exception")
            << QByteArray("exception") << "exception"
            << "uncaught exception: the fryer caught fire";
    QTest::newRow("qFatal") << QByteArray("fatal") << "fatal" << "order box lost: disk full";
}

void tst_CrashReporter::fatalPathsWriteOneReport()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // This subdirectory does not exist yet, so the reporter in the child has to create it.
    const QString reports = dir.path() + QStringLiteral("/crash-reports");
    QProcess child;
    // Starts from the parent's environment, so that the child finds the same libraries, and adds
    // the two variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KDS_CRASH_MODE"), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("KDS_CRASH_DIR"), reports);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(20000));
    // The process must still die from its signal after the report is written; a reporter that
    // turned the crash into a normal exit would fail here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Lists every file and not just reports, so a leftover partial file would raise the count too.
    const QStringList files = QDir(reports).entryList({QStringLiteral("*")}, QDir::Files);
    QCOMPARE(files.size(), 1); // one report, even though an exception also ends in abort()
    QVERIFY(files.first().startsWith(QStringLiteral("crash-")));
    QVERIFY(files.first().endsWith(QStringLiteral(".txt")));

    const QString text = QString::fromUtf8(readAll(reports + QLatin1Char('/') + files.first()));
    QVERIFY2(text.startsWith(QStringLiteral("kds crash report\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nversion: 9.8.7+6\n")));
    QVERIFY(text.contains(QStringLiteral("\nkind: ") + kind + QLatin1Char('\n')));
    // No line end after the message, so the report may add details behind it, such as more about a
    // signal.
    QVERIFY2(text.contains(QStringLiteral("\nmessage: ") + message), qPrintable(text));
    static const QRegularExpression time(
            QStringLiteral("\ntime: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\n"));
    QVERIFY2(time.match(text).hasMatch(), qPrintable(text));
    // Taken in UTC like the report's time, otherwise the years could differ around New Year.
    const QString year = QString::number(QDateTime::currentDateTimeUtc().date().year());
    QVERIFY(text.contains(QStringLiteral("time: ") + year));
    // At least one frame below the heading.
    const qsizetype trace = text.indexOf(QStringLiteral("\nbacktrace:\n"));
    QVERIFY(trace > 0);
    // The heading with its line ends takes 12 characters, so this asks for at least nine more
    // after it.
    QVERIFY(text.size() > trace + 20);
}

void tst_CrashReporter::capturedError()
{
    QTemporaryDir dir;
    CrashReporter *reporter = CrashReporter::instance();
    QVERIFY(reporter->install(dir.path(), QStringLiteral("1.2.3+4")));
    // Unlike the fatal paths this returns to the caller, with the path of the report, or an empty
    // one on failure.
    const QString path = reporter->captureError(QStringLiteral("write failed"));
    QVERIFY(!path.isEmpty());
    const QString text = QString::fromUtf8(readAll(path));
    QVERIFY(text.contains(QStringLiteral("version: 1.2.3+4")));
    QVERIFY(text.contains(QStringLiteral("kind: error")));
    QVERIFY(text.contains(QStringLiteral("message: write failed")));
    QCOMPARE(reporter->pendingReports(), QStringList{path});
}

void tst_CrashReporter::pendingReportsIgnorePartialFiles()
{
    QTemporaryDir dir;
    CrashReporter *reporter = CrashReporter::instance();
    // Installing again points the single instance at the new directory, so reports of earlier
    // cases are not seen.
    QVERIFY(reporter->install(dir.path(), QStringLiteral("1")));
    writeReport(dir.filePath(QStringLiteral("crash-1-2.txt")), "done");
    // The name of a report that is still being written. Only files that both start with "crash-"
    // and end with ".txt" may be listed.
    writeReport(dir.filePath(QStringLiteral("crash-3-4.txt.partial")), "half");
    writeReport(dir.filePath(QStringLiteral("notes.md")), "other");
    QCOMPARE(reporter->pendingReports(), QStringList{dir.filePath(QStringLiteral("crash-1-2.txt"))});
}

void tst_CrashReporter::sendsAndRemovesAccepted_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("removed");
    QTest::newRow("200") << 200 << true;
    QTest::newRow("204") << 204 << true;
    // A refused report stays on disk, so it can be sent again later.
    QTest::newRow("400") << 400 << false;
    QTest::newRow("500") << 500 << false;
}

void tst_CrashReporter::sendsAndRemovesAccepted()
{
    QFETCH(int, status);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setRoute(QStringLiteral("/reports"), status, "");

    CrashReporter *reporter = CrashReporter::instance();
    QVERIFY(reporter->install(dir.path(), QStringLiteral("1")));
    reporter->setEndpoint(QUrl(server.baseUrl().toString() + QStringLiteral("/reports")));
    writeReport(dir.filePath(QStringLiteral("crash-1-1.txt")), "first report");
    writeReport(dir.filePath(QStringLiteral("crash-2-1.txt")), "second report");

    // Attached before sending starts, so the signal cannot be missed.
    QSignalSpy finished(reporter, &CrashReporter::sendFinished);
    reporter->sendPendingReports();
    QTRY_COMPARE(finished.size(), 1);
    // The signal carries the number of reports sent and then the number kept: 2 and 0 when
    // accepted, 0 and 2 when refused.
    QCOMPARE(finished.first().at(0).toInt(), removed ? 2 : 0);
    QCOMPARE(finished.first().at(1).toInt(), removed ? 0 : 2);

    const auto requests = server.requestsFor(QStringLiteral("/reports"));
    // Two requests also in the refused rows: a failure on the first report does not stop the
    // second.
    QCOMPARE(requests.size(), 2); // one after another
    QCOMPARE(requests.at(0).method, QByteArray("POST"));
    QVERIFY(requests.at(0).headers.value("content-type").startsWith("text/plain"));
    QStringList bodies{QString::fromUtf8(requests.at(0).body), QString::fromUtf8(requests.at(1).body)};
    // Sorted because the order in which the reports are sent is not part of what is checked.
    bodies.sort();
    QCOMPARE(bodies, (QStringList{QStringLiteral("first report"), QStringLiteral("second report")}));
    QCOMPARE(reporter->pendingReports().isEmpty(), removed);
    // The instance outlives this case, so the address of the server that is about to close must
    // not stay set.
    reporter->setEndpoint(QUrl());
}

void tst_CrashReporter::noEndpointKeepsReports_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::newRow("none") << "";
    QTest::newRow("not http") << "ftp://127.0.0.1/reports";
}

void tst_CrashReporter::noEndpointKeepsReports()
{
    QFETCH(QString, endpoint);
    QTemporaryDir dir;
    CrashReporter *reporter = CrashReporter::instance();
    QVERIFY(reporter->install(dir.path(), QStringLiteral("1")));
    reporter->setEndpoint(QUrl(endpoint));
    // An address with a scheme other than http is dropped when it is set, so it reads back as
    // empty.
    QVERIFY(reporter->endpoint().isEmpty());
    writeReport(dir.filePath(QStringLiteral("crash-1-1.txt")), "kept");
    QSignalSpy finished(reporter, &CrashReporter::sendFinished);
    reporter->sendPendingReports();
    // The signal comes even though there is nowhere to send to, so a caller waiting for it is not
    // left hanging.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(reporter->pendingReports().size(), 1);
}

void tst_CrashReporter::unreachableKeepsReports()
{
    QTemporaryDir dir;
    QTcpServer closed;
    // Listening for a moment yields a free port. Once it is closed nothing answers there, so the
    // connection is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    CrashReporter *reporter = CrashReporter::instance();
    QVERIFY(reporter->install(dir.path(), QStringLiteral("1")));
    reporter->setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:%1/reports").arg(port)));
    writeReport(dir.filePath(QStringLiteral("crash-1-1.txt")), "kept");
    QSignalSpy finished(reporter, &CrashReporter::sendFinished);
    reporter->sendPendingReports();
    QTRY_COMPARE(finished.size(), 1);
    // The second argument counts the report that could not be delivered, and its file is still
    // there.
    QCOMPARE(finished.first().at(1).toInt(), 1);
    QCOMPARE(reporter->pendingReports().size(), 1);
    reporter->setEndpoint(QUrl());
}

void tst_CrashReporter::stackTrace()
{
    const QString trace = CrashReporter::stackTrace();
    // Works without a crash as well, and must give at least two lines.
    QVERIFY(trace.count(QLatin1Char('\n')) >= 2);
}

int main(int argc, char *argv[])
{
    // Checked before anything else: a child that went on to the tests would start children of its
    // own.
    if (qEnvironmentVariableIsSet("KDS_CRASH_MODE"))
        return crashAsChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CrashReporter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_reporter.moc"
