/*
 * Checks that a data folder has one InstanceLock holder at a time, inside one process and between
 * two. The executable plays both parts: startHolder() runs it again with KDS_LOCK_CHILD set to a
 * folder, and main() then takes that lock instead of running tests. The child prints "locked" once
 * it holds the folder, and only after that word does the parent compete for it or kill the child.
 */
#include "platform/instance_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

// The test re-runs itself as a second process that takes the lock and waits.
static int holdLockAsChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    InstanceLock lock;
    // A child that fails writes to stderr and leaves, so the parent never reads "locked" and
    // startHolder() returns false.
    if (!lock.tryLock(qEnvironmentVariable("KDS_LOCK_CHILD"))) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.errorString()));
        return 3;
    }
    std::printf("locked\n");
    // Output to a pipe is buffered: without the flush the word would stay in this process during
    // the sleep.
    std::fflush(stdout);
    QThread::sleep(60); // killed by the test long before
    return 0;
}

class tst_InstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void oneHolderPerFolder();
    void differentFoldersAreIndependent();
    void releasedLockCanBeTaken();
    void oldLockOfARunningHolderStillHolds();
    void otherProcess();
    void deadHolderIsTakenOver();

private:
    bool startHolder(QProcess &process, const QString &dir);
};

void tst_InstanceLock::oneHolderPerFolder()
{
    QTemporaryDir dir;
    InstanceLock first;
    QVERIFY(first.tryLock(dir.path()));
    QVERIFY(first.isLocked());
    QVERIFY(QFile::exists(dir.path() + QStringLiteral("/kds.lock")));

    InstanceLock second;
    QVERIFY(!second.tryLock(dir.path()));
    QVERIFY(!second.isLocked());
    QVERIFY2(second.errorString().contains(QStringLiteral("already running")),
             qPrintable(second.errorString()));
    QVERIFY(second.errorString().contains(dir.path()));
    // Both locks live in this process, so the holder named is the process itself.
    QVERIFY(second.errorString().contains(QString::number(QCoreApplication::applicationPid())));
}

void tst_InstanceLock::differentFoldersAreIndependent()
{
    QTemporaryDir a;
    QTemporaryDir b;
    InstanceLock first;
    InstanceLock second;
    QVERIFY(first.tryLock(a.path()));
    QVERIFY(second.tryLock(b.path()));
}

void tst_InstanceLock::releasedLockCanBeTaken()
{
    QTemporaryDir dir;
    {
        // The end of this block destroys the first lock, which has to release the folder.
        InstanceLock first;
        QVERIFY(first.tryLock(dir.path()));
    }
    InstanceLock second;
    QVERIFY(second.tryLock(dir.path()));
    second.unlock();
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/kds.lock")));
}

void tst_InstanceLock::oldLockOfARunningHolderStillHolds()
{
    QTemporaryDir dir;
    InstanceLock first;
    QVERIFY(first.tryLock(dir.path()));
    // A program that has run for an hour must not be taken for a stale one.
    QFile file(first.lockFilePath());
    // A file's time can be set only while it is open.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime));
    file.close();
    InstanceLock second;
    QVERIFY(!second.tryLock(dir.path()));
}

bool tst_InstanceLock::startHolder(QProcess &process, const QString &dir)
{
    // The child keeps the whole environment, such as library paths, and gains one variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KDS_LOCK_CHILD"), dir);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    if (!process.waitForStarted(5000))
        return false;
    // Waits with the event loop running, so the child's output keeps coming in.
    return QTest::qWaitFor([&] { return process.readAllStandardOutput().contains("locked"); }, 5000);
}

void tst_InstanceLock::otherProcess()
{
    QTemporaryDir dir;
    QProcess holder;
    QVERIFY(startHolder(holder, dir.path()));
    InstanceLock lock;
    QVERIFY(!lock.tryLock(dir.path()));
    QVERIFY2(lock.errorString().contains(QString::number(holder.processId())),
             qPrintable(lock.errorString()));
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
}

void tst_InstanceLock::deadHolderIsTakenOver()
{
    QTemporaryDir dir;
    QProcess holder;
    QVERIFY(startHolder(holder, dir.path()));
    holder.kill(); // leaves its lock file behind
    // The lock counts as left behind only once its process has really ended.
    QVERIFY(holder.waitForFinished(5000));
    QVERIFY(QFile::exists(dir.path() + QStringLiteral("/kds.lock")));
    InstanceLock lock;
    QVERIFY2(lock.tryLock(dir.path()), qPrintable(lock.errorString()));
}

int main(int argc, char *argv[])
{
    // Decided before any test object exists, or the child would run the tests and start children
    // of its own.
    if (qEnvironmentVariableIsSet("KDS_LOCK_CHILD"))
        return holdLockAsChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_InstanceLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instance_lock.moc"
