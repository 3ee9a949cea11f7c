#include "board_fixture.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "screens/dialogs/delete_dialog_state.h"
#include "storage/order_box.h"
#include "storage/settings_store.h"
#include "store_fixtures.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace StoreFixtures;

namespace {

// Comparisons are made on the whole string, so these must match the span written by the dialog
// character for character.
const QString SemiBoldOpen = QStringLiteral("<span style=\"font-weight:600\">");
const QString SemiBoldClose = QStringLiteral("</span>");

} // namespace

class tst_DeleteDialogState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void clearDate_data();
    void clearDate();
    void clearDateEmptyUntilOpened();
    void styledExplanation_data();
    void styledExplanation();
    void explanationNamesTheDate();

    void removeClearsWithStoredPeriod();
    void openingClearsNothing();
    void removeClearsWithTheNamedCutoff_data();
    void removeClearsWithTheNamedCutoff();

private:
    BoardFixture m_board;
};

void tst_DeleteDialogState::initTestCase()
{
    QVERIFY(m_board.open(false));
}

// Runs before each data row as well. Removing both keys lets a row test their absence, and the
// language is set back because explanationNamesTheDate() leaves it at "az".
void tst_DeleteDialogState::init()
{
    StorageHelper *storage = StorageHelper::instance();
    storage->settings()->remove(SettingsStore::Space::Settings, QStringLiteral("cacheRestart"));
    storage->settings()->remove(SettingsStore::Space::Settings, QStringLiteral("autoClearCache"));
    storage->setKitLanguage(QStringLiteral("en"));
}

void tst_DeleteDialogState::cleanupTestCase()
{
    m_board.close();
}

void tst_DeleteDialogState::clearDate_data()
{
    QTest::addColumn<QString>("restart"); // "" leaves the key absent
    QTest::addColumn<QString>("days");    // "" leaves the key absent
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    const QDateTime march14 = local(2024, 3, 14, 10, 0);
    QTest::newRow("default restart: midnight is 00:00") << "" << "" << march14
                                                          << "13-03-2024 00:00";
    QTest::newRow("00:00") << "00:00" << "1" << march14 << "13-03-2024 00:00";
    // The dialog names the cut-off "remove" clears with: the stored period back.
    QTest::newRow("seven days") << "00:00" << "7" << march14 << "07-03-2024 00:00";
    QTest::newRow("thirty days, into a leap February")
            << "06:30" << "30" << march14 << "13-02-2024 06:30";
    QTest::newRow("malformed period reads as one day")
            << "00:00" << "a week" << march14 << "13-03-2024 00:00";
    QTest::newRow("noon half past") << "12:30" << "1" << march14 << "13-03-2024 12:30";
    QTest::newRow("afternoon, on the 24-hour clock") << "13:05" << "1" << march14 << "13-03-2024 13:05";
    QTest::newRow("last minute") << "23:59" << "1" << march14 << "13-03-2024 23:59";
    QTest::newRow("single digits") << "7:5" << "1" << march14 << "13-03-2024 07:05";
    QTest::newRow("back into February, leap year")
            << "06:30" << "1" << local(2024, 3, 1, 8, 0) << "29-02-2024 06:30";
    QTest::newRow("back into last year")
            << "22:15" << "1" << local(2024, 1, 1, 0, 5) << "31-12-2023 22:15";
    QTest::newRow("just after midnight") << "00:00" << "1" << local(2024, 3, 14, 0, 1)
                                         << "13-03-2024 00:00";
    // The clearing reads a malformed restart time as midnight; the dialog names the same.
    QTest::newRow("malformed restart") << "25:99" << "1" << march14 << "13-03-2024 00:00";
    QTest::newRow("restart without colon") << "0630" << "1" << march14 << "13-03-2024 00:00";
}

void tst_DeleteDialogState::clearDate()
{
    QFETCH(QString, restart);
    QFETCH(QString, days);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);

    // An empty column skips the setter, so the key stays absent and the default is tested, not a
    // stored empty string.
    if (!restart.isEmpty())
        StorageHelper::instance()->setCacheRestart(restart);
    if (!days.isEmpty())
        StorageHelper::instance()->setClearCacheValue(days);
    DeleteDialogState state;
    state.setClock([now] { return now; });
    QSignalSpy changed(&state, &DeleteDialogState::changed);
    state.open();
    QCOMPARE(state.clearDate(), expected);
    // Opening announces itself once, even though the date and the sentence built on it both
    // change.
    QCOMPARE(changed.count(), 1);
}

void tst_DeleteDialogState::clearDateEmptyUntilOpened()
{
    DeleteDialogState state;
    QCOMPARE(state.clearDate(), QString());
    state.setClock([] { return local(2024, 3, 14, 10, 0); });
    state.open();
    QCOMPARE(state.clearDate(), QStringLiteral("13-03-2024 00:00"));
}

void tst_DeleteDialogState::styledExplanation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("expected");

    const QString d = QStringLiteral("13-03-2024 00:00");
    const QString bold = SemiBoldOpen + d + SemiBoldClose;
    QTest::newRow("one placeholder") << "Lines before {date} go." << d
                                     << QStringLiteral("Lines before ") + bold + QStringLiteral(" go.");
    QTest::newRow("every placeholder") << "{date} and {date}" << d << bold + QStringLiteral(" and ") + bold;
    QTest::newRow("none") << "Nothing to name." << d << QStringLiteral("Nothing to name.");
    QTest::newRow("markup in a downloaded text is shown, not obeyed")
            << "<img src=x> & {date}" << d << QStringLiteral("&lt;img src=x&gt; &amp; ") + bold;
    QTest::newRow("other braces stay") << "{day} {date}" << d << QStringLiteral("{day} ") + bold;
}

void tst_DeleteDialogState::styledExplanation()
{
    QFETCH(QString, text);
    QFETCH(QString, date);
    QFETCH(QString, expected);
    QCOMPARE(DeleteDialogState::styledExplanation(text, date), expected);
}

void tst_DeleteDialogState::explanationNamesTheDate()
{
    StorageHelper::instance()->setTranslation(
            QStringLiteral("kds_delete_all_orders_subtitle"),
            QJsonObject{ { QStringLiteral("en"), QStringLiteral("Older than {date} goes.") },
                         { QStringLiteral("az"), QStringLiteral("{date} tarixindən əvvəl") } });
    DeleteDialogState state;
    state.setClock([] { return local(2024, 3, 14, 10, 0); });
    state.open();
    QCOMPARE(state.explanation(),
             QStringLiteral("Older than ") + SemiBoldOpen + QStringLiteral("13-03-2024 00:00")
                     + SemiBoldClose + QStringLiteral(" goes."));
    StorageHelper::instance()->setKitLanguage(QStringLiteral("az"));
    QCOMPARE(state.explanation(),
             SemiBoldOpen + QStringLiteral("13-03-2024 00:00") + SemiBoldClose
                     + QStringLiteral(" tarixindən əvvəl"));
}

void tst_DeleteDialogState::removeClearsWithStoredPeriod()
{
    // Seven days back from 14 March 10:00 at 00:00: the cut-off is 7 March 00:00, and the
    // dialog names it.
    StorageHelper::instance()->setClearCacheValue(QStringLiteral("7"));
    const QDateTime now = local(2024, 3, 14, 10, 0);
    auto store = BoardFixture::storeWith({ order(
            QStringLiteral("1"), QStringLiteral("c1"),
            { station(QStringLiteral("s"),
                      { receivedLine(QStringLiteral("old ready"), ProductStatus::ready,
                                     local(2024, 3, 6, 23, 0)),
                        receivedLine(QStringLiteral("recent ready"), ProductStatus::ready,
                                     local(2024, 3, 12, 9, 0)),
                        receivedLine(QStringLiteral("old open"), ProductStatus::inProgress,
                                     local(2024, 2, 1)),
                        receivedLine(QStringLiteral("fresh abort"), ProductStatus::ready,
                                     local(2024, 3, 14, 9, 59), true) }) }) });

    DeleteDialogState state;
    state.setOrderNotifier(store.get());
    state.setClock([now] { return now; });
    state.open();
    QCOMPARE(state.clearDate(), QStringLiteral("07-03-2024 00:00"));

    QSignalSpy storeChanged(store.get(), &OrderNotifier::changed);
    QStringList atClose;
    connect(&state, &DeleteDialogState::closeRequested, this, [&] {
        atClose = hashesOf(store->getOrders().constFirst().stations.constFirst());
    });
    QSignalSpy closed(&state, &DeleteDialogState::closeRequested);
    state.clear();

    const QStringList kept{ QStringLiteral("recent ready"), QStringLiteral("old open") };
    QCOMPARE(hashesOf(store->getOrders().constFirst().stations.constFirst()), kept);
    // The board is told, and the dialog closes only once the clearing is done.
    QVERIFY(storeChanged.count() >= 1);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(atClose, kept);
    QVERIFY(store->isCacheDirty());

    OrderBox *box = StorageHelper::instance()->orderBox();
    QVERIFY(box->waitForDurable(box->lastTicket(), 10000));
    bool ok = false;
    const QList<Order> stored = StorageHelper::instance()->getLastOrders(&ok);
    QVERIFY(ok);
    QCOMPARE(hashesOf(stored.constFirst().stations.constFirst()), kept);
}

void tst_DeleteDialogState::openingClearsNothing()
{
    const QDateTime now = local(2024, 3, 14, 10, 0);
    // Both lines would go on "remove", one by its age and the other by its flag, so any clearing
    // caused by opening would be noticed.
    auto store = BoardFixture::storeWith({ oneBlockOrder(
            { receivedLine(QStringLiteral("old ready"), ProductStatus::ready, local(2024, 1, 1)),
              receivedLine(QStringLiteral("abort"), ProductStatus::new_, now, true) }) });
    QSignalSpy storeChanged(store.get(), &OrderNotifier::changed);
    {
        // The inner scope destroys the dialog before the checks, so they also cover its
        // destruction.
        DeleteDialogState state;
        state.setOrderNotifier(store.get());
        state.setClock([now] { return now; });
        state.open();
        // Closed without "remove" (cancel or a tap outside).
    }
    // The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(hashesOf(store->getOrders().constFirst().stations.constFirst()),
             (QStringList{ QStringLiteral("old ready"), QStringLiteral("abort") }));
    QCOMPARE(storeChanged.count(), 0);
}

// Both rows change something between opening and pressing that would move a freshly computed
// cut-off. When midnight passes it would become 13 March 00:00, and the line from 12 March 20:00
// would go although the dialog had named an earlier date.
void tst_DeleteDialogState::removeClearsWithTheNamedCutoff_data()
{
    QTest::addColumn<QDateTime>("pressedAt");
    QTest::addColumn<QString>("restartMeanwhile"); // "" leaves it as it was
    // Opened on 13 March at 23:58 with one day at 00:00: the cut-off is 12 March 00:00.
    QTest::newRow("midnight passes") << local(2024, 3, 14, 0, 1) << QString();
    // Computed anew, the cut-off would be 12 March 23:00, again later than the line that has to
    // stay.
    QTest::newRow("clearing time changed") << local(2024, 3, 13, 23, 59)
                                           << QStringLiteral("23:00");
}

void tst_DeleteDialogState::removeClearsWithTheNamedCutoff()
{
    QFETCH(QDateTime, pressedAt);
    QFETCH(QString, restartMeanwhile);
    StorageHelper::instance()->setCacheRestart(QStringLiteral("00:00"));
    StorageHelper::instance()->setClearCacheValue(QStringLiteral("1"));
    auto store = BoardFixture::storeWith({ oneBlockOrder(
            { receivedLine(QStringLiteral("day before"), ProductStatus::ready,
                           local(2024, 3, 11, 23, 0)),
              receivedLine(QStringLiteral("named to stay"), ProductStatus::ready,
                           local(2024, 3, 12, 20, 0)) }) });
    QDateTime now = local(2024, 3, 13, 23, 58);
    DeleteDialogState state;
    state.setOrderNotifier(store.get());
    state.setClock([&now] { return now; });
    state.open();
    QCOMPARE(state.clearDate(), QStringLiteral("12-03-2024 00:00"));

    now = pressedAt;
    if (!restartMeanwhile.isEmpty())
        StorageHelper::instance()->setCacheRestart(restartMeanwhile);
    state.clear();
    QCOMPARE(hashesOf(store->getOrders().constFirst().stations.constFirst()),
             QStringList{ QStringLiteral("named to stay") });
}

QTEST_MAIN(tst_DeleteDialogState)
#include "tst_delete_dialog_state.moc"
