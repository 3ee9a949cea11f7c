/*
 * Checks that the view notifier takes its starting value from the store and writes a change back
 * to it. Every data row gets its own temporary store, opened in init() and closed in cleanup(), so
 * no row sees what another one saved. The store has to be open before a notifier is built.
 */
#include "helper/storage_helper.h"
#include "notifiers/home_view_notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_HomeViewNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsFromTheStore_data();
    void startsFromTheStore();
    void change_data();
    void change();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_HomeViewNotifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
}

void tst_HomeViewNotifier::cleanup()
{
    // The store is closed before the folder object goes, because destroying that object deletes
    // the files underneath.
    StorageHelper::instance()->close();
    m_dir.reset();
}

void tst_HomeViewNotifier::startsFromTheStore_data()
{
    QTest::addColumn<QString>("stored"); // "" leaves the key absent
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("absent") << "" << true;
    QTest::newRow("horizontal") << "horizontal" << true;
    QTest::newRow("vertical") << "vertical" << false;
    // The match is exact, case included: a capital H already counts as not horizontal.
    QTest::newRow("another text") << "Horizontal" << false;
}

void tst_HomeViewNotifier::startsFromTheStore()
{
    QFETCH(QString, stored);
    QFETCH(bool, horizontal);
    if (!stored.isEmpty())
        StorageHelper::instance()->setHomeView(stored);
    QCOMPARE(HomeViewNotifier().isHorizontal(), horizontal);
}

void tst_HomeViewNotifier::change_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("vertical") << "vertical" << false;
    QTest::newRow("horizontal") << "horizontal" << true;
}

void tst_HomeViewNotifier::change()
{
    QFETCH(QString, view);
    QFETCH(bool, horizontal);
    HomeViewNotifier notifier;
    QSignalSpy changed(&notifier, &HomeViewNotifier::isHorizontalChanged);
    notifier.change(view);
    QCOMPARE(notifier.isHorizontal(), horizontal);
    QCOMPARE(StorageHelper::instance()->getHomeView(), view);
    // The store starts empty, so the notifier is already horizontal in the second row. One signal
    // is still expected there: change() reports even when the value stays the same.
    QCOMPARE(changed.size(), 1);
}

QTEST_GUILESS_MAIN(tst_HomeViewNotifier)
#include "tst_home_view_notifier.moc"
