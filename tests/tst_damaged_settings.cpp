// The kds program started, as an installed display is (no --kit-name), on a data folder whose
// settings file got damaged: it reads back what the file still holds, never waits at the kit
// form while it has a kit name or orders, and takes orders. Servers listen on 127.0.0.1 only.
#include "free_port.h"
#include "pos_fixtures.h"
#include "raw_http.h"

#include "storage/settings_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#ifndef KDS_BINARY
#error "KDS_BINARY must name the kds program"
#endif

namespace {

// Upper bounds of the waits; none of them is a speed requirement.
constexpr int CommandMsecs = 30000;
// Bounds the whole polling loop in waitForIntake(). That loop also ends on an answer or on the
// program's exit, so the full minute passes only when the program runs on without answering.
constexpr int StartMsecs = 60000;

using Space = SettingsStore::Space;

// The program with a window on the offscreen platform, folders of its own and none of this
// machine's deployment settings.
class KitchenDisplay
{
public:
    // Only prepares the environment; nothing runs until start(). The data folder goes on the
    // command line there, while root takes the XDG folders.
    KitchenDisplay(const QString &root, const QString &dataDir) : m_dataDir(dataDir)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A copy of the names, so that removing variables inside the loop does not disturb the
        // iteration.
        const QStringList keys = environment.keys();
        for (const QString &key : keys) {
            // The child would otherwise inherit these from the shell that runs the test, and a
            // KDS_ setting there could change the result.
            if (key.startsWith(QLatin1String("KDS_")) || key == QLatin1String("DISPLAY"))
                environment.remove(key);
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Each folder is named after its variable, for example root/XDG_CONFIG_HOME, so per-user
        // files stay inside the temporary folder.
        for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            environment.insert(QString::fromLatin1(name), root + QLatin1Char('/') + QLatin1String(name));
        m_process.setProcessEnvironment(environment);
        // Lets one readAll() in output() return both standard output and standard error.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    // A failed QVERIFY leaves the test function before stop() is reached; this keeps the program
    // from outliving the test. After a successful stop() there is nothing left to do.
    ~KitchenDisplay()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // True means that the process runs, not that it serves yet, so call waitForIntake() before the
    // first order. The extra arguments are appended after the fixed ones.
    bool start(const QStringList &extra = {})
    {
        // Kept in the member because waitForIntake() and postOrder() connect to the same port.
        m_port = freePort();
        m_process.start(QStringLiteral(KDS_BINARY),
                        QStringList{ QStringLiteral("--data-dir"), m_dataDir, QStringLiteral("--bind"),
                                     QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                     QString::number(m_port), QStringLiteral("--terminal-port"),
                                     QString::number(freePort()), QStringLiteral("--pickup-port"),
                                     QStringLiteral("0"), QStringLiteral("--no-autostart") }
                                + extra);
        return m_port != 0 && m_process.waitForStarted(CommandMsecs);
    }

    // The kit-name reply, once the intake answers (the board is up); empty when it never did.
    QJsonObject waitForIntake()
    {
        const QByteArray request = RawHttpConnection::request("GET", "/");
        QJsonObject answer;
        // The result of the wait is not used, since answer alone tells the outcome. An ended
        // process stops the polling at once and leaves answer empty, so a crash at startup does
        // not cost the whole of StartMsecs.
        QTest::qWaitFor([&] {
            if (m_process.state() == QProcess::NotRunning)
                return true;
            const auto reply = RawHttpConnection::exchange(QHostAddress::LocalHost, m_port, request, 2000);
            // An incomplete reply, or a body that is no JSON object, gives an empty object, which
            // counts as not up yet and leads to another try.
            answer = reply.complete ? QJsonDocument::fromJson(reply.body).object() : QJsonObject();
            return !answer.isEmpty();
        }, StartMsecs);
        return answer;
    }

    // Sends the fixture order with only its receipt id replaced, so that orders within a test
    // differ. The caller judges the reply by its status line.
    RawHttpConnection::Response postOrder(const QString &receiptId)
    {
        const QJsonObject message = PosFixtures::withValue(
                PosFixtures::simpleMessage(), QStringLiteral("payload/0/receiptId"), receiptId);
        return RawHttpConnection::exchange(
                QHostAddress::LocalHost, m_port,
                RawHttpConnection::request("POST", "/", QJsonDocument(message).toJson(QJsonDocument::Compact),
                                           { { "Content-Type", "application/json" } }),
                5000);
    }

    // SIGTERM ends it through the close path; true with status 0.
    bool stop()
    {
        // The checks run from left to right and stop at the first failure: signal sent, process
        // ended in time, no crash, exit code 0. Call it while the program runs, because
        // processId() is 0 otherwise and kill() takes 0 as the caller's own process group.
        return ::kill(pid_t(m_process.processId()), SIGTERM) == 0
                && m_process.waitForFinished(CommandMsecs)
                && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // Takes the buffered text out of the process, so a second call returns only what was written
    // since.
    QByteArray output() { return m_process.readAll(); }

private:
    QString m_dataDir;
    QProcess m_process;
    // Stays 0 until start() has picked a port.
    quint16 m_port = 0;
};

// A missing or unparsable file gives an empty object, so a caller's comparison then fails on the
// value it expected.
QJsonObject readSettings(const QString &dataDir)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("settings.json")));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// Keeps everything up to and including the first marker, which must occur in the data. For "ab{cd"
// and the marker "b{" the index is 1, so 1 + 2 = 3 bytes stay: "ab{".
QByteArray cutAfter(const QByteArray &data, const QByteArray &marker)
{
    return data.left(data.indexOf(marker) + marker.size());
}

} // namespace

class tst_DamagedSettings : public QObject
{
    Q_OBJECT

private slots:
    void kitNameReadBackFromTheDamagedFile();
    void ordersInTheFolderSkipTheKitForm_data();
    void ordersInTheFolderSkipTheKitForm();
};

// Writes real settings with SettingsStore, cuts the file off in the middle, then starts the
// program on it and checks the kit name, an order, the rewritten file and the backup.
void tst_DamagedSettings::kitNameReadBackFromTheDamagedFile()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dataDir = root.filePath(QStringLiteral("data"));
    const QString path = QDir(dataDir).filePath(QStringLiteral("settings.json"));
    {
        // The kitchen's settings, as the program writes them.
        SettingsStore store;
        QVERIFY(store.open(path));
        store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("Pass 3"));
        store.setValue(Space::Settings, QStringLiteral("kitLanguage"), QStringLiteral("en"));
        store.setValue(Space::Settings, QStringLiteral("orderReceiveType"), QStringLiteral("automatic"));
        store.setValue(Space::Settings, QStringLiteral("positionType"), QStringLiteral("left"));
        store.setValue(Space::StationColors, QStringLiteral("Grill"), QStringLiteral("color1"));
        // This entry is there to be cut. The values compared at the end have to stand before it in
        // the file, or the cut would take them too.
        store.setValue(Space::Translations, QStringLiteral("kds_save"),
                       QJsonObject{ { QStringLiteral("en"), QStringLiteral("Save") } });
        // The store has to be done with the file before the test reads and shortens it.
        store.close();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The text now ends inside an open object, so it no longer parses as JSON. The marker includes
    // the blank after the colon and so depends on the spacing the store writes.
    const QByteArray damaged = cutAfter(file.readAll(), "\"kds_save\": {");
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damaged);
    file.close();

    KitchenDisplay display(root.path(), dataDir);
    QVERIFY(display.start());
    const QJsonObject kit = display.waitForIntake();
    QVERIFY2(!kit.isEmpty(), display.output().constData());
    QCOMPARE(kit.value(QLatin1String("name")).toString(), QStringLiteral("Pass 3"));
    const auto accepted = display.postOrder(QStringLiteral("R-damaged"));
    QVERIFY2(accepted.statusLine.contains(" 200"), accepted.raw.constData());
    // The program has to end before its files are read, so that no write is still under way.
    QVERIFY2(display.stop(), display.output().constData());

    // What the damaged file held is in the new one; the damaged one is kept as it was.
    const QJsonObject settings = readSettings(dataDir).value(QLatin1String("settings")).toObject();
    QCOMPARE(settings.value(QLatin1String("kitName")).toString(), QStringLiteral("Pass 3"));
    QCOMPARE(settings.value(QLatin1String("orderReceiveType")).toString(), QStringLiteral("automatic"));
    QCOMPARE(settings.value(QLatin1String("positionType")).toString(), QStringLiteral("left"));
    // Station colours stand in an object of their own beside "settings", which shows that more
    // than the first section survives.
    QCOMPARE(readSettings(dataDir).value(QLatin1String("stationColors")).toObject().value(QLatin1String("Grill")),
             QJsonValue(QStringLiteral("color1")));
    const QStringList kept = QDir(dataDir).entryList({ QStringLiteral("settings.json.corrupt-*") });
    // Exactly one backup: the damage was met once, and the rewritten file was not set aside as
    // well.
    QCOMPARE(kept.size(), 1);
    QFile backup(QDir(dataDir).filePath(kept.constFirst()));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // Compared byte for byte with what the test wrote, so a backup that was repaired or
    // reformatted would fail.
    QCOMPARE(backup.readAll(), damaged);
}

void tst_DamagedSettings::ordersInTheFolderSkipTheKitForm_data()
{
    QTest::addColumn<bool>("zeros"); // else the file is gone
    QTest::newRow("zeros, as a power cut can leave a file") << true;
    QTest::newRow("settings file gone") << false;
}

// Runs the program twice on one folder. The first run leaves settings and an order behind, the
// settings are then wiped or removed, and the second run starts without a kit name from anywhere.
void tst_DamagedSettings::ordersInTheFolderSkipTheKitForm()
{
    QFETCH(bool, zeros);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dataDir = root.filePath(QStringLiteral("data"));
    {
        // Installed and in use: a kit name and an order on the board.
        KitchenDisplay first(root.path(), dataDir);
        // The kit name is given only on this first run, so the second cannot get it from its
        // command line.
        QVERIFY(first.start({ QStringLiteral("--kit-name"), QStringLiteral("Pass 4") }));
        QVERIFY2(!first.waitForIntake().isEmpty(), first.output().constData());
        QVERIFY(first.postOrder(QStringLiteral("R-before")).statusLine.contains(" 200"));
        // Ends the first program before the file is touched; a running one could write its
        // settings again.
        QVERIFY2(first.stop(), first.output().constData());
    }
    // Nothing of the settings can be read back.
    QFile file(QDir(dataDir).filePath(QStringLiteral("settings.json")));
    // Taken before the file is opened for truncation, which would make it 0. A size above 0 also
    // shows that the first run did write settings.
    const qint64 size = file.size();
    QVERIFY(size > 0);
    if (zeros) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Same length as before, so only the content is lost.
        file.write(QByteArray(size, '\0'));
        file.close();
    } else {
        QVERIFY(file.remove());
    }

    KitchenDisplay display(root.path(), dataDir);
    QVERIFY(display.start());
    const QJsonObject kit = display.waitForIntake();
    QVERIFY2(!kit.isEmpty(), display.output().constData());
    // The reply itself is not empty, yet its name is: the board came up on the strength of the
    // stored order, with no name made up. A missing key would also read as an empty string here.
    QCOMPARE(kit.value(QLatin1String("name")).toString(), QString());
    const auto accepted = display.postOrder(QStringLiteral("R-after"));
    QVERIFY2(accepted.statusLine.contains(" 200"), accepted.raw.constData());
    QVERIFY2(display.stop(), display.output().constData());
}

// No GUI application is needed in the test process, since the window belongs to the started
// program.
QTEST_GUILESS_MAIN(tst_DamagedSettings)
#include "tst_damaged_settings.moc"
