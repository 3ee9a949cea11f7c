/*
 * Checks that the expanded state of the tracks starts from the store, that a change flips it,
 * signals it and writes it back, and that it outlives closing the store. The tests share one
 * storage singleton, which is opened on a new temporary directory before each of them and closed
 * afterwards.
 */
#include "helper/storage_helper.h"
#include "notifiers/track_height_notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_TrackHeightNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsFromTheStore_data();
    void startsFromTheStore();
    void changeTwiceRestores();
    void survivesARestart();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TrackHeightNotifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
}

void tst_TrackHeightNotifier::cleanup()
{
    StorageHelper::instance()->close();
    m_dir.reset();
}

void tst_TrackHeightNotifier::startsFromTheStore_data()
{
    QTest::addColumn<int>("stored"); // -1: absent
    QTest::addColumn<bool>("expanded");
    QTest::newRow("absent") << -1 << false;
    QTest::newRow("true") << 1 << true;
    QTest::newRow("false") << 0 << false;
}

void tst_TrackHeightNotifier::startsFromTheStore()
{
    QFETCH(int, stored);
    QFETCH(bool, expanded);
    // With -1 nothing is written, which tests the default of a fresh store; 0 and 1 are written as
    // false and true.
    if (stored >= 0)
        StorageHelper::instance()->setIsTrackExpanded(stored == 1);
    QCOMPARE(TrackHeightNotifier().isExpanded(), expanded);
}

void tst_TrackHeightNotifier::changeTwiceRestores()
{
    TrackHeightNotifier notifier;
    QSignalSpy changed(&notifier, &TrackHeightNotifier::isExpandedChanged);
    notifier.change();
    QVERIFY(notifier.isExpanded());
    QVERIFY(StorageHelper::instance()->getIsTrackExpanded());
    notifier.change();
    QVERIFY(!notifier.isExpanded());
    QVERIFY(!StorageHelper::instance()->getIsTrackExpanded());
    // One signal for each of the two flips, although the second one returns to the starting state.
    QCOMPARE(changed.size(), 2);
}

void tst_TrackHeightNotifier::survivesARestart()
{
    // This notifier is destroyed at the end of the statement, so only the store can carry the
    // expanded state to the new notifier below.
    TrackHeightNotifier().change();
    StorageHelper::instance()->close();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
    QVERIFY(TrackHeightNotifier().isExpanded());
}

QTEST_GUILESS_MAIN(tst_TrackHeightNotifier)
#include "tst_track_height_notifier.moc"
