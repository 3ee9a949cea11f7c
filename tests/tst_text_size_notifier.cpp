/*
 * Checks that a text size notifier takes its first value from the storage singleton and that a
 * change reaches its listeners but not the store. The store is opened on a new temporary directory
 * before a test and closed after it, so a size written by one data row is gone for the next.
 */
#include "helper/storage_helper.h"
#include "notifiers/text_size_notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_TextSizeNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsFromTheStore_data();
    void startsFromTheStore();
    void changeNotifiesWithoutStoring();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TextSizeNotifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
}

void tst_TextSizeNotifier::cleanup()
{
    StorageHelper::instance()->close();
    m_dir.reset();
}

void tst_TextSizeNotifier::startsFromTheStore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("textSize");
    QTest::newRow("fresh store") << "" << "0";
    QTest::newRow("stored") << "-2" << "-2";
}

void tst_TextSizeNotifier::startsFromTheStore()
{
    QFETCH(QString, stored);
    QFETCH(QString, textSize);
    // The empty column writes nothing, so that row proves the default of 0 on a fresh store.
    if (!stored.isEmpty())
        StorageHelper::instance()->setTextSize(stored);
    QCOMPARE(TextSizeNotifier().textSize(), textSize);
}

void tst_TextSizeNotifier::changeNotifiesWithoutStoring()
{
    TextSizeNotifier notifier;
    QSignalSpy changed(&notifier, &TextSizeNotifier::textSizeChanged);
    notifier.change(QStringLiteral("4"));
    QCOMPARE(notifier.textSize(), QStringLiteral("4"));
    QCOMPARE(changed.size(), 1);
    // This test never writes the store, which still answers 0 while the notifier already holds 4.
    QCOMPARE(StorageHelper::instance()->getTextSize(), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(tst_TextSizeNotifier)
#include "tst_text_size_notifier.moc"
