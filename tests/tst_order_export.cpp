/*
 * Runs the order export against real data folders and checks its exit code, the text it writes and
 * what it leaves behind. A test fills an OrderBox in a temporary folder, may alter the database
 * through a second SQLite connection, runs the export and compares the JSON with the list that was
 * stored. Storing comes first and has to be durable, since the export reads the files and not the
 * box object. Where a test has an instanceRunning column, the box stays open or is closed before
 * the export. The program is also its own child process: main() exports instead of testing when an
 * environment variable names a folder.
 */
#include "helper/storage_helper.h"
#include "models/order.h"
#include "models/stored_format.h"
#include "notifiers/order_notifier.h"
#include "storage/order_box.h"
#include "storage/order_export.h"
#include "storage/order_journal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Set in the environment of a child run of this program: it then exports that data
// folder to standard output and exits with the export's code.
constexpr char ExportModeVariable[] = "KDS_TEST_EXPORT_DATA_DIR";

// The receipt ids of an export, sorted.
QStringList receiptIds(const QByteArray &text)
{
    // Text that does not parse as a JSON array gives an empty list, and an order without an id
    // gives an empty string, so both show up in a comparison. Sorting makes the result independent
    // of where the merge puts new orders; duplicates stay visible.
    QStringList ids;
    for (const QJsonValue &order : QJsonDocument::fromJson(text).array())
        ids.append(order.toObject().value(QStringLiteral("receiptId")).toString());
    ids.sort();
    return ids;
}

// Those of storedList() with the journal's sample order merged in.
const QStringList JournalAndStoredIds{ QStringLiteral("50001"), QStringLiteral("R-1"), QStringLiteral("R-2") };

// The list as the display stores it: every order in the stored format, in list order.
QJsonArray storedList()
{
    // The name holds a non-ASCII letter and batch_id is an explicit null, so the byte comparison
    // of the export also covers how those two are written.
    const QJsonObject line{{QStringLiteral("productHash"), QStringLiteral("p1")},
                           {QStringLiteral("product_id"), 42},
                           {QStringLiteral("name"), QStringLiteral("Lagman \u00e7orba")},
                           {QStringLiteral("status"), QStringLiteral("new_")},
                           {QStringLiteral("createdAt"), qint64(1712345678901)},
                           {QStringLiteral("rpmsGroups"), QJsonArray()},
                           {QStringLiteral("batch_id"), QJsonValue()}};
    // The colour needs the 64-bit type: 0xFF2CB16D is 4281119085, which is above the largest
    // 32-bit signed int.
    const QJsonObject station{{QStringLiteral("stationId"), 3},
                              {QStringLiteral("stationHash"), QStringLiteral("s1")},
                              {QStringLiteral("stationName"), QStringLiteral("Grill")},
                              {QStringLiteral("status"), QStringLiteral("new_")},
                              {QStringLiteral("colorCode"), qint64(0xFF2CB16D)},
                              {QStringLiteral("orderProducts"), QJsonArray{line}}};
    // R-2 stands before R-1 on purpose of the order checks: list order differs from sorted order,
    // so an export that sorted its receipts would not match. R-1 has no stations and lacks the
    // table fields, which covers the sparse case.
    const QJsonArray maps{
        QJsonObject{{QStringLiteral("receiptId"), QStringLiteral("R-2")},
                    {QStringLiteral("tableName"), QStringLiteral("Table 9")},
                    {QStringLiteral("guestCount"), 2},
                    {QStringLiteral("index"), 0},
                    {QStringLiteral("stations"), QJsonArray{station}}},
        QJsonObject{{QStringLiteral("receiptId"), QStringLiteral("R-1")},
                    {QStringLiteral("index"), 1},
                    {QStringLiteral("stations"), QJsonArray()}},
    };
    // Reading each map into an Order and writing it back gives the form the export is compared
    // with, including whatever the model adds or drops. The hand-written maps above would not have
    // to match byte for byte.
    QJsonArray stored;
    for (const QJsonValue &map : maps)
        stored.append(Order::fromJson(map.toObject()).toJson());
    return stored;
}

// What the box holds on disk: the database and its journal. A missing journal and an empty
// one hold the same (nothing); the shared-memory index is not data, readers mark it.
QList<QByteArray> boxContent(const QString &databasePath)
{
    QList<QByteArray> content;
    for (const QString &path : {databasePath, databasePath + QStringLiteral("-wal")}) {
        QFile file(path);
        // A file that cannot be opened counts as empty bytes, so its digest equals that of an
        // empty file. The database comes first in the result, the journal second.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        content.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    return content;
}

// Runs body on a connection of its own to the box's file, behind the box's back.
void withDatabase(const QString &path, const std::function<void(QSqlDatabase &)> &body)
{
    // Qt keeps connections in a global table by name, and adding a name twice replaces the earlier
    // connection. A fresh UUID keeps this one apart from any that is already open.
    const QString name = QUuid::createUuid().toString();
    {
        // The handle lives in an inner scope because removeDatabase() must run after the last
        // QSqlDatabase copy is gone; otherwise Qt warns that the connection is still in use.
        // Queries made in body have to end there too, which locals of the callback do.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Names in the folder that do not belong to the box. The prefix also covers the -wal and -shm
// files SQLite puts beside the database, and hidden files are listed so that a leftover temporary
// file with a leading dot is found.
QStringList otherFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeIf(
        [](const QString &name) { return name.startsWith(QStringLiteral("orders.sqlite")); });
    return names;
}

// The export as the program runs it, with the store's merge of the journal.
int runExport(const QString &dataDir, const QString &target, QString *error = nullptr)
{
    // The merge is handed in as a function, so the export reaches the store's code through this
    // argument. The result is the exit code that main() returns in a child run.
    return OrderExport::run(dataDir, target, &OrderNotifier::withJournal, error);
}

} // namespace

// The data functions supply rows for the test of the same name, and Qt Test calls init() before
// every row. The box is a local of each test, so it closes when the test returns, also after a
// failed check.
class tst_OrderExport : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void exportsTheStoredList_data();
    void exportsTheStoredList();
    void exportsToStandardOutput_data();
    void exportsToStandardOutput();
    void journalOrdersAreExported_data();
    void journalOrdersAreExported();
    void folderWithoutBoxExportsEmptyList();
    void exportChangesNothing_data();
    void exportChangesNothing();
    void unreadableRowsAreLeftOut();
    void unreadableBoxFails();
    void countdownsAreThoseOfTheExport_data();
    void countdownsAreThoseOfTheExport();
    void journalMergedAsTheNextStart_data();
    void journalMergedAsTheNextStart();
    void refusedTargets_data();
    void refusedTargets();
    void missingDataFolderFails();

private:
    // Both paths follow m_dir, so they change with each init(); a path kept from an earlier row
    // would name a deleted folder.
    QString dataDir() const { return m_dir->path(); }
    QString databasePath() const { return OrderExport::databasePath(dataDir()); }
    QString outputPath() const { return m_out->filePath(QStringLiteral("orders.json")); }
    void storeOrders(OrderBox &box, const QJsonArray &orders);
    void journalSampleOrder();
    // Exports the data folder to the output file; its text, or nothing when that failed.
    std::optional<QByteArray> exportToFile() const;

    // Replacing a QTemporaryDir deletes the old folder with its files. Output goes to a second
    // folder so that otherFiles() on the data folder can expect an empty list even after a
    // successful export.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_out;
};

void tst_OrderExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_out->isValid());
}

void tst_OrderExport::storeOrders(OrderBox &box, const QJsonArray &orders)
{
    QString error;
    // A box that is already open is reused; otherwise it is opened on this test's database, and
    // the message of a failed open appears in the test log.
    QVERIFY2(box.isOpen() || box.open(databasePath(), &error), qPrintable(error));
    // The wait is needed because the export and withDatabase() use connections of their own.
    // Without it they could read the file before the list is there.
    QVERIFY(box.waitForDurable(box.put(orders)));
}

std::optional<QByteArray> tst_OrderExport::exportToFile() const
{
    QString error;
    // Any code other than Exported gives no text, so callers have to check the optional before
    // they dereference it. The warning keeps the reason in the log, which the empty result alone
    // would lose.
    if (runExport(dataDir(), outputPath(), &error) != OrderExport::Exported) {
        qWarning() << error;
        return std::nullopt;
    }
    QFile out(outputPath());
    if (!out.open(QIODevice::ReadOnly))
        return std::nullopt;
    return out.readAll();
}

void tst_OrderExport::journalOrdersAreExported_data()
{
    // Same two rows as exportChangesNothing(): box open during the export, and box closed before
    // it.
    exportChangesNothing_data();
}

void tst_OrderExport::journalOrdersAreExported()
{
    QFETCH(bool, instanceRunning);
    OrderBox box;
    storeOrders(box, storedList());
    // The journal row is written while the box is still open, then the box is closed for the
    // second case. The expected ids are the same either way: the two stored ones plus 50001 from
    // the sample.
    journalSampleOrder();
    if (!instanceRunning)
        box.close();

    const std::optional<QByteArray> text = exportToFile();
    QVERIFY(text);
    QCOMPARE(receiptIds(*text), JournalAndStoredIds);
}

void tst_OrderExport::journalSampleOrder()
{
    // The path is relative to this source file; main() sets the source path that the lookup uses.
    QFile sample(QFINDTESTDATA("../tools/pos-sim/samples/01-dine-in-order.json"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray message = sample.readAll();
    // Accepted and acknowledged, not yet merged into the stored list.
    withDatabase(databasePath(), [&message](QSqlDatabase &db) {
        QSqlQuery query(db);
        // The table comes from the journal's own statement, so the insert below meets the same
        // columns the program uses.
        QVERIFY(query.exec(OrderJournal::createTableStatement()));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO journal (message, receive_type, "
                                             "received_ms) VALUES (?, ?, ?)")));
        // Values bind by position and must follow the column list: message, receive_type,
        // received_ms. The message is bound as the raw bytes of the sample, not as decoded text.
        query.addBindValue(message);
        query.addBindValue(QStringLiteral("manual"));
        // A fixed time in the past. journalMergedAsTheNextStart() expects it back as createdAt of
        // the merged line, which tells the receive time from the time of the export.
        query.addBindValue(qint64(1712345678901));
        QVERIFY(query.exec());
    });
}

void tst_OrderExport::exportsTheStoredList_data()
{
    QTest::addColumn<QJsonArray>("orders");
    QTest::addColumn<bool>("instanceRunning");
    // Two lists times two states give four rows, such as "empty list, no instance running".
    for (const bool running : {false, true}) {
        const char *state = running ? "another instance running" : "no instance running";
        QTest::addRow("empty list, %s", state) << QJsonArray() << running;
        QTest::addRow("orders with stations, %s", state) << storedList() << running;
    }
}

void tst_OrderExport::exportsTheStoredList()
{
    QFETCH(QJsonArray, orders);
    QFETCH(bool, instanceRunning);

    OrderBox box;
    storeOrders(box, orders);
    if (!instanceRunning)
        box.close();

    const std::optional<QByteArray> text = exportToFile();
    QVERIFY(text);
    // The stored order format: keys in their documented order, not sorted.
    QCOMPARE(*text, StoredFormat::encode(orders, QJsonDocument::Indented));
    // Parsing the text back checks the content as JSON values, where key order plays no part; the
    // byte comparison before it covers order and indentation.
    QCOMPARE(QJsonDocument::fromJson(*text).array(), orders);

    if (instanceRunning) {
        // The running instance still owns its box and keeps saving.
        const QJsonArray later{
            QJsonObject{{QStringLiteral("receiptId"), QStringLiteral("later")}}};
        // put() replaces the list instead of adding to it: with two orders stored before, the box
        // holds 1 afterwards, not 3.
        QVERIFY(box.waitForDurable(box.put(later)));
        QCOMPARE(box.read()->size(), 1);
    }
}

void tst_OrderExport::exportsToStandardOutput_data()
{
    QTest::addColumn<bool>("journal");
    QTest::newRow("stored list") << false;
    QTest::newRow("orders in the journal") << true;
}

void tst_OrderExport::exportsToStandardOutput()
{
    QFETCH(bool, journal);
    OrderBox box;
    storeOrders(box, storedList());
    if (journal)
        journalSampleOrder();

    // Standard output and the exit code belong to a process, so this case needs a child; in this
    // process the export would mix with the test's own log. The box stays open here, so the child
    // reads beside a running instance.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // main() looks at this variable before it creates the tests. Without it the child would run
    // the whole test program again, including this test.
    environment.insert(QString::fromLatin1(ExportModeVariable), dataDir());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // False after 20 seconds, so a child that hangs fails the test instead of blocking it. Its
    // exit status and code mean something only once it has finished.
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), int(OrderExport::Exported));
    const QByteArray out = child.readAllStandardOutput();
    if (journal)
        QCOMPARE(receiptIds(out), JournalAndStoredIds); // merged now: its times are now's
    else
        QCOMPARE(out, StoredFormat::encode(storedList(), QJsonDocument::Indented));
    // Only the export and real errors: no lines of the merge's log.
    QCOMPARE(child.readAllStandardError(), QByteArray());
}

void tst_OrderExport::folderWithoutBoxExportsEmptyList()
{
    QString error;
    // A data folder without a database is a success with an empty array, unlike a folder that does
    // not exist, which missingDataFolderFails() expects to fail.
    QCOMPARE(runExport(dataDir(), outputPath(), &error), int(OrderExport::Exported));
    QFile out(outputPath());
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QJsonDocument document = QJsonDocument::fromJson(out.readAll());
    QVERIFY(document.isArray());
    QVERIFY(document.array().isEmpty());
    // Opening a missing SQLite file for writing would create it, so its absence shows that the
    // export left the folder as it was.
    QVERIFY(!QFile::exists(databasePath()));
}

void tst_OrderExport::exportChangesNothing_data()
{
    QTest::addColumn<bool>("instanceRunning");
    QTest::newRow("another instance running") << true;
    QTest::newRow("no instance running") << false;
}

void tst_OrderExport::exportChangesNothing()
{
    QFETCH(bool, instanceRunning);
    OrderBox box;
    storeOrders(box, storedList());
    if (!instanceRunning)
        box.close();

    // Taken after the close, because closing the last connection can move the journal's content
    // into the database file. Digests from before it could differ without the export having done
    // anything.
    const auto before = boxContent(databasePath());
    QCOMPARE(runExport(dataDir(), outputPath()), int(OrderExport::Exported));
    QCOMPARE(boxContent(databasePath()), before);
    QCOMPARE(otherFiles(dataDir()), QStringList());
}

void tst_OrderExport::unreadableRowsAreLeftOut()
{
    {
        OrderBox box;
        storeOrders(box, storedList());
    }
    // An order row that is not a map, written behind the box's back.
    withDatabase(databasePath(), [](QSqlDatabase &db) {
        QSqlQuery query(db);
        // Positions count from 0, so this hits R-1, the second order. The value is valid JSON but
        // an array, so it parses and still is not an order.
        QVERIFY(query.exec(
            QStringLiteral("UPDATE order_box SET value = '[1]' WHERE position = 1")));
    });
    const auto before = boxContent(databasePath());

    // As the next start shows it: the order that reads, as the first of the list.
    const std::optional<QByteArray> text = exportToFile();
    QVERIFY(text);
    const QJsonArray exported = QJsonDocument::fromJson(*text).array();
    QCOMPARE(receiptIds(*text), QStringList{QStringLiteral("R-2")});
    // The default of -1 keeps a missing index from passing as 0.
    QCOMPARE(exported.at(0).toObject().value(QStringLiteral("index")).toInt(-1), 0);
    // The export only reads: the row is set aside by the display, not by it.
    QCOMPARE(boxContent(databasePath()), before);
}

void tst_OrderExport::unreadableBoxFails()
{
    {
        OrderBox box;
        storeOrders(box, storedList());
    }
    // A list that cannot be read at all (its table is gone).
    withDatabase(databasePath(), [](QSqlDatabase &db) {
        QSqlQuery query(db);
        // The new table has the expected name but lacks the value column, so reading the list
        // fails as a whole instead of row by row as in unreadableRowsAreLeftOut().
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE order_box RENAME TO order_box_old")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE order_box (position INTEGER)")));
    });

    // An export from before stands at the target. The failed run must leave its text intact, so
    // the output may not be truncated before the box has been read.
    QFile earlier(outputPath());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier export");
    earlier.close();

    QString error;
    QCOMPARE(runExport(dataDir(), outputPath(), &error), int(OrderExport::BoxUnreadable));
    QVERIFY(!error.isEmpty());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
}

void tst_OrderExport::countdownsAreThoseOfTheExport_data()
{
    QTest::addColumn<qint64>("savedSecondsAgo");
    QTest::addColumn<qint64>("cookingTime"); // when it was saved
    QTest::addColumn<qint64>("left");        // in the export; once late, the count up
    QTest::addColumn<bool>("late");
    // With 600 s left at the save and 90 s passed, 510 remain. At 700 s the time is 100 s past its
    // end and the count up is expected from 101.
    QTest::newRow("saved 90 s ago") << qint64(90) << qint64(600) << qint64(510) << false;
    QTest::newRow("late since") << qint64(700) << qint64(600) << qint64(101) << true;
    QTest::newRow("saved just now") << qint64(0) << qint64(600) << qint64(600) << false;
}

void tst_OrderExport::countdownsAreThoseOfTheExport()
{
    QFETCH(qint64, savedSecondsAgo);
    QFETCH(qint64, cookingTime);
    QFETCH(qint64, left);
    QFETCH(bool, late);
    // Qt's JSON containers hand out copies, so the changed line has to be put back into its array,
    // station and order in turn; a step left out would drop the change.
    QJsonArray orders = storedList();
    QJsonObject first = orders.at(0).toObject();
    QJsonArray stations = first.value(QStringLiteral("stations")).toArray();
    QJsonObject station = stations.at(0).toObject();
    QJsonArray lines = station.value(QStringLiteral("orderProducts")).toArray();
    QJsonObject line = lines.at(0).toObject();
    // The stored line is new; the countdown under test needs one in progress. Both times get the
    // same value, as if cooking had just begun at the save.
    line.insert(QStringLiteral("status"), QStringLiteral("inProgress"));
    line.insert(QStringLiteral("cookingTime"), cookingTime);
    line.insert(QStringLiteral("initCookingTime"), cookingTime);
    lines.replace(0, line);
    station.insert(QStringLiteral("orderProducts"), lines);
    stations.replace(0, station);
    first.insert(QStringLiteral("stations"), stations);
    orders.replace(0, first);

    OrderBox box;
    storeOrders(box, orders);
    // The age is set in the database after the put, so no test has to wait. The update has no
    // WHERE and gives both orders the same save time.
    const qint64 savedMs = QDateTime::currentMSecsSinceEpoch() - savedSecondsAgo * 1000;
    withDatabase(databasePath(), [savedMs](QSqlDatabase &db) {
        QSqlQuery query(db);
        QVERIFY(query.prepare(QStringLiteral("UPDATE order_box SET saved_ms = ?")));
        query.addBindValue(savedMs);
        QVERIFY(query.exec());
    });

    const std::optional<QByteArray> text = exportToFile();
    QVERIFY(text);
    const QJsonObject exported = QJsonDocument::fromJson(*text)
                                         .array()
                                         .at(0)
                                         .toObject()
                                         .value(QStringLiteral("stations"))
                                         .toArray()
                                         .at(0)
                                         .toObject()
                                         .value(QStringLiteral("orderProducts"))
                                         .toArray()
                                         .at(0)
                                         .toObject();
    // A second may pass between the save time set and the export.
    const qint64 exportedLeft = exported.value(QStringLiteral("cookingTime")).toInteger();
    // A running countdown can only have dropped further and a late one only have risen, so the
    // tolerance has a direction: 510 accepts 508 to 510, and 101 accepts 101 to 103. qMin and qMax
    // below order the bounds for either sign.
    const qint64 slack = late ? 2 : -2;
    QCOMPARE(exported.value(QStringLiteral("isDelay")).toBool(), late);
    QVERIFY2(qMin(left, left + slack) <= exportedLeft && exportedLeft <= qMax(left, left + slack),
             qPrintable(QStringLiteral("%1 left, %2 expected").arg(exportedLeft).arg(left)));
}

void tst_OrderExport::journalMergedAsTheNextStart_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QStringList>("ids"); // the export's receipts in list order
    QTest::newRow("new orders right") << QStringLiteral("right")
                                      << QStringList{QStringLiteral("R-2"), QStringLiteral("R-1"),
                                                     QStringLiteral("50001")};
    QTest::newRow("new orders left") << QStringLiteral("left")
                                     << QStringList{QStringLiteral("50001"), QStringLiteral("R-2"),
                                                    QStringLiteral("R-1")};
}

void tst_OrderExport::journalMergedAsTheNextStart()
{
    QFETCH(QString, position);
    QFETCH(QStringList, ids);
    // The display's settings: where new orders go, and the colour its station took.
    StorageHelper *storage = StorageHelper::instance();
    QVERIFY(storage->open(dataDir()));
    storage->setPositionType(position);
    storage->setStationColor(QStringLiteral("Kitchen"), QStringLiteral("color3"));
    storage->flush();
    storage->close();
    QVERIFY(storage->openSettingsCopy(dataDir(), m_out->path()));

    OrderBox box;
    storeOrders(box, storedList());
    journalSampleOrder();
    const std::optional<QByteArray> text = exportToFile();
    // Closed before the first check of the result, since a failed QVERIFY returns at once and
    // would leave the singleton open for the next test.
    storage->close();
    QVERIFY(text);
    const QJsonArray exported = QJsonDocument::fromJson(*text).array();
    QStringList inOrder;
    for (qsizetype i = 0; i < exported.size(); ++i) {
        const QJsonObject order = exported.at(i).toObject();
        inOrder.append(order.value(QStringLiteral("receiptId")).toString());
        // The merge has to number the list anew: with new orders on the left, 50001 takes index 0
        // and R-2 moves from 0 to 1.
        QCOMPARE(order.value(QStringLiteral("index")).toInt(-1), int(i));
    }
    QCOMPARE(inOrder, ids);
    // The lookup in ids is valid for exported because the comparison above has shown both in the
    // same order.
    const QJsonObject merged = exported.at(ids.indexOf(QStringLiteral("50001"))).toObject();
    // Stays empty when no block is called Kitchen; its colour then reads as 0 and the comparison
    // after the loop fails.
    QJsonObject station;
    for (const QJsonValue &block : merged.value(QStringLiteral("stations")).toArray()) {
        if (block.toObject().value(QStringLiteral("stationName")) == QStringLiteral("Kitchen"))
            station = block.toObject();
        // None is left black, as a store without the settings would leave it.
        QVERIFY(block.toObject().value(QStringLiteral("colorCode")).toInteger() != 0xFF000000);
    }
    QCOMPARE(quint32(station.value(QStringLiteral("colorCode")).toInteger()),
             quint32(0xFF9E6A47)); // the palette's third
    // Its lines arrived when the POS sent them, not at the export.
    const QJsonObject line = station.value(QStringLiteral("orderProducts")).toArray().at(0).toObject();
    QCOMPARE(line.value(QStringLiteral("createdAt")).toInteger(), qint64(1712345678901));
}

void tst_OrderExport::refusedTargets_data()
{
    QTest::addColumn<QString>("target"); // relative to the data folder
    QTest::newRow("the box itself") << QStringLiteral("orders.sqlite");
    QTest::newRow("the box's journal") << QStringLiteral("orders.sqlite-wal");
    // %1 becomes the data folder's own name: for a folder called abc the target is
    // ../abc/./orders.sqlite, the same file spelled differently. Comparing path strings alone
    // would not catch it.
    QTest::newRow("the box through another path") << QStringLiteral("../%1/./orders.sqlite");
    QTest::newRow("a folder that does not exist") << QStringLiteral("missing/orders.json");
    QTest::newRow("no file name") << QString();
}

void tst_OrderExport::refusedTargets()
{
    QFETCH(QString, target);
    OrderBox box; // running, so its journal exists
    storeOrders(box, storedList());

    QString path;
    // The row without a file name passes an empty path on; joined with the folder it would have
    // become the folder itself.
    if (!target.isEmpty())
        path = QDir(dataDir()).filePath(target.contains(QStringLiteral("%1"))
                                            ? target.arg(QDir(dataDir()).dirName())
                                            : target);
    const auto before = boxContent(databasePath());
    QString error;
    QCOMPARE(runExport(dataDir(), path, &error), int(OrderExport::OutputFailed));
    QVERIFY(!error.isEmpty());
    QCOMPARE(boxContent(databasePath()), before);
    QCOMPARE(otherFiles(dataDir()), QStringList());
    // Read through the box that was open all along, so this also shows that the refused export did
    // not disturb the running instance.
    const auto stored = box.read();
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, storedList());
}

void tst_OrderExport::missingDataFolderFails()
{
    const QString missing = m_dir->filePath(QStringLiteral("no-such-folder"));
    QString error;
    QCOMPARE(runExport(missing, outputPath(), &error), int(OrderExport::BoxUnreadable));
    QVERIFY(!error.isEmpty());
    // Neither the data folder nor an output file may appear: the failure is found before anything
    // is created.
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(!QFileInfo::exists(outputPath()));
}

// One program in two roles: with the variable set it is the export and its return value is the
// exit code, otherwise it runs the tests. The target "-" stands for standard output.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString exportDir = qEnvironmentVariable(ExportModeVariable);
    if (!exportDir.isEmpty())
        return runExport(exportDir, QStringLiteral("-"));
    tst_OrderExport test;
    // Tells Qt Test where this source file lies, which QFINDTESTDATA needs to find the sample
    // order.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_order_export.moc"
