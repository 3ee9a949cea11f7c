/*
 * Opens a store in a fresh temporary folder for each test and checks where a notifier gets its
 * language: from the store when one is set, otherwise en. A change reaches the notifier and its
 * listeners but leaves the stored language as it was.
 */
#include "helper/storage_helper.h"
#include "notifiers/language_notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_LanguageNotifier : public QObject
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

void tst_LanguageNotifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
}

void tst_LanguageNotifier::cleanup()
{
    // Closed first, because the store lives in the folder that the next line deletes.
    StorageHelper::instance()->close();
    m_dir.reset();
}

void tst_LanguageNotifier::startsFromTheStore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");
    QTest::newRow("fresh store") << "" << "en";
    QTest::newRow("stored") << "az" << "az";
}

void tst_LanguageNotifier::startsFromTheStore()
{
    QFETCH(QString, stored);
    QFETCH(QString, language);
    if (!stored.isEmpty())
        StorageHelper::instance()->setKitLanguage(stored);
    // The notifier is built after the store has been written, as at a program start; the fresh row
    // writes nothing and expects en.
    QCOMPARE(LanguageNotifier().language(), language);
}

void tst_LanguageNotifier::changeNotifiesWithoutStoring()
{
    LanguageNotifier notifier;
    QSignalSpy changed(&notifier, &LanguageNotifier::languageChanged);
    notifier.change(QStringLiteral("az"));
    QCOMPARE(notifier.language(), QStringLiteral("az"));
    QCOMPARE(changed.size(), 1);
    // The settings screen stores the language itself.
    QCOMPARE(StorageHelper::instance()->getKitLanguage(), QStringLiteral("en"));
}

QTEST_GUILESS_MAIN(tst_LanguageNotifier)
#include "tst_language_notifier.moc"
