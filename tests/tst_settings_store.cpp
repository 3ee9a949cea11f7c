/*
 * Exercises a settings store against real files in a temporary folder and checks what it holds in
 * memory, what reaches the disk and when. The usual path is to open a store on a path, change
 * values, then let the event loop, a flush, a close or the destructor write them, and finally read
 * the JSON directly or through a second store. Other tests first put a damaged file, a folder or a
 * hanging write function in the way to see what survives. Timing matters: deferred writes progress
 * while events are processed, so checks made before that see the state ahead of the write.
 */
#include "storage/settings_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

using Space = SettingsStore::Space;

// Qt Test calls the private slots by name through the meta-object. A slot ending in _data is not a
// test itself; it fills the table whose rows feed the slot of the same name, which then runs once
// per row.
class tst_SettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void missingFileStartsEmpty();
    void valueKinds_data();
    void valueKinds();
    void writeIsReadableAtOnceAndWrittenLater();
    void removeIsPersisted();
    void equalValueDoesNotWrite();
    void typedReadsFallBackOnOtherKinds_data();
    void typedReadsFallBackOnOtherKinds();
    void keySpacesAreSeparate();
    void burstOfWritesIsCoalesced();
    void writesSpreadOverTimeAreCoalesced();
    void corruptFileIsKeptAside_data();
    void corruptFileIsKeptAside();
    void secondCorruptFileGetsItsOwnBackup();
    void unreadableFileIsNeverOverwritten();
    void failedWriteKeepsOldFileAndStaysPending();
    void failingWritesAreRetriedUntilOneSucceeds();
    void destructionFlushes();
    void closeFlushesAndForgets();
    void damagedFileGivesBackWhatItHolds_data();
    void damagedFileGivesBackWhatItHolds();
    void aSlowDiskHoldsUpOnlyTheWriter();
    void saveNowAnswersOnceTheWriteEnds_data();
    void saveNowAnswersOnceTheWriteEnds();

private:
    // The "sub" folder is not created by init(), so a plain open and write also shows that the
    // store creates missing parent folders. A test that plants its own file must call mkpath
    // first, because QFile creates no folders.
    QString path() const { return m_dir->filePath(QStringLiteral("sub/settings.json")); }
    QJsonObject fileContents() const;
    QStringList backups() const;

    // Owns the folder that path() points into. Replacing the pointer deletes the previous folder
    // with everything in it, so no test sees files left by another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test runs this before each test function and again before each data row, so rows of one table
// do not share a file either. If the check fails here, the test function itself is skipped.
void tst_SettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Reads the file without going through the store, so a mistake shared by the store's reading and
// writing cannot hide. A missing file or unparsable contents both give an empty object; a lookup
// in it is undefined and the caller's comparison then fails.
QJsonObject tst_SettingsStore::fileContents() const
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Looks in the folder instead of asking the store, so a stray extra copy is counted too.
// QDir::Files leaves folders out, and a folder that does not exist gives an empty list.
QStringList tst_SettingsStore::backups() const
{
    return QDir(QFileInfo(path()).absolutePath())
            .entryList({ QStringLiteral("settings.json.corrupt-*") }, QDir::Files, QDir::Name);
}

void tst_SettingsStore::missingFileStartsEmpty()
{
    SettingsStore store;
    QString error;
    // Neither the file nor its parent folder exists yet, and that must count as a normal first
    // start, not as an error.
    QVERIFY2(store.open(path(), &error), qPrintable(error));
    QVERIFY(store.isOpen());
    QVERIFY(store.keys(Space::Settings).isEmpty());
    // Undefined means the key is absent; a stored JSON null would be a different answer.
    QVERIFY(store.value(Space::Settings, QStringLiteral("kitName")).isUndefined());
    QVERIFY(store.corruptBackupPath().isEmpty());
    // Nothing to write: opening alone never creates or touches the file.
    QVERIFY(store.flush());
    QCOMPARE(store.writeCount(), 0);
    QVERIFY(!QFile::exists(path()));
}

void tst_SettingsStore::valueKinds_data()
{
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("text") << QJsonValue(QStringLiteral("Kitchen 1"));
    QTest::newRow("empty text") << QJsonValue(QString());
    QTest::newRow("non-latin text") << QJsonValue(QStringLiteral("Mətbəx \u2116 5 \U0001F355"));
    QTest::newRow("true") << QJsonValue(true);
    QTest::newRow("false") << QJsonValue(false);
    QTest::newRow("whole number") << QJsonValue(qint64(42));
    QTest::newRow("negative number") << QJsonValue(qint64(-7));
    // 1 << 52 is 4503599627370496, which is below 2^53, so it stays exact even where a JSON number
    // passes through a double.
    QTest::newRow("large whole number") << QJsonValue(qint64(1) << 52);
    QTest::newRow("empty list") << QJsonValue(QJsonArray());
    QTest::newRow("list of objects")
            << QJsonValue(QJsonArray{ QJsonObject{ { QStringLiteral("name"), QStringLiteral("en") },
                                                   { QStringLiteral("title"), QStringLiteral("English") },
                                                   { QStringLiteral("active"), true } },
                                      QJsonObject{ { QStringLiteral("name"), QStringLiteral("az") },
                                                   { QStringLiteral("active"), false } } });
    QTest::newRow("object") << QJsonValue(QJsonObject{ { QStringLiteral("en"), QStringLiteral("Ready") },
                                                       { QStringLiteral("az"), QStringLiteral("Hazır") } });
    // The default QJsonValue inside the list is a JSON null. It must come back as a null element
    // and not be dropped, which would shorten the list.
    QTest::newRow("nested object")
            << QJsonValue(QJsonObject{ { QStringLiteral("a"), QJsonArray{ 1, QStringLiteral("x"), QJsonValue() } } });
}

// The first store lives in its own block so that it is gone before the second one opens the file.
// What the second returns can therefore only come from disk.
void tst_SettingsStore::valueKinds()
{
    QFETCH(QJsonValue, value);
    const QString key = QStringLiteral("someKey");
    {
        SettingsStore store;
        QVERIFY(store.open(path()));
        store.setValue(Space::Settings, key, value);
        QCOMPARE(store.value(Space::Settings, key), value);
        QVERIFY(store.flush());
    }
    SettingsStore reopened;
    QVERIFY(reopened.open(path()));
    const QJsonValue loaded = reopened.value(Space::Settings, key);
    QCOMPARE(loaded.type(), value.type());
    QCOMPARE(loaded, value);
    // QJsonValue has a single number type, so isDouble() is true for the whole-number rows as
    // well. The fallback -1 matches none of them (42, -7 and 2^52), so an integer read that fell
    // back cannot pass.
    if (value.isDouble())
        QCOMPARE(reopened.integer(key, -1), value.toInteger());
}

void tst_SettingsStore::writeIsReadableAtOnceAndWrittenLater()
{
    SettingsStore store;
    QVERIFY(store.open(path()));
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("Grill"));
    QCOMPARE(store.text(QStringLiteral("kitName")), QStringLiteral("Grill"));
    // Deferred: the caller never waits for the disk.
    QVERIFY(store.hasPendingWrite());
    // No event has been processed since setValue, so a delayed write cannot have been counted yet.
    QCOMPARE(store.writeCount(), 0);
    QVERIFY(!QFile::exists(path()));

    // QTRY_COMPARE keeps the event loop running until the value matches or its time limit passes.
    // The next check does not wait, so the pending state must already be cleared when the count
    // becomes visible.
    QTRY_COMPARE(store.writeCount(), 1);
    QVERIFY(!store.hasPendingWrite());
    QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().value(QStringLiteral("kitName")),
             QJsonValue(QStringLiteral("Grill")));
}

void tst_SettingsStore::removeIsPersisted()
{
    {
        SettingsStore store;
        QVERIFY(store.open(path()));
        store.setValue(Space::Settings, QStringLiteral("a"), QStringLiteral("1"));
        store.setValue(Space::Settings, QStringLiteral("b"), QStringLiteral("2"));
        // Both keys must be on disk before they are removed. Otherwise the reopened store would be
        // empty even if removals were never written.
        QVERIFY(store.flush());
        store.remove(Space::Settings, QStringLiteral("a"));
        QVERIFY(!store.contains(Space::Settings, QStringLiteral("a")));
        // Writing an undefined value removes as well.
        store.setValue(Space::Settings, QStringLiteral("b"), QJsonValue(QJsonValue::Undefined));
        QVERIFY(!store.contains(Space::Settings, QStringLiteral("b")));
    }
    // The removals were not flushed by hand; they reach the file when the first store is destroyed
    // at the end of the block.
    SettingsStore reopened;
    QVERIFY(reopened.open(path()));
    QVERIFY(reopened.keys(Space::Settings).isEmpty());
}

void tst_SettingsStore::equalValueDoesNotWrite()
{
    SettingsStore store;
    QVERIFY(store.open(path()));
    const QJsonObject record{ { QStringLiteral("en"), QStringLiteral("Close") } };
    store.setValue(Space::Translations, QStringLiteral("kds_close"), record);
    QVERIFY(store.flush());
    QCOMPARE(store.writeCount(), 1);

    // The flush above left nothing pending, so a pending write here could only come from setting
    // an equal value. The record is an object, which means that contents are compared and not just
    // simple values.
    store.setValue(Space::Translations, QStringLiteral("kds_close"), record);
    QVERIFY(!store.hasPendingWrite());
    // Removing a key that was never there changes nothing and must not cause a write.
    store.remove(Space::Settings, QStringLiteral("never-set"));
    QVERIFY(!store.hasPendingWrite());

    store.setValue(Space::Translations, QStringLiteral("kds_close"),
                   QJsonObject{ { QStringLiteral("en"), QStringLiteral("Shut") } });
    QVERIFY(store.hasPendingWrite());
}

void tst_SettingsStore::typedReadsFallBackOnOtherKinds_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("expectedBool");
    QTest::addColumn<qint64>("expectedInteger");

    // Defaults used below: text "default", boolean true, integer 99.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("default") << true << qint64(99);
    // Text made of digits is not converted: "3" read as an integer gives the default 99, just as
    // the number 3 read as text gives "default".
    QTest::newRow("text") << QJsonValue(QStringLiteral("3")) << QStringLiteral("3") << true << qint64(99);
    QTest::newRow("false") << QJsonValue(false) << QStringLiteral("default") << false << qint64(99);
    QTest::newRow("whole number") << QJsonValue(3) << QStringLiteral("default") << true << qint64(3);
    // A number counts as an integer only when it is whole; 2.5 gives the default and is not
    // rounded to 2 or 3.
    QTest::newRow("fraction") << QJsonValue(2.5) << QStringLiteral("default") << true << qint64(99);
    // 1e300 has no fractional part but lies far beyond qint64, whose limit is about 9.2e18, so the
    // read must fall back and not attempt a conversion.
    QTest::newRow("huge number") << QJsonValue(1e300) << QStringLiteral("default") << true << qint64(99);
    QTest::newRow("null") << QJsonValue() << QStringLiteral("default") << true << qint64(99);
    QTest::newRow("list") << QJsonValue(QJsonArray{ 1 }) << QStringLiteral("default") << true << qint64(99);
}

// Each row is read through all three typed getters, and at most one of them may return the stored
// value. The defaults differ from the stored values, which makes a fallback visible: true as the
// boolean default, for example, separates "false was stored" from "nothing usable was stored".
void tst_SettingsStore::typedReadsFallBackOnOtherKinds()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QString, expectedText);
    QFETCH(bool, expectedBool);
    QFETCH(qint64, expectedInteger);

    SettingsStore store;
    QVERIFY(store.open(path()));
    store.setValue(Space::Settings, QStringLiteral("k"), stored);
    QCOMPARE(store.text(QStringLiteral("k"), QStringLiteral("default")), expectedText);
    QCOMPARE(store.boolean(QStringLiteral("k"), true), expectedBool);
    QCOMPARE(store.integer(QStringLiteral("k"), 99), expectedInteger);
}

void tst_SettingsStore::keySpacesAreSeparate()
{
    const QString key = QStringLiteral("kitName");
    {
        SettingsStore store;
        QVERIFY(store.open(path()));
        store.setValue(Space::Settings, key, QStringLiteral("Main kitchen"));
        store.setValue(Space::StationColors, key, QStringLiteral("color3"));
        store.setValue(Space::Translations, key,
                       QJsonObject{ { QStringLiteral("en"), QStringLiteral("Kit name") } });
        QCOMPARE(store.value(Space::Settings, key), QJsonValue(QStringLiteral("Main kitchen")));
        QCOMPARE(store.value(Space::StationColors, key), QJsonValue(QStringLiteral("color3")));

        // Removing the key from one space must leave its namesakes alone. It is then set again
        // with another colour, so the reopened store has to show three different values under the
        // same key.
        store.remove(Space::StationColors, key);
        QVERIFY(!store.contains(Space::StationColors, key));
        QVERIFY(store.contains(Space::Settings, key));
        QVERIFY(store.contains(Space::Translations, key));
        store.setValue(Space::StationColors, key, QStringLiteral("color4"));
    }
    SettingsStore reopened;
    QVERIFY(reopened.open(path()));
    QCOMPARE(reopened.text(key), QStringLiteral("Main kitchen"));
    QCOMPARE(reopened.value(Space::StationColors, key), QJsonValue(QStringLiteral("color4")));
    QCOMPARE(reopened.value(Space::Translations, key).toObject().value(QStringLiteral("en")),
             QJsonValue(QStringLiteral("Kit name")));
}

void tst_SettingsStore::burstOfWritesIsCoalesced()
{
    SettingsStore store;
    QVERIFY(store.open(path()));
    for (int i = 0; i < 1000; ++i)
        store.setValue(Space::Settings, QStringLiteral("key%1").arg(i), i);
    // The loop never returns to the event loop, so a thousand changes can still be waiting here.
    // They then have to end in exactly one write that holds all 1000 keys.
    QCOMPARE(store.writeCount(), 0);
    QTRY_VERIFY(!store.hasPendingWrite());
    QCOMPARE(store.writeCount(), 1);
    QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().size(), 1000);
}

void tst_SettingsStore::writesSpreadOverTimeAreCoalesced()
{
    SettingsStore store;
    QVERIFY(store.open(path()));
    store.setWriteDelay(20);
    QElapsedTimer elapsed;
    elapsed.start();
    // The event loop runs between writes, so the timer may fire during the burst.
    for (int i = 0; i < 1000; ++i) {
        store.setValue(Space::Settings, QStringLiteral("counter"), i);
        store.setValue(Space::StationColors, QStringLiteral("station%1").arg(i),
                       QStringLiteral("color%1").arg(i));
        // Unlike the uninterrupted burst, this lets timers and write results through after every
        // pair of changes, so several writes may happen and the exact count depends on the
        // machine.
        QCoreApplication::processEvents();
    }
    // The limit below uses integer division: with 65 ms elapsed, 65 / 20 + 1 allows 4 writes, far
    // fewer than the 2000 changes made.
    const qint64 msecs = elapsed.elapsed();
    // At most one file write per elapsed write delay, plus the one started at the end.
    QVERIFY2(store.writeCount() <= msecs / 20 + 1,
             qPrintable(QStringLiteral("%1 writes in %2 ms").arg(store.writeCount()).arg(msecs)));
    // Writes whatever the last delay still held back. Only after this must the file contain the
    // final state.
    QVERIFY(store.flush());
    const int writes = store.writeCount();
    QVERIFY(writes >= 1);

    SettingsStore reopened;
    QVERIFY(reopened.open(path()));
    // The counter was overwritten 1000 times, so the last value, 999, must win. The station keys
    // were all different, so none may be lost among the merged writes.
    QCOMPARE(reopened.integer(QStringLiteral("counter"), -1), 999);
    QCOMPARE(reopened.keys(Space::StationColors).size(), 1000);
    QCOMPARE(reopened.value(Space::StationColors, QStringLiteral("station517")),
             QJsonValue(QStringLiteral("color517")));
}

void tst_SettingsStore::corruptFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("contents");

    // The length is given because the first byte is zero; without it the array would end up empty.
    // The literal has 18 bytes, and 19 takes in its terminating zero as well.
    QTest::newRow("garbage") << QByteArray("\x00\xff not json at all", 19);
    // The text stops inside the only value, so there is no complete entry to give back and the
    // store must come up empty, not with "Gri".
    QTest::newRow("truncated") << QByteArray(R"({"version":1,"settings":{"kitName":"Gri)");
    // An empty file is treated as damaged and gets a backup, whereas a missing file is an ordinary
    // first start without one.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("top level list") << QByteArray(R"([1,2,3])");
    // This and the following row are valid JSON of the wrong shape, so parsing alone does not
    // reveal the damage; the type of each space has to be checked too.
    QTest::newRow("settings not an object") << QByteArray(R"({"settings":["kitName"]})");
    QTest::newRow("translations not an object") << QByteArray(R"({"settings":{},"translations":7})");
}

void tst_SettingsStore::corruptFileIsKeptAside()
{
    QFETCH(QByteArray, contents);
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    {
        // The block closes the file, so its contents are fully written before the store opens it.
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    SettingsStore store;
    QString error;
    // Unusable contents do not make open() fail. The store starts empty and the old bytes live on
    // under another name.
    QVERIFY2(store.open(path(), &error), qPrintable(error));
    QVERIFY(store.keys(Space::Settings).isEmpty());
    QVERIFY(store.keys(Space::StationColors).isEmpty());
    QVERIFY(store.keys(Space::Translations).isEmpty());

    const QStringList found = backups();
    QCOMPARE(found.size(), 1);
    QCOMPARE(QFileInfo(store.corruptBackupPath()).fileName(), found.constFirst());

    // A new write starts a fresh file and leaves the kept copy byte for byte.
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("New"));
    QVERIFY(store.flush());
    QFile backup(store.corruptBackupPath());
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), contents);
    QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().value(QStringLiteral("kitName")),
             QJsonValue(QStringLiteral("New")));
}

void tst_SettingsStore::secondCorruptFileGetsItsOwnBackup()
{
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    // Each round plants a broken file at the same path and opens it with a new store. The rounds
    // follow one another immediately, so the backup names must differ even when made at almost the
    // same moment.
    for (int round = 0; round < 2; ++round) {
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("broken ") + QByteArray::number(round));
        }
        SettingsStore store;
        QVERIFY(store.open(path()));
    }
    const QStringList found = backups();
    QCOMPARE(found.size(), 2);
    QStringList contents;
    for (const QString &name : found) {
        QFile file(QFileInfo(path()).absolutePath() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents << QString::fromLatin1(file.readAll());
    }
    // The backups are listed by name, which need not follow the order of the rounds, so the
    // contents are sorted before comparing.
    contents.sort();
    QCOMPARE(contents, (QStringList{ QStringLiteral("broken 0"), QStringLiteral("broken 1") }));
}

void tst_SettingsStore::unreadableFileIsNeverOverwritten()
{
    // A folder where the file should be cannot be read; the store must refuse it.
    QVERIFY(QDir().mkpath(path()));
    SettingsStore store;
    QString error;
    QVERIFY(!store.open(path(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!store.isOpen());

    // Still usable in memory, but nothing reaches the disk.
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("X"));
    QCOMPARE(store.text(QStringLiteral("kitName")), QStringLiteral("X"));
    QVERIFY(!store.flush());
    QCOMPARE(store.writeCount(), 0);
    // backups() lists files only and would not notice a renamed folder. This check is the one that
    // shows the folder is still in place.
    QVERIFY(QFileInfo(path()).isDir());
    QVERIFY(backups().isEmpty());
}

void tst_SettingsStore::failedWriteKeepsOldFileAndStaysPending()
{
    SettingsStore store;
    QVERIFY(store.open(path()));
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("Old"));
    QVERIFY(store.flush());

    // Make the next replacement impossible: the file's name now belongs to a folder.
    QVERIFY(QFile::rename(path(), path() + QStringLiteral(".saved")));
    QVERIFY(QDir().mkpath(path()));

    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("New"));
    QString error;
    QVERIFY(!store.flush(&error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(failed.count(), 1);
    // The count covers successful writes only, so it stays at 1 after the failed attempt, while
    // the new value remains readable and pending.
    QCOMPARE(store.writeCount(), 1);
    QVERIFY(store.hasPendingWrite());
    QCOMPARE(store.text(QStringLiteral("kitName")), QStringLiteral("New"));

    // Once the obstacle is gone, the pending value is written.
    QVERIFY(QDir(path()).removeRecursively());
    // No value is set again before this flush; it succeeds only if the failed change was kept for
    // writing.
    QVERIFY(store.flush());
    QCOMPARE(store.writeCount(), 2);
    QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().value(QStringLiteral("kitName")),
             QJsonValue(QStringLiteral("New")));
}

void tst_SettingsStore::failingWritesAreRetriedUntilOneSucceeds()
{
    SettingsStore store;
    // The two numbers are the pause before the first retry and the longest pause, in milliseconds.
    // Small values let several retries fit into the waiting time of the checks below.
    store.setRetryDelays(20, 80);
    QVERIFY(store.open(path()));
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("Old"));
    QVERIFY(store.flush());

    // The folder turns into a file: no write can succeed (even as root).
    const QString folder = QFileInfo(path()).absolutePath();
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QSignalSpy failing(&store, &SettingsStore::writeFailingChanged);
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("New"));
    QTRY_VERIFY(store.isWriteFailing());
    // The signal marks a change of state, not an attempt: it is emitted once when writing starts
    // to fail, while writeFailed counts further failures.
    QCOMPARE(failing.count(), 1);
    // Nobody writes again: the store retries by itself, pausing longer each time.
    QTRY_VERIFY(failed.count() >= 4);
    // After at least four failures the pause must have grown from 20 to its limit of 80 and
    // stopped there.
    QCOMPARE(store.retryDelay(), 80);
    QVERIFY(store.hasPendingWrite());

    // The blocking file has to go first, since the folder needs the same name. No value is set
    // afterwards, so the next retry alone must bring the store back.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    QTRY_VERIFY(!store.isWriteFailing());
    // One signal for the start of the failure and one for its end. The pause is also back at 20,
    // so a later failure starts again with the short delay.
    QCOMPARE(failing.count(), 2);
    QVERIFY(!store.hasPendingWrite());
    QCOMPARE(store.retryDelay(), 20);
    QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().value(QStringLiteral("kitName")),
             QJsonValue(QStringLiteral("New")));
}

void tst_SettingsStore::destructionFlushes()
{
    {
        SettingsStore store;
        QVERIFY(store.open(path()));
        store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("Bar"));
        // The event loop does not run inside this block, so the deferred write cannot have
        // happened and the value can reach the disk only through the destructor.
        QCOMPARE(store.writeCount(), 0);
    }
    QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().value(QStringLiteral("kitName")),
             QJsonValue(QStringLiteral("Bar")));
}

void tst_SettingsStore::closeFlushesAndForgets()
{
    SettingsStore store;
    QVERIFY(store.open(path()));
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("Bar"));
    store.close();
    QVERIFY(!store.isOpen());
    // close() drops the values from memory, so after the same object is opened again, "Bar" must
    // have been read from the file.
    QVERIFY(!store.contains(Space::Settings, QStringLiteral("kitName")));
    QVERIFY(!store.hasPendingWrite());

    QVERIFY(store.open(path()));
    QCOMPARE(store.text(QStringLiteral("kitName")), QStringLiteral("Bar"));
}

namespace {

// What a kitchen's file holds, written by the store itself.
QByteArray healthyFile(const QString &path)
{
    // QJsonObject keeps its keys sorted, so the order of the calls below does not set the order in
    // the file: colorIndex comes first in the settings, then kitName, languages, orderReceiveType
    // and positionType. The damage rows depend on that order.
    SettingsStore store;
    if (!store.open(path))
        return {};
    store.setValue(Space::Settings, QStringLiteral("kitName"), QStringLiteral("Pass 3"));
    store.setValue(Space::Settings, QStringLiteral("positionType"), QStringLiteral("left"));
    store.setValue(Space::Settings, QStringLiteral("orderReceiveType"), QStringLiteral("automatic"));
    // Three digits are chosen so that a cut after the second leaves 12, still a valid number but
    // the wrong one.
    store.setValue(Space::Settings, QStringLiteral("colorIndex"), 125);
    store.setValue(Space::Settings, QStringLiteral("languages"),
                   QJsonArray{ QJsonObject{ { QStringLiteral("name"), QStringLiteral("en") },
                                            { QStringLiteral("active"), true } },
                               QJsonObject{ { QStringLiteral("name"), QStringLiteral("az") },
                                            { QStringLiteral("active"), true } } });
    store.setValue(Space::StationColors, QStringLiteral("Bar"), QStringLiteral("color2"));
    store.setValue(Space::StationColors, QStringLiteral("Grill"), QStringLiteral("color1"));
    store.setValue(Space::Translations, QStringLiteral("kds_save"),
                   QJsonObject{ { QStringLiteral("en"), QStringLiteral("Save") } });
    // Closing writes the file; only then can the bytes be read back below. An empty result means
    // that opening failed, which the caller checks.
    store.close();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps everything up to and including the first occurrence of the marker. The marker must match
// the file's text exactly, spaces and line breaks included: when it is absent, indexOf gives -1
// and the cut falls at marker.size() - 1 bytes instead.
QByteArray cutAfter(const QByteArray &data, const QByteArray &marker)
{
    return data.left(data.indexOf(marker) + marker.size());
}

using Damage = std::function<QByteArray(const QByteArray &)>;

} // namespace

// Lets a std::function travel through a test data column and QFETCH. The macro has to stand at
// global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Damage)

void tst_SettingsStore::damagedFileGivesBackWhatItHolds_data()
{
    QTest::addColumn<Damage>("damage");
    // "space/key" of every entry expected back, with the value it was written with.
    QTest::addColumn<QStringList>("kept");

    const QStringList settings{ QStringLiteral("settings/colorIndex"), QStringLiteral("settings/kitName"),
                                QStringLiteral("settings/languages"),
                                QStringLiteral("settings/orderReceiveType"),
                                QStringLiteral("settings/positionType") };
    const QStringList stations{ QStringLiteral("stationColors/Bar"),
                                QStringLiteral("stationColors/Grill") };

    // The cut leaves kds_save with an opened but unfinished object, so that entry is lost, while
    // the two spaces before it are complete.
    QTest::newRow("cut inside the translations")
            << Damage([](const QByteArray &d) { return cutAfter(d, "\"kds_save\": {"); })
            << settings + stations;
    // The first "az" is in the second element of the languages list. The "en" element before it is
    // whole, yet the list is dropped entirely, because a shortened list would pass for a real
    // value.
    QTest::newRow("cut inside a list value")
            << Damage([](const QByteArray &d) { return cutAfter(d, "\"az\""); })
            << QStringList{ QStringLiteral("settings/colorIndex"), QStringLiteral("settings/kitName") };
    // The text ends right after the digits, so nothing shows that the number is complete. It must
    // be given up, and as the first entry in the file it leaves nothing to keep.
    QTest::newRow("cut inside a number: 12 was 125")
            << Damage([](const QByteArray &d) { return cutAfter(d, "\"colorIndex\": 12"); })
            << QStringList();
    // Here the comma after the value is present, which proves the kit name complete, so it is kept
    // along with the entry before it.
    QTest::newRow("cut after the kit name's line")
            << Damage([](const QByteArray &d) { return cutAfter(d, "\"Pass 3\",\n"); })
            << QStringList{ QStringLiteral("settings/colorIndex"), QStringLiteral("settings/kitName") };
    QTest::newRow("a damaged byte in one line")
            << Damage([](QByteArray d) {
                   // Index 2 of "Pass 3" is its first "s". The byte 0xff never occurs in valid
                   // UTF-8, so only this value is unusable; the entries after it must still be
                   // found. The lambda takes its array by value, so the healthy bytes stay
                   // unchanged.
                   d[d.indexOf("Pass 3") + 2] = char(0xff);
                   return d;
               })
            << QStringList{ QStringLiteral("settings/colorIndex"), QStringLiteral("settings/languages"),
                            QStringLiteral("settings/orderReceiveType"),
                            QStringLiteral("settings/positionType"),
                            QStringLiteral("translations/kds_save") }
                    + stations;
    QTest::newRow("zeros over the tail")
            << Damage([](QByteArray d) {
                   // "Grill" first appears as a key in the station colours, after Bar. The file
                   // keeps its length but is zero from there on, which also wipes out the
                   // translations.
                   const qsizetype from = d.indexOf("\"Grill\"");
                   return d.left(from) + QByteArray(d.size() - from, '\0');
               })
            << settings + QStringList{ QStringLiteral("stationColors/Bar") };
    QTest::newRow("all zeros") << Damage([](const QByteArray &d) { return QByteArray(d.size(), '\0'); })
                               << QStringList();
}

void tst_SettingsStore::damagedFileGivesBackWhatItHolds()
{
    QFETCH(Damage, damage);
    QFETCH(QStringList, kept);
    const QByteArray healthy = healthyFile(path());
    QVERIFY(!healthy.isEmpty());
    // Parsed before the damage is done, this is the reference for every value the store gives
    // back.
    const QJsonObject written = QJsonDocument::fromJson(healthy).object();
    const QByteArray damaged = damage(healthy);
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }

    SettingsStore store;
    QVERIFY(store.open(path()));
    QVERIFY(store.wasDamaged());
    const std::pair<Space, QString> spaces[] = { { Space::Settings, QStringLiteral("settings") },
                                                 { Space::StationColors, QStringLiteral("stationColors") },
                                                 { Space::Translations, QStringLiteral("translations") } };
    QStringList found;
    for (const auto &[space, name] : spaces) {
        const QStringList keys = store.keys(space);
        for (const QString &key : keys) {
            found << name + QLatin1Char('/') + key;
            // Read back as written, never a part of it.
            QCOMPARE(store.value(space, key), written.value(name).toObject().value(key));
        }
    }
    // The expected lists are put together from parts in no particular order, so both sides are
    // sorted before comparing.
    found.sort();
    kept.sort();
    QCOMPARE(found, kept);
    // Counts entries across all three spaces: with the cut inside the translations, 5 settings and
    // 2 stations make 7.
    QCOMPARE(store.recoveredCount(), kept.size());

    // What was read back is on disk again; the damaged file stays as it was.
    QVERIFY(store.flush());
    // Only the settings are counted here, picked out by their prefix. In rows where none are kept
    // both sides are 0, whether or not a file was written.
    QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().size(),
             kept.filter(QStringLiteral("settings/")).size());
    QFile backup(store.corruptBackupPath());
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), damaged);
}

void tst_SettingsStore::aSlowDiskHoldsUpOnlyTheWriter()
{
    SettingsStore store;
    QVERIFY(store.open(path()));
    store.setWriteDelay(0);
    // A disk that hangs until it is let go (at most 10 s, so a store that waits for it on
    // this thread makes the checks below fail instead of hanging the test).
    QSemaphore started;
    QSemaphore release;
    // Stands in for the real write. It reports that it has begun, waits for a permit, then writes
    // the file as usual; the result of the wait is ignored, so the write also goes ahead after the
    // time limit. It must run on another thread than the test, which would otherwise be stuck in
    // it.
    store.setWriteFunction([&](const QString &file, const QByteArray &data, QString *error) {
        started.release();
        release.tryAcquire(1, 10000);
        return SettingsStore::writeFile(file, data, error);
    });

    store.setValue(Space::StationColors, QStringLiteral("Grill"), QStringLiteral("color1"));
    // Bar may be set only once the first write has begun, because the data for that write is then
    // already fixed and Bar has to go into a second one.
    QTRY_VERIFY(started.available() > 0);
    QVERIFY(store.isWriting());
    // This thread goes on: its timers fire and the values answer while the disk hangs.
    bool ticked = false;
    QTimer::singleShot(10, this, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 2000);
    store.setValue(Space::StationColors, QStringLiteral("Bar"), QStringLiteral("color2"));
    QCOMPARE(store.value(Space::StationColors, QStringLiteral("Bar")), QJsonValue(QStringLiteral("color2")));
    // The first write is still held, so nothing is counted, and Bar waits in memory.
    QCOMPARE(store.writeCount(), 0);
    QVERIFY(store.hasPendingWrite());

    // Let go: the change made meanwhile follows in the next write.
    release.release(10);
    QTRY_COMPARE(store.writeCount(), 2);
    QVERIFY(!store.hasPendingWrite());
    QCOMPARE(fileContents().value(QStringLiteral("stationColors")).toObject().keys(),
             (QStringList{ QStringLiteral("Bar"), QStringLiteral("Grill") }));
}

void tst_SettingsStore::saveNowAnswersOnceTheWriteEnds_data()
{
    QTest::addColumn<bool>("diskWorks");
    QTest::newRow("written") << true;
    QTest::newRow("not written") << false;
}

void tst_SettingsStore::saveNowAnswersOnceTheWriteEnds()
{
    QFETCH(bool, diskWorks);
    SettingsStore store;
    QVERIFY(store.open(path()));
    store.setValue(Space::Settings, QStringLiteral("cacheRestart"), QStringLiteral("00:00"));
    QVERIFY(store.flush());
    if (!diskWorks) {
        // In the failing case an empty folder takes over the file's name, so the new contents
        // cannot replace it.
        QVERIFY(QFile::remove(path()));
        QVERIFY(QDir().mkdir(path()));
    }
    // A coalescing pause longer than the test: only a write started at once can answer.
    store.setWriteDelay(600000);
    store.setValue(Space::Settings, QStringLiteral("cacheRestart"), QStringLiteral("05:30"));
    // Empty until the callback runs, which keeps "no answer yet" apart from an answer of false.
    std::optional<std::pair<bool, QString>> answer;
    // The callback must be called for success and failure alike. A failed QCOMPARE inside the
    // lambda returns from the lambda only, so the answer then stays empty and the wait below fails
    // too.
    store.saveNow([&answer, &store](bool ok, const QString &error) {
        // Answered after the write, not before: nothing is left to write when it worked.
        QCOMPARE(store.isWriting(), false);
        answer = std::make_pair(ok, error);
    });
    // saveNow() starts the write but does not wait for it, so the change is still pending when the
    // call returns.
    QCOMPARE(store.hasPendingWrite(), true);
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->first, diskWorks);
    // The error text is empty exactly when the write succeeded.
    QCOMPARE(answer->second.isEmpty(), diskWorks);
    if (diskWorks) {
        QCOMPARE(fileContents().value(QStringLiteral("settings")).toObject().value(QStringLiteral("cacheRestart")),
                 QJsonValue(QStringLiteral("05:30")));
    } else {
        QVERIFY(answer->second.contains(path()));
        QVERIFY(store.isWriteFailing());
        // rmdir removes only an empty folder, so this also shows that the failed write left
        // nothing inside. With the name free again, the store's final write on destruction is no
        // longer blocked.
        QVERIFY(QDir().rmdir(path()));
    }
}

// Creates a QCoreApplication without any GUI, which supplies the event loop that timers and QTRY
// checks need. The .moc file is included because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_settings_store.moc"
