// `kds --export-service-times`: RFC 4180 fields, the rows of finished blocks only, and the
// real program writing them beside an instance that holds the data folder, without a display.
#include "platform/instance_lock.h"
#include "storage/order_box.h"
#include "storage/order_export.h"
#include "storage/service_time_export.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#ifndef KDS_BINARY
#error "KDS_BINARY must name the kds program"
#endif

namespace {

// 2027-01-02 12:00:00 UTC.
constexpr qint64 Noon = 1798891200000;

// Start and finish are given in seconds after the receipt at Noon; a missing one leaves that mark
// unset. The texts derive from cid, which makes each row of the output easy to trace.
ServiceTime record(const QString &cid, const QString &station, std::optional<qint64> startedAfterS,
                   std::optional<qint64> finishedAfterS)
{
    ServiceTime r;
    r.receiptCid = cid;
    r.stationHash = QStringLiteral("h-") + cid;
    r.receiptId = QStringLiteral("R") + cid;
    r.orderNumber = QStringLiteral("N") + cid;
    r.stationName = station;
    r.lineCount = 3;
    r.receivedMs = Noon;
    if (startedAfterS)
        r.startedMs = Noon + *startedAfterS * 1000;
    if (finishedAfterS)
        r.finishedMs = Noon + *finishedAfterS * 1000;
    return r;
}

// Used for the direct export and for the real program. Three of the four are finished and so reach
// the output; the second and fourth have station names that need quoting.
QList<ServiceTime> records()
{
    return {
        record(QStringLiteral("1"), QStringLiteral("Grill"), 30, 330),
        record(QStringLiteral("2"), QStringLiteral("Bar, \"front\""), 5, 65),
        record(QStringLiteral("3"), QStringLiteral("Grill"), 40, std::nullopt), // still cooking
        record(QStringLiteral("4"), QStringLiteral("Line\nTwo"), std::nullopt, 90), // never started
    };
}

// The rows for records(), in their order, with the text of the received time left open because it
// depends on the zone. For the first block: 30 to the start, 330 - 30 = 300 to the finish, 330 in
// all. The fourth has no start, so its first two stretches are empty. Rows end in CR LF, while the
// line feed inside a name stays as it is.
QByteArray expectedCsv(const QString &receivedText)
{
    return QStringLiteral("received,receipt_id,order_number,station,lines,received_to_started_s,"
                          "started_to_finished_s,received_to_finished_s\r\n"
                          "%1,R1,N1,Grill,3,30,300,330\r\n"
                          "%1,R2,N2,\"Bar, \"\"front\"\"\",3,5,60,65\r\n"
                          "%1,R4,N4,\"Line\nTwo\",3,,,90\r\n")
            .arg(receivedText)
            .toUtf8();
}

} // namespace

class tst_ServiceTimeExport : public QObject
{
    Q_OBJECT
private slots:
    void csvField_data();
    void csvField();
    void finishedBlocksOnly();
    void stretchesAddUpAndNoNumberStaysEmpty();
    void programExportsBesideRunningInstance_data();
    void programExportsBesideRunningInstance();
};

// Two rules meet here. A comma, quote or line break puts the field in quotes with inner quotes
// doubled. A text that a spreadsheet would take for a formula gets an apostrophe in front, unless
// it is a plain number.
void tst_ServiceTimeExport::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");

    QTest::newRow("plain") << "Grill" << "Grill";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces stay bare") << " Hot line " << " Hot line ";
    QTest::newRow("comma") << "Bar, front" << "\"Bar, front\"";
    QTest::newRow("quotes are doubled") << "The \"Pit\"" << "\"The \"\"Pit\"\"\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    // One quote becomes four: the opening one, the doubled one and the closing one.
    QTest::newRow("only a quote") << "\"" << "\"\"\"\"";
    // Needs both rules: the apostrophe goes in first, and then the whole field is quoted, so it
    // ends up inside the quotes.
    QTest::newRow("formula is kept as text") << "=HYPERLINK(\"x\")" << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("at sign") << "@SUM(A1)" << "'@SUM(A1)";
    QTest::newRow("plus") << "+cmd" << "'+cmd";
    QTest::newRow("minus word") << "-Grill" << "'-Grill";
    QTest::newRow("tab first") << "\tx" << "'\tx";
    // A number with a sign stays a number for the spreadsheet, unlike "-Grill" above, which also
    // begins with a minus.
    QTest::newRow("negative number stays") << "-5" << "-5";
    QTest::newRow("signed decimal stays") << "+1.5" << "+1.5";
}

void tst_ServiceTimeExport::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(ServiceTimeExport::csvField(text), field);
}

void tst_ServiceTimeExport::finishedBlocksOnly()
{
    QCOMPARE(ServiceTimeExport::csv(records(), QTimeZone::utc()),
             expectedCsv(QStringLiteral("2027-01-02T12:00:00Z")));
    // With no blocks the header line is still written, with its line end, so the output is a valid
    // table without rows.
    QCOMPARE(ServiceTimeExport::csv({}, QTimeZone::utc()),
             QByteArray("received,receipt_id,order_number,station,lines,received_to_started_s,"
                        "started_to_finished_s,received_to_finished_s\r\n"));
}

// Moments off the whole second: each stretch is counted between whole seconds, so the two add
// up to the whole one; an order the POS sent without a number ("null") has an empty field.
void tst_ServiceTimeExport::stretchesAddUpAndNoNumberStaysEmpty()
{
    // Starts with no marks at all; the three moments are then set by hand, because record() can
    // place them only on whole seconds.
    ServiceTime r = record(QStringLiteral("1"), QStringLiteral("Grill"), std::nullopt, std::nullopt);
    r.orderNumber = QStringLiteral("null");
    r.receivedMs = Noon + 900;
    // Cut to whole seconds the moments are 0, 82 and 92, which gives 82, 10 and 92. Subtracting
    // first and cutting afterwards would give 81, 10 and 91.
    r.startedMs = Noon + 82100;
    r.finishedMs = Noon + 92800;
    const QByteArray csv = ServiceTimeExport::csv({ r }, QTimeZone::utc());
    // The match begins with the line end before the row, so it covers the complete row and shows
    // that nothing follows it.
    QVERIFY2(csv.endsWith("\r\n2027-01-02T12:00:00Z,R1,,Grill,3,82,10,92\r\n"), csv.constData());
}

void tst_ServiceTimeExport::programExportsBesideRunningInstance_data()
{
    QTest::addColumn<bool>("toStandardOutput");
    QTest::newRow("standard output") << true;
    QTest::newRow("file") << false;
}

// Plays the running instance inside this process and starts the real program as a second one on
// the same folder. The export has to read beside the lock and the open database, and the instance
// has to go on saving afterwards.
void tst_ServiceTimeExport::programExportsBesideRunningInstance()
{
    QFETCH(bool, toStandardOutput);

    // Declared first, so the folder is removed last, after the box and the lock below are gone.
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    // The running instance: it holds the folder and its box is open.
    InstanceLock lock;
    QVERIFY(lock.tryLock(dataDir.path()));
    OrderBox box;
    // The path comes from the export's own function, so both processes use the same database file.
    QVERIFY(box.open(OrderExport::databasePath(dataDir.path())));
    OrderBoxChanges changes;
    for (const ServiceTime &r : records()) {
        ServiceTimeChange c;
        // Copies only the part that ServiceTime shares with a change, the receipt and station
        // texts; the times need a mark as well and follow below.
        static_cast<ServiceBlock &>(c) = r;
        if (r.startedMs) {
            // Fill writes a start only where there is none, and Set below replaces the finish. On
            // these new rows both simply store the value.
            c.started = ServiceTimeChange::Mark::Fill;
            c.startedMs = *r.startedMs;
        }
        if (r.finishedMs) {
            c.finished = ServiceTimeChange::Mark::Set;
            c.finishedMs = *r.finishedMs;
        }
        changes.serviceTimes.append(c);
    }
    // The child reads the file from another process, so the rows have to be on disk before it
    // starts.
    QVERIFY(box.waitForDurable(box.putChanges(changes)));

    // Used by the file row alone; for standard output the program gets a dash instead of a path.
    const QString target = dataDir.filePath(QStringLiteral("times.csv"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind; the offset shows the machine's zone.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Changes the zone for the child alone. Noon UTC must then come out as 16:00 with the offset
    // +04:00.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Baku"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(KDS_BINARY),
                { QStringLiteral("--data-dir"), dataDir.path(),
                  QStringLiteral("--export-service-times"),
                  toStandardOutput ? QStringLiteral("-") : target });
    QVERIFY(child.waitForFinished(20000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // Even a stray warning on the error stream fails the test.
    QCOMPARE(child.readAllStandardError(), QByteArray());
    QCOMPARE(child.exitCode(), int(OrderExport::Exported));

    QByteArray text = child.readAllStandardOutput();
    if (!toStandardOutput) {
        // With a file as the target, standard output must stay empty.
        QCOMPARE(text, QByteArray());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = file.readAll();
    }
    QCOMPARE(text, expectedCsv(QStringLiteral("2027-01-02T16:00:00+04:00")));

    // The instance still owns its box and keeps saving, a block with no header texts too.
    OrderBoxChanges later;
    ServiceTimeChange bare;
    bare.receiptCid = QStringLiteral("9");
    bare.stationHash = QStringLiteral("h9");
    later.serviceTimes.append(bare);
    // Shows that the export left neither a lock nor a changed file behind that would stop the
    // instance from writing.
    QVERIFY(box.waitForDurable(box.putChanges(later)));
    // Five rows: the four from records(), including the unfinished one that the export leaves out,
    // and the bare one.
    QCOMPARE(box.readServiceTimes(0)->size(), records().size() + 1);
}

QTEST_GUILESS_MAIN(tst_ServiceTimeExport)
#include "tst_service_time_export.moc"
