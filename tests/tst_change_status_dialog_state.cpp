/*
 * Exercises the state behind a dialog that offers a product's other statuses and applies the
 * chosen one. The cases that call change() build a one-order store, hand it to a BoardActions,
 * open the state for line "a" and, in all but one, choose an entry first. They then check the line
 * through the pointer the test kept, and the messages found on the board's terminals. The board is
 * opened once and shared by all cases, so init() resets its terminals and cleanup() waits for them
 * to settle.
 */
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "screens/dialogs/change_status_dialog_state.h"
#include "status_messages.h"
#include "board_fixture.h"
#include "store_fixtures.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace StoreFixtures;
using Tab = OrderListModel::Tab;

// QTest::addColumn() and QFETCH work on metatypes; this lets ProductStatus be a column type in the
// data tables below.
Q_DECLARE_METATYPE(ProductStatus)
Q_DECLARE_METATYPE(StationStatus)

class tst_ChangeStatusDialogState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void offersTheOtherStatuses_data();
    void offersTheOtherStatuses();
    void selectionIsSingle();
    void confirmApplies_data();
    void confirmApplies();
    void confirmWithoutChoiceChangesNothing();
    void startingTheLastProductStartsTheStation();
    void abortStationProductIsRefused();
    void actsOnItsLineWhateverTheOrderId();
    void goneLineIsNamed();
    void lineChangedWhileOpen_data();
    void lineChangedWhileOpen();

private:
    // The dialog as a tap on row "a" of station "k" of order "1" opens it.
    static void openFor(ChangeStatusDialogState &state, BoardActions &actions,
                        const QString &status, const OrderProductPtr &product);
    // Checks the offered status with the value; false when it is not offered.
    static bool pick(ChangeStatusDialogState &state, const QString &value);
    // The caller owns the store, while BoardActions gets a raw pointer to it. Each test therefore
    // declares the store before the actions, so that it is destroyed after them.
    std::unique_ptr<OrderNotifier> newStore(const QList<OrderProductPtr> &lines,
                                            StationStatus status, bool isAbort = false);

    BoardFixture m_board;
};

void tst_ChangeStatusDialogState::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so no case runs on a board that
    // did not open.
    QVERIFY(m_board.open());
}

void tst_ChangeStatusDialogState::init()
{
    // The language lives in a shared singleton and offersTheOtherStatuses() leaves it at "az", so
    // each test has to start from "en" again.
    StorageHelper::instance()->setKitLanguage(QStringLiteral("en"));
    m_board.resetTerminals();
}

void tst_ChangeStatusDialogState::cleanup()
{
    // A failed check in cleanup() counts against the test that just ran, so terminals that do not
    // settle are not blamed on the next one.
    QVERIFY(m_board.settleTerminals());
}

void tst_ChangeStatusDialogState::cleanupTestCase()
{
    m_board.close();
}

std::unique_ptr<OrderNotifier> tst_ChangeStatusDialogState::newStore(
        const QList<OrderProductPtr> &lines, StationStatus status, bool isAbort)
{
    // The order takes the shared line pointers, which is why a test can read a->status after
    // change() without looking the line up in the store again.
    Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                    {station(QStringLiteral("k"), lines, status, isAbort)});
    // actsOnItsLineWhateverTheOrderId() gives its addition the same address, so both orders come
    // from one sender.
    o.senderIp = TerminalFixture::ipA();
    return BoardFixture::storeWith({o});
}


void tst_ChangeStatusDialogState::openFor(ChangeStatusDialogState &state, BoardActions &actions,
                                          const QString &status, const OrderProductPtr &product)
{
    // Must run before any choice is made: setCurrentStatus() rebuilds the offered list with
    // nothing selected. The status is passed as a string of its own, so the offer follows what the
    // row showed when it was tapped, not later changes to the product.
    state.setActions(&actions);
    state.setProduct(QVariant::fromValue(product));
    state.setCurrentStatus(status);
}

bool tst_ChangeStatusDialogState::pick(ChangeStatusDialogState &state, const QString &value)
{
    const auto &statuses = state.statuses();
    // Searches by value because the index depends on the current status: "ready" is entry 1 when
    // the line is "new_", but entry 2 when it is "removed".
    const auto chosen = std::find_if(statuses.cbegin(), statuses.cend(),
                                     [&](const RadioModel &e) { return e.value == value; });
    if (chosen == statuses.cend())
        return false;
    // The distance from the start of the list is the index that checkStatus() takes. Both
    // iterators come from the one list held above.
    state.checkStatus(int(chosen - statuses.cbegin()));
    return true;
}

void tst_ChangeStatusDialogState::offersTheOtherStatuses_data()
{
    // The values keep the order new_, inProgress, ready with the current one left out. The keys
    // are the translation keys of the labels, which differ from the values: "ready" is labelled by
    // "kds_ready".
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("currentKey");
    QTest::newRow("new") << QStringLiteral("new_") << texts({"inProgress", "ready"})
                         << texts({"in_progress", "kds_ready"}) << QStringLiteral("new");
    QTest::newRow("in progress") << QStringLiteral("inProgress") << texts({"new_", "ready"})
                                 << texts({"new", "kds_ready"}) << QStringLiteral("in_progress");
    QTest::newRow("ready") << QStringLiteral("ready") << texts({"new_", "inProgress"})
                           << texts({"new", "in_progress"}) << QStringLiteral("kds_ready");
    // A removed line can go to any of the three statuses, as "removed" is not itself on offer. Its
    // own label is the one of ready.
    QTest::newRow("removed") << QStringLiteral("removed") << texts({"new_", "inProgress", "ready"})
                             << texts({"new", "in_progress", "kds_ready"})
                             << QStringLiteral("kds_ready");
}

void tst_ChangeStatusDialogState::offersTheOtherStatuses()
{
    QFETCH(QString, current);
    QFETCH(QStringList, values);
    QFETCH(QStringList, keys);
    QFETCH(QString, currentKey);
    // Labels follow the kit language stored in the settings.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("az")}) {
        StorageHelper::instance()->setKitLanguage(language);
        // A new state for each language, so that labels built in the first round cannot carry over
        // into the second.
        ChangeStatusDialogState state;
        state.setCurrentStatus(current);
        // QCOMPARE leaves the function when it fails, so the size check also keeps at(i) below
        // within range.
        QCOMPARE(state.statuses().size(), values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            const RadioModel &entry = state.statuses().at(i);
            QCOMPARE(entry.value, values.at(i));
            QCOMPARE(entry.title, Helper::instance()->getTranslatedText(keys.at(i), language));
            QVERIFY(!entry.isSelected);
        }
        QCOMPARE(state.currentStatusLabel(),
                 Helper::instance()->getTranslatedText(currentKey, language));
        QCOMPARE(state.selectedValue(), QString());
        // statusList() gives the same entries wrapped in QVariant; the size and the first entry
        // are compared as a sample.
        QCOMPARE(state.statusList().size(), values.size());
        QCOMPARE(state.statusList().first().value<RadioModel>(), state.statuses().first());
    }
}

void tst_ChangeStatusDialogState::selectionIsSingle()
{
    ChangeStatusDialogState state;
    state.setCurrentStatus(QStringLiteral("inProgress"));
    // Attached after setCurrentStatus(), so only the signals of the checkStatus() calls are
    // counted.
    QSignalSpy spy(&state, &ChangeStatusDialogState::statusesChanged);
    // With "inProgress" current the list is new_ at 0 and ready at 1. Choosing 0 afterwards has to
    // clear the mark on 1.
    state.checkStatus(1);
    QCOMPARE(state.selectedValue(), QStringLiteral("ready"));
    state.checkStatus(0);
    QCOMPARE(state.selectedValue(), QStringLiteral("new_"));
    QVERIFY(state.statuses().at(0).isSelected);
    QVERIFY(!state.statuses().at(1).isSelected);
    QCOMPARE(spy.count(), 2);
    // Index 5 lies outside the two entries: the call is ignored, the earlier choice stays and no
    // signal is sent.
    state.checkStatus(5);
    QCOMPARE(state.selectedValue(), QStringLiteral("new_"));
    QCOMPARE(spy.count(), 2);
    // Opening the dialog for another product starts with nothing chosen.
    state.setCurrentStatus(QStringLiteral("new_"));
    QCOMPARE(state.selectedValue(), QString());
}

void tst_ChangeStatusDialogState::confirmApplies_data()
{
    QTest::addColumn<ProductStatus>("from");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<ProductStatus>("to");
    // The value expected after the change. The line starts at 45 with an initial time of 600, so
    // 45 means untouched and 600 means restored.
    QTest::addColumn<qint64>("cookingTime");
    QTest::addColumn<QString>("message");
    QTest::newRow("cooking to ready") << ProductStatus::inProgress << QStringLiteral("ready")
                                      << ProductStatus::ready << qint64(45)
                                      << QStringLiteral("READY:a");
    QTest::newRow("cooking back to new restores the time")
            << ProductStatus::inProgress << QStringLiteral("new_") << ProductStatus::new_
            << qint64(600) << QStringLiteral("NEW:a");
    QTest::newRow("ready back to cooking") << ProductStatus::ready << QStringLiteral("inProgress")
                                           << ProductStatus::inProgress << qint64(45)
                                           << QStringLiteral("IN_PROGRESS:a");
    // Skips inProgress altogether, and still yields one message, for the final status.
    QTest::newRow("new straight to ready") << ProductStatus::new_ << QStringLiteral("ready")
                                           << ProductStatus::ready << qint64(45)
                                           << QStringLiteral("READY:a");
}

void tst_ChangeStatusDialogState::confirmApplies()
{
    QFETCH(ProductStatus, from);
    QFETCH(QString, choice);
    QFETCH(ProductStatus, to);
    QFETCH(qint64, cookingTime);
    QFETCH(QString, message);

    OrderProductPtr a = line(QStringLiteral("a"), from, 1, 600);
    // Differs from the 600 that line() was given, otherwise a restored time would look the same as
    // an untouched one.
    a->cookingTime = 45;
    a->isDelay = true;
    // A second line that no row chooses; it shows that the change stays with "a".
    OrderProductPtr b = line(QStringLiteral("b"), ProductStatus::new_);
    auto store = newStore({a, b}, StationStatus::new_);
    BoardActions actions;
    actions.setStore(store.get());
    ChangeStatusDialogState state;
    openFor(state, actions, statusName(from), a);

    QVERIFY(pick(state, choice));
    QVERIFY(state.change());
    QCOMPARE(a->status, to);
    QCOMPARE(a->cookingTime, cookingTime);
    // Back to new is on time again; any other choice keeps the overdue mark.
    QCOMPARE(a->isDelay, to != ProductStatus::new_);
    QCOMPARE(b->status, ProductStatus::new_);
    // The station stays new_ in all four rows, even when "a" goes to inProgress, as "b" is still
    // new. In startingTheLastProductStartsTheStation() the other line is already cooking, and
    // there the station does change.
    QCOMPARE(store->getOrders().first().stations.first().status, StationStatus::new_);
    // Comparing the whole list also catches a message that is sent twice.
    QCOMPARE(statusMessages(m_board.terminals()), QStringList{message});
}

void tst_ChangeStatusDialogState::confirmWithoutChoiceChangesNothing()
{
    OrderProductPtr a = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 600);
    auto store = newStore({a}, StationStatus::inProgress);
    BoardActions actions;
    actions.setStore(store.get());
    ChangeStatusDialogState state;
    openFor(state, actions, QStringLiteral("inProgress"), a);
    // Attached after the store is filled and the dialog opened, so the count covers change()
    // alone.
    QSignalSpy changed(store.get(), &OrderNotifier::changed);
    // With nothing selected change() returns false, and neither the line, the store nor the
    // terminals notice anything.
    QVERIFY(!state.change());
    QCOMPARE(a->status, ProductStatus::inProgress);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());
}

void tst_ChangeStatusDialogState::startingTheLastProductStartsTheStation()
{
    OrderProductPtr a = line(QStringLiteral("a"), ProductStatus::ready, 1, 600);
    OrderProductPtr b = line(QStringLiteral("b"), ProductStatus::inProgress, 1, 600);
    // The station starts as ready although "b" is cooking, so the inProgress found below can only
    // come from change().
    auto store = newStore({a, b}, StationStatus::ready);
    BoardActions actions;
    actions.setStore(store.get());
    ChangeStatusDialogState state;
    openFor(state, actions, QStringLiteral("ready"), a);
    // With "ready" current the list is new_ at 0 and inProgress at 1.
    state.checkStatus(1);
    QCOMPARE(state.selectedValue(), QStringLiteral("inProgress"));
    QVERIFY(state.change());
    QCOMPARE(a->status, ProductStatus::inProgress);
    QCOMPARE(store->getOrders().first().stations.first().status, StationStatus::inProgress);
    // The station's own move to inProgress adds no entry here; the line's message is the only one.
    QCOMPARE(statusMessages(m_board.terminals()), QStringList{QStringLiteral("IN_PROGRESS:a")});
}

void tst_ChangeStatusDialogState::abortStationProductIsRefused()
{
    OrderProductPtr a = line(QStringLiteral("a"));
    a->isAbort = true;
    // The station is marked as aborted as well as the line, and the Abort tab is the one in view.
    auto store = newStore({a}, StationStatus::new_, true);
    BoardActions actions;
    actions.setStore(store.get());
    actions.setTab(Tab::Abort);
    ChangeStatusDialogState state;
    openFor(state, actions, QStringLiteral("new_"), a);
    // Entry 1 is "ready", a valid choice that confirmApplies() sees accepted for an ordinary new
    // line. The false below is thus the refusal of an aborted product and not a missing selection.
    state.checkStatus(1);
    QVERIFY(!state.change());
    QCOMPARE(a->status, ProductStatus::new_);
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());
}

void tst_ChangeStatusDialogState::actsOnItsLineWhateverTheOrderId()
{
    OrderProductPtr a = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 600);
    auto store = newStore({a}, StationStatus::inProgress);
    BoardActions actions;
    actions.setStore(store.get());
    ChangeStatusDialogState state;
    openFor(state, actions, QStringLiteral("inProgress"), a);

    // While the dialog is open, an addition to the receipt arrives with a new order id and a
    // block of its own in front, with a line of the same hash.
    Order addition = order(QStringLiteral("2"), QStringLiteral("c1"),
                           {station(QStringLiteral("k2"),
                                    {line(QStringLiteral("a"), ProductStatus::new_)})});
    addition.senderIp = TerminalFixture::ipA();
    store->mergeOrder(addition);
    // Merged and not added: both orders were built with "c1", so the count stays at 1 while the id
    // turns from "1" into "2". The id that was valid when the dialog opened no longer matches an
    // order.
    QCOMPARE(store->getOrders().size(), 1);
    QCOMPARE(store->getOrders().first().id, QStringLiteral("2"));

    state.checkStatus(1);
    QCOMPARE(state.selectedValue(), QStringLiteral("ready"));
    QVERIFY(state.change());
    QVERIFY(!state.isProductGone());
    QCOMPARE(a->status, ProductStatus::ready);
    // The new block's line of the same hash is not the one the dialog was opened for.
    QCOMPARE(store->getOrders().first().stations.first().orderProducts.first()->status,
             ProductStatus::new_);
    // Both lines would be reported as "a", so the message alone cannot tell which one changed; the
    // two status checks above do that.
    QCOMPARE(statusMessages(m_board.terminals()), QStringList{QStringLiteral("READY:a")});
}

void tst_ChangeStatusDialogState::goneLineIsNamed()
{
    OrderProductPtr a = line(QStringLiteral("a"), ProductStatus::inProgress, 1, 600);
    auto store = newStore({a}, StationStatus::inProgress);
    BoardActions actions;
    actions.setStore(store.get());
    actions.setTab(Tab::Cooking);
    ChangeStatusDialogState state;
    openFor(state, actions, QStringLiteral("inProgress"), a);
    QVERIFY(!state.isProductGone());

    // Deleted (or cleared) while the dialog was open: the store holds it no more.
    store->updateList({});
    // Makes a valid choice ("new_"), so that the false from change() is due to the missing line.
    state.checkStatus(0);
    QSignalSpy target(&state, &ChangeStatusDialogState::targetChanged);
    QVERIFY(!state.change());
    QVERIFY(state.isProductGone());
    // targetChanged is the signal that announces a change of isProductGone().
    QCOMPARE(target.count(), 1);
    // The test's own shared pointer keeps the record alive after the store dropped it.
    QCOMPARE(a->status, ProductStatus::inProgress);
    QCOMPARE(statusMessages(m_board.terminals()), QStringList());

    // Opening it for a row again starts clean.
    openFor(state, actions, QStringLiteral("inProgress"), a);
    // The store is still empty here. The flag therefore tells how the last change() went, and
    // opening the dialog clears it without looking for the line.
    QVERIFY(!state.isProductGone());
}

void tst_ChangeStatusDialogState::lineChangedWhileOpen_data()
{
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<ProductStatus>("opened");    // the line's status when the dialog opened
    QTest::addColumn<ProductStatus>("meanwhile"); // what another tap made of it
    QTest::addColumn<QString>("choice");
    QTest::addColumn<ProductStatus>("result");
    QTest::addColumn<QStringList>("messages");
    // Finished from its card: it left the Cooking tab the dialog was opened in, and the
    // dialog still acts on it.
    QTest::newRow("finished, then set back to new")
            << Tab::Cooking << ProductStatus::inProgress << ProductStatus::ready
            << QStringLiteral("new_") << ProductStatus::new_ << texts({"NEW:a"});
    // Already has the chosen status: nothing is posted twice, no countdown restarts.
    QTest::newRow("finished, then ready again")
            << Tab::Cooking << ProductStatus::inProgress << ProductStatus::ready
            << QStringLiteral("ready") << ProductStatus::ready << QStringList();
    QTest::newRow("started, then in progress again")
            << Tab::All << ProductStatus::new_ << ProductStatus::inProgress
            << QStringLiteral("inProgress") << ProductStatus::inProgress << QStringList();
}

void tst_ChangeStatusDialogState::lineChangedWhileOpen()
{
    QFETCH(Tab, tab);
    QFETCH(ProductStatus, opened);
    QFETCH(ProductStatus, meanwhile);
    QFETCH(QString, choice);
    QFETCH(ProductStatus, result);
    QFETCH(QStringList, messages);
    OrderProductPtr a = line(QStringLiteral("a"), opened, 1, 600);
    auto store = newStore({a}, StationStatus::inProgress);
    BoardActions actions;
    actions.setStore(store.get());
    actions.setTab(tab);
    ChangeStatusDialogState state;
    openFor(state, actions, statusName(opened), a);

    // Written straight into the record, so no message goes out for it and the messages checked at
    // the end come from change() alone.
    a->status = meanwhile;
    a->cookingTime = 123; // where its countdown stands now
    // The store did not see the two writes above, so it has to be told that what it has cached may
    // be out of date.
    store->markCacheDirty();
    // The offer still follows the status at opening. A line opened as inProgress offers "ready"
    // even though it has become ready since.
    QVERIFY(pick(state, choice));
    // Returns true even when the line already has the chosen status: true means that the choice
    // holds, not that something was changed or sent.
    QVERIFY(state.change());
    QVERIFY(!state.isProductGone());
    QCOMPARE(a->status, result);
    // In the two rows that choose the status the line already has, the time must stay at 123 and
    // not go back to the initial 600. The row that goes back to new is left out, as its time may
    // change.
    if (result == meanwhile)
        QCOMPARE(a->cookingTime, qint64(123));
    QCOMPARE(statusMessages(m_board.terminals()), messages);
}

// Runs on a QCoreApplication, with an event loop but no display. The .moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_ChangeStatusDialogState)
#include "tst_change_status_dialog_state.moc"
