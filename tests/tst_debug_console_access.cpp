/*
 * Checks the lock in front of the debug console: when its entry shows, which attempts open it,
 * what closes it again and what the log keeps of an attempt. Each test makes its own
 * DebugConsoleAccess, so no lock state carries over. The log is one shared instance, which init()
 * empties before each test and each data row.
 */
#include "debug/debug_console_access.h"
#include "debug/debug_log.h"

#include <QSignalSpy>
#include <QtTest>

class tst_DebugConsoleAccess : public QObject
{
    Q_OBJECT

private slots:
    void init() { DebugLog::instance()->clear(); }
    void attachShowsOrHidesTheEntry();
    void noPasswordNeverOpens_data();
    void noPasswordNeverOpens();
    void password_data();
    void password();
    void lockAndNewPasswordCloseIt();
    void passwordNeverLogged();
};

void tst_DebugConsoleAccess::attachShowsOrHidesTheEntry()
{
    DebugConsoleAccess access;
    QSignalSpy changed(&access, &DebugConsoleAccess::entryVisibleChanged);
    QVERIFY(!access.isAttached());
    access.attach(false);
    QVERIFY(access.isAttached());
    QVERIFY(!access.entryVisible());
    // The entry was hidden already, so attaching with false changes nothing and must not notify.
    QCOMPARE(changed.size(), 0);
    access.attach(true);
    QVERIFY(access.entryVisible());
    access.attach(true);
    // The second attach(true) repeats the current state, so the count stays at 1.
    QCOMPARE(changed.size(), 1);
}

void tst_DebugConsoleAccess::noPasswordNeverOpens_data()
{
    QTest::addColumn<QString>("attempt");
    QTest::newRow("empty") << "";
    QTest::newRow("anything") << "letmein";
}

// The empty row matters most: an empty attempt must not pass as equal to a password that was never
// set.
void tst_DebugConsoleAccess::noPasswordNeverOpens()
{
    QFETCH(QString, attempt);
    DebugConsoleAccess access;
    QVERIFY(!access.passwordConfigured());
    QVERIFY(!access.unlock(attempt));
    QVERIFY(!access.unlocked());
    QVERIFY(DebugConsoleAccess::configurationHint().contains(QStringLiteral("KDS_DEBUG_PASSWORD")));
    QVERIFY(DebugConsoleAccess::configurationHint().contains(QStringLiteral("debugPassword")));
}

void tst_DebugConsoleAccess::password_data()
{
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right") << "s3cret-Kitchen" << true;
    // Differs from the right one only in the case of the K.
    QTest::newRow("wrong") << "s3cret-kitchen" << false;
    QTest::newRow("prefix") << "s3cret" << false;
    // The trailing blank has to count; trimming the attempt would open the console.
    QTest::newRow("longer") << "s3cret-Kitchen " << false;
    QTest::newRow("empty") << "" << false;
}

void tst_DebugConsoleAccess::password()
{
    QFETCH(QString, attempt);
    QFETCH(bool, opens);
    DebugConsoleAccess access;
    access.setPassword(QStringLiteral("s3cret-Kitchen"));
    QVERIFY(access.passwordConfigured());
    QSignalSpy unlocked(&access, &DebugConsoleAccess::unlockedChanged);
    QCOMPARE(access.unlock(attempt), opens);
    QCOMPARE(access.unlocked(), opens);
    // A refused attempt leaves the console locked as it was, so there is no change to signal.
    QCOMPARE(unlocked.size(), opens ? 1 : 0);
}

void tst_DebugConsoleAccess::lockAndNewPasswordCloseIt()
{
    DebugConsoleAccess access;
    access.setPassword(QStringLiteral("one"));
    QVERIFY(access.unlock(QStringLiteral("one")));
    access.lock();
    QVERIFY(!access.unlocked());
    QVERIFY(access.unlock(QStringLiteral("one")));
    // Set while the console is open: the new password must lock it at once and make the old one
    // useless.
    access.setPassword(QStringLiteral("two"));
    QVERIFY(!access.unlocked());
    QVERIFY(!access.unlock(QStringLiteral("one")));
    access.setPassword(QString());
    QVERIFY(!access.passwordConfigured());
}

void tst_DebugConsoleAccess::passwordNeverLogged()
{
    DebugConsoleAccess access;
    access.setPassword(QStringLiteral("s3cret-Kitchen"));
    access.unlock(QStringLiteral("guess-Pepper"));
    access.unlock(QStringLiteral("s3cret-Kitchen"));
    const auto lines = DebugLog::instance()->lines();
    // Without a line in the log the loop below would check nothing and pass.
    QVERIFY(!lines.isEmpty()); // refusals are logged
    for (const DebugLog::Line &line : lines) {
        QVERIFY(!line.text.contains(QStringLiteral("s3cret")));
        QVERIFY(!line.text.contains(QStringLiteral("Pepper")));
    }
}

QTEST_GUILESS_MAIN(tst_DebugConsoleAccess)
#include "tst_debug_console_access.moc"
