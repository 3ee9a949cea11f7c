// The board's tabs as a cook uses them: real taps on the cards' buttons and rows, checked
// against the order store and against what fake POS terminals receive.
#include "board_fixture.h"
#include "helper/order_clearing.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "notifiers/home_view_notifier.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/order_notifier.h"
#include "notifiers/track_height_notifier.h"
#include "screens/tabs/order_list_model.h"
#include "status_messages.h"
#include "store_fixtures.h"
#include "terminal_fixture.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>

// Drives the kitchen board with mouse clicks in real windows and checks what follows in the order
// store, in the messages that fake terminals receive and in the redrawn scene. A typical test
// fills the store through load(), opens a tab with showTab(), finds items by object name and
// property, taps them and compares. The application state, the storage and the terminals are
// shared by the whole run, so init() and cleanup() put settings, messages and orders back between
// tests. The scene may replace its items when the store changes, so cards and rows are mostly
// looked up again after a tap.
Q_IMPORT_QML_PLUGIN(KdsPlugin)

using namespace StoreFixtures;

namespace {

using ItemTest = std::function<bool(QQuickItem *)>;

// Items of the scene under root, depth first, that are shown and pass the test.
QList<QQuickItem *> findItems(QQuickItem *root, const ItemTest &test)
{
    QList<QQuickItem *> found;
    // A null root gives an empty list, so a failed lookup can be passed on. Skipping the whole
    // branch of a hidden item loses nothing, because Qt reports a child of a hidden item as not
    // visible. An item that is merely scrolled out of the window still counts as shown.
    if (!root || !root->isVisible())
        return found;
    // The root is tested too, and a parent comes before its descendants in the result.
    if (test(root))
        found.append(root);
    // The order is that of childItems(), not of places on the screen; tests that care about places
    // compare mapped coordinates.
    for (QQuickItem *child : root->childItems())
        found.append(findItems(child, test));
    return found;
}

ItemTest named(const QString &name)
{
    // The name is captured by copy, as the returned test outlives the argument.
    return [name](QQuickItem *item) { return item->objectName() == name; };
}

// The property is compared as a string. An item without the property gives an empty string, so it
// cannot match a value that has text. The property name is kept as a bare pointer, so it has to be
// a literal or something else that outlives the test.
ItemTest namedWith(const QString &name, const char *property, const QString &value)
{
    return [=](QQuickItem *item) {
        return item->objectName() == name && item->property(property).toString() == value;
    };
}

// One item gives its bare text and no item gives an empty string. Comparing the result with a
// single text therefore also checks that exactly one such item is shown: two would read as "x|x".
QString texts(const QList<QQuickItem *> &items)
{
    QStringList list;
    for (QQuickItem *item : items)
        list.append(item->property("text").toString());
    return list.join(QLatin1Char('|'));
}

} // namespace

// QtTest runs the slots on one object, so the members carry over from test to test. What a test
// changes in the shared state has to be undone by init(), cleanup() or the test itself.
class tst_BoardScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row, with init() and cleanup() around each row.
    void allTabControlsByManagementType_data();
    void allTabControlsByManagementType();
    void receiveAllThenReady_data();
    void receiveAllThenReady();
    void productStartAndFinishButtons();
    void longTimesShowTheirHours_data();
    void longTimesShowTheirHours();
    void dialogChoices_data();
    void dialogChoices();
    void dialogWithoutChoiceOrTapOutsideChangesNothing();
    void dialogIsThreeQuartersOfTheWindowHigh_data();
    void dialogIsThreeQuartersOfTheWindowHigh();
    void abortStationCard();
    void productMovesBetweenTabs();
    void positionBarFromFourOrders();
    void backToStartWithWideOrders_data();
    void backToStartWithWideOrders();
    void trackDragAndHeight();
    void cardsAreTheItemWidth();
    void headerLines();
    void verticalLayout();
    void pressesReachTheBlockBehindACancellation();
    void finishOnOneCopyOfAResentReceiptFinishesBoth();
    void abortAllOnTheDelayTabTakesTheWholeCancellation();
    void startUpClearingRedrawsTheFirstBoard();
    void nullTextsDrawAsNothing_data();
    void nullTextsDrawAsNothing();
    void networkTextIsNeverMarkup_data();
    void networkTextIsNeverMarkup();
    void verticalCardsFitTheList();
    void scrollTrackAlwaysShown_data();
    void scrollTrackAlwaysShown();
    void emptyTabShowsNoTrack_data();
    void emptyTabShowsNoTrack();
    void wrappedColumnsRepeatTheOrder();
    void rowFollowsTheNamesDirection_data();
    void rowFollowsTheNamesDirection();
    void stationScrollArrow();
    void tapOnACardThatJustMovedIsIgnored_data();
    void tapOnACardThatJustMovedIsIgnored();

private:
    // A view of one tab at 1920 x 1080, shown.
    std::unique_ptr<QQuickView> showTab(const QString &tabFile);
    // Replaces the store's whole order list, with the orders marked as sent by a fake terminal.
    void load(const QList<Order> &orders);
    // Order "1" (station "k1", products "a1" and "b1" of the given status) on the All tab,
    // once its card is shown.
    std::unique_ptr<QQuickView> showOneOrder(ProductStatus products);
    // Clicks the middle of the item.
    void tap(QQuickView *view, QQuickItem *item);
    // Clicks a point in scene coordinates, for places that are not the middle of an item, such as
    // a row beside its button or the area outside a dialog.
    void tapAt(QQuickView *view, QPointF scenePoint);
    // The one shown station card of the station hash (and order id, when given).
    QQuickItem *stationCard(QQuickView *view, const QString &stationHash,
                            const QString &orderId = QString());
    // Null when no row, or more than one row, shows the hash. Where a product stands in two cards
    // at once, search inside one card instead.
    QQuickItem *productRow(QQuickView *view, const QString &productHash);
    // The shown station cards of the hash, in scene order.
    QList<QQuickItem *> stationCards(QQuickView *view, const QString &stationHash);
    // The shown open (not abort) station card of the hash, when there is exactly one.
    QQuickItem *openCard(QQuickView *view, const QString &stationHash);
    // Opens the change status dialog on the row, picks the choice and confirms.
    void changeInDialog(QQuickView *view, QQuickItem *row, const QString &choice);
    // The one shown item of that name at or below root, else null.
    QQuickItem *inside(QQuickItem *root, const QString &name);

    // An order with one station whose hashes come from the id: "4" gives station "k4" with
    // products "a4" and "b4". Orders made from different ids can thus be told apart on the board
    // by hash alone.
    Order kitchenOrder(const QString &id, StationStatus status, ProductStatus products) const;

    // Keeps the run's storage in a directory of its own, which is removed along with this object,
    // after cleanupTestCase() has closed the storage.
    QTemporaryDir m_dataDir;
    // Made after the storage is opened and destroyed before it is closed. The tests reach the
    // order store, the layout choice and the track height through it.
    std::unique_ptr<MyAppState> m_state;
    // Null until initTestCase() makes it. A reset() in the middle of a test makes the next
    // comparison see the messages of the next tap alone.
    TerminalFixture *m_terminals = nullptr;
};

// The order matters: the storage opens first, then the application state is made on it. If a check
// here fails, QtTest runs none of the test functions.
void tst_BoardScreen::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
    // The state loads its orders later, from the event loop, which is why this function ends by
    // waiting for them. A test that filled the store before that could find its orders replaced.
    m_state = std::make_unique<MyAppState>();
    m_terminals = new TerminalFixture(this);
    QVERIFY(m_terminals->isListening());
    // The board's texts as the cooks read them.
    QVERIFY(BoardFixture::loadBundledTranslations());
    // The stored orders (none) are loaded on the first event-loop pass.
    QTRY_VERIFY(m_state->ordersLoaded());
}

// Sets the values that tests change, since they live in shared objects: a test that chose "bulk"
// or "vertical" would otherwise hand its choice to the next one.
void tst_BoardScreen::init()
{
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("enabled"));
    m_state->homeViewNotifier()->change(QStringLiteral("horizontal"));
    // Times stand still, so the cards show exactly the stored ones.
    m_state->orderNotifier()->cookingClock()->stop();
    // Drops what the terminals received earlier, so statusMessages() starts empty in the test.
    m_terminals->reset();
}

void tst_BoardScreen::cleanup()
{
    // Updates still on their way are waited for first, so that they do not turn up among the next
    // test's messages.
    QVERIFY(m_terminals->waitForUpdates(TerminalFixture::startedUpdates()));
    // Empties the board, so the next test's view does not open on these orders.
    m_state->orderNotifier()->updateList({});
    m_state->orderNotifier()->cookingClock()->start();
}

void tst_BoardScreen::cleanupTestCase()
{
    // The state goes while the storage is still open, the reverse of the order in initTestCase().
    m_state.reset();
    StorageHelper::instance()->close();
}

// Returns null when the QML does not load or the window does not appear; callers check the result
// before they use it. The returned pointer owns the window, so the tab closes when the test ends.
std::unique_ptr<QQuickView> tst_BoardScreen::showTab(const QString &tabFile)
{
    auto view = std::make_unique<QQuickView>();
    // The Kds module is compiled into the program's resources, and the engine needs this prefix to
    // find it by its import name.
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The root item follows the window's size, which the dialog test relies on when it resizes the
    // window.
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1920, 1080);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/screens/tabs/") + tabFile));
    // A source in the resources is loaded at once, so the status is already final here and the
    // errors can be printed.
    if (view->status() != QQuickView::Ready) {
        qWarning() << view->errors();
        return nullptr;
    }
    view->show();
    // Until the window is exposed, clicks and measured positions would not be dependable.
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// Null when the tab or its card does not come up. The station is stored as new whatever status the
// products get, so a test may begin with products already cooking in a station still marked new.
std::unique_ptr<QQuickView> tst_BoardScreen::showOneOrder(ProductStatus products)
{
    load({kitchenOrder(QStringLiteral("1"), StationStatus::new_, products)});
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    if (!view || !QTest::qWaitFor([&] { return stationCard(view.get(), QStringLiteral("k1")); }))
        return nullptr;
    return view;
}

void tst_BoardScreen::load(const QList<Order> &orders)
{
    // The copy is of the orders, while their products are held by pointer and stay shared. A test
    // can therefore keep an OrderProductPtr it made, load the order, and read on that pointer what
    // a tap did to the line.
    QList<Order> fromA = orders;
    // The address is that of a fake terminal, which is where the status messages compared in the
    // tests arrive.
    for (Order &o : fromA)
        o.senderIp = TerminalFixture::ipA();
    m_state->orderNotifier()->updateList(fromA);
}

// A null item fails the test, but the check returns from this function alone; the calling test
// goes on to its next line.
void tst_BoardScreen::tap(QQuickView *view, QQuickItem *item)
{
    QVERIFY(item);
    // The middle is worked out in the item's own coordinates and then mapped, so it holds wherever
    // the item lies in the scene.
    tapAt(view, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void tst_BoardScreen::tapAt(QQuickView *view, QPointF scenePoint)
{
    // In a QQuickView the scene's coordinates are those of the window, so the point needs no
    // further mapping, just rounding to a whole pixel.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    // The board follows the store on the next event-loop pass.
    QTest::qWait(30);
}

QQuickItem *tst_BoardScreen::stationCard(QQuickView *view, const QString &stationHash,
                                         const QString &orderId)
{
    // The ending without its first letter fits both "stationWidget" of the horizontal layout and
    // "verticalStationWidget" of the vertical one, where the S is a capital.
    const QList<QQuickItem *> cards = findItems(view->rootObject(), [&](QQuickItem *item) {
        return item->objectName().endsWith(QLatin1String("tationWidget"))
                && item->property("stationHash").toString() == stationHash
                && (orderId.isNull() || item->property("orderId").toString() == orderId);
    });
    // Null stands for no card and for several alike. A cancellation can share its hash with the
    // open block; for such a pair use stationCards() or openCard().
    return cards.size() == 1 ? cards.first() : nullptr;
}

QQuickItem *tst_BoardScreen::productRow(QQuickView *view, const QString &productHash)
{
    const QList<QQuickItem *> rows = findItems(
            view->rootObject(), namedWith(QStringLiteral("orderProductWidget"), "productHash",
                                          productHash));
    return rows.size() == 1 ? rows.first() : nullptr;
}

QList<QQuickItem *> tst_BoardScreen::stationCards(QQuickView *view, const QString &stationHash)
{
    // Abort cards and open cards are both returned, and so are repeated copies of a block.
    return findItems(view->rootObject(), [&](QQuickItem *item) {
        return item->objectName().endsWith(QLatin1String("tationWidget"))
                && item->property("stationHash").toString() == stationHash;
    });
}

QQuickItem *tst_BoardScreen::openCard(QQuickView *view, const QString &stationHash)
{
    QList<QQuickItem *> cards = stationCards(view, stationHash);
    // Works on the local list. What remains is the block to be cooked, even when a cancellation
    // with the same hash stands in front of it.
    cards.removeIf([](QQuickItem *card) { return card->property("isAbort").toBool(); });
    return cards.size() == 1 ? cards.first() : nullptr;
}

void tst_BoardScreen::changeInDialog(QQuickView *view, QQuickItem *row, const QString &choice)
{
    QVERIFY(row);
    // Forty pixels in from the left edge lies on the row but clear of its button, which is at the
    // right for a name written left to right. A tap on the button would change the status at once
    // instead of opening the dialog.
    tapAt(view, row->mapToScene(QPointF(40, row->height() / 2)));
    // The dialog hangs on a property of the tab's root and its panel is reached through
    // contentItem. A popup's content is shown in the window's overlay, so a search below the root
    // item would not find it.
    QObject *dialog = view->rootObject()->property("statusDialog").value<QObject *>();
    QVERIFY(dialog);
    // A popup reports opened after its opening transition has ended, so the panel stands still by
    // the time its buttons are tapped.
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *panel = dialog->property("contentItem").value<QQuickItem *>();
    // The choice is the ending of the button's object name: "inProgress" taps
    // statusChoice_inProgress.
    tap(view, inside(panel, QStringLiteral("statusChoice_") + choice));
    tap(view, inside(panel, QStringLiteral("confirmButton")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

QQuickItem *tst_BoardScreen::inside(QQuickItem *root, const QString &name)
{
    // Several matches give null just as none does. On a card with two products, inside(card,
    // "productButton") is null although two buttons are there; count those with findItems().
    const QList<QQuickItem *> items = findItems(root, named(name));
    return items.size() == 1 ? items.first() : nullptr;
}


Order tst_BoardScreen::kitchenOrder(const QString &id, StationStatus status,
                                    ProductStatus products) const
{
    // The two lines differ on purpose in count (1 and 2) and in cooking time (300 and 120
    // seconds), so a result shows which line it came from.
    return order(id, QStringLiteral("c") + id,
                 {station(QStringLiteral("k") + id,
                          {line(QStringLiteral("a") + id, products, 1, 300),
                           line(QStringLiteral("b") + id, products, 2, 120)},
                          status)});
}

void tst_BoardScreen::allTabControlsByManagementType_data()
{
    QTest::addColumn<QString>("management");
    QTest::addColumn<bool>("stationButton");
    QTest::addColumn<bool>("productButtons");
    // Here the card offers buttons on its product rows but none for the whole station; "bulk" is
    // the reverse, and "singleBulk" has both.
    QTest::newRow("single") << QStringLiteral("single") << false << true;
    QTest::newRow("bulk") << QStringLiteral("bulk") << true << false;
    QTest::newRow("singleBulk") << QStringLiteral("singleBulk") << true << true;
}

void tst_BoardScreen::allTabControlsByManagementType()
{
    QFETCH(QString, management);
    QFETCH(bool, stationButton);
    QFETCH(bool, productButtons);
    StorageHelper::instance()->setManagementType(management);
    auto view = showOneOrder(ProductStatus::new_);
    QVERIFY(view);

    QQuickItem *card = stationCard(view.get(), QStringLiteral("k1"));
    QVERIFY(card);
    // Turns the lookup into a yes or no, so one comparison covers both the type that shows the
    // button and the type that hides it.
    QCOMPARE(inside(card, QStringLiteral("receiveAllButton")) != nullptr, stationButton);
    // The card holds two products, so there is one button per row or none at all.
    QCOMPARE(findItems(card, named(QStringLiteral("productButton"))).size(),
             productButtons ? 2 : 0);

    // The other tabs offer product buttons whatever the management type.
    m_state->orderNotifier()->setStationStatus(m_state->orderNotifier()->getOrders().first(),
                                               m_state->orderNotifier()->getOrders().first().stations.first(),
                                               ProductStatus::inProgress, StationStatus::inProgress);
    // The store was moved on directly rather than by taps, because no single button exists in all
    // three management types to do it.
    auto cooking = showTab(QStringLiteral("CookingOrders.qml"));
    QVERIFY(cooking);
    QQuickItem *cookingCard = nullptr;
    // QTRY_VERIFY evaluates its condition again on each retry, so the assignment inside leaves the
    // pointer from the lookup that succeeded. The doubled parentheses mark the assignment as
    // meant.
    QTRY_VERIFY((cookingCard = stationCard(cooking.get(), QStringLiteral("k1"))));
    QCOMPARE(findItems(cookingCard, named(QStringLiteral("productButton"))).size(), 2);
    // Even for "bulk" this tab has no button for the whole station: both the ready and the receive
    // button are absent.
    QVERIFY(!inside(cookingCard, QStringLiteral("stationReadyButton")));
    QVERIFY(!inside(cookingCard, QStringLiteral("receiveAllButton")));
}

void tst_BoardScreen::receiveAllThenReady_data()
{
    QTest::addColumn<QString>("management");
    // "single" has no row, as its card has no button to receive the whole station.
    QTest::newRow("bulk") << QStringLiteral("bulk");
    QTest::newRow("singleBulk") << QStringLiteral("singleBulk");
}

// Takes a station through both of its buttons, new to in progress to ready, and checks the store,
// the products and the message after each tap.
void tst_BoardScreen::receiveAllThenReady()
{
    QFETCH(QString, management);
    StorageHelper::instance()->setManagementType(management);
    auto view = showOneOrder(ProductStatus::new_);
    QVERIFY(view);
    QQuickItem *card = stationCard(view.get(), QStringLiteral("k1"));
    QVERIFY(card);

    tap(view.get(), inside(card, QStringLiteral("receiveAllButton")));
    const Station &stored = m_state->orderNotifier()->getOrders().first().stations.first();
    QCOMPARE(stored.status, StationStatus::inProgress);
    QCOMPARE(stored.orderProducts.at(0)->status, ProductStatus::inProgress);
    QCOMPARE(stored.orderProducts.at(1)->status, ProductStatus::inProgress);
    // One tap sends one message that names both lines, not a message per product. The text reads
    // as the status, a colon and the product hashes joined by commas.
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("IN_PROGRESS:a1,b1")});

    // The card now shows the finish bar with the station's timer from the largest time.
    QTRY_VERIFY((card = stationCard(view.get(), QStringLiteral("k1")))
                && inside(card, QStringLiteral("stationReadyButton")));
    // The lines take 300 and 120 seconds; the station shows the larger, and 300 seconds are 5
    // minutes.
    QCOMPARE(inside(card, QStringLiteral("stationTimerText"))->property("text").toString(),
             QStringLiteral("05:00"));
    // Clears the first message, so the comparison below holds the second tap's message alone.
    m_terminals->reset();
    tap(view.get(), inside(card, QStringLiteral("stationReadyButton")));
    QCOMPARE(m_state->orderNotifier()->getOrders().first().stations.first().status,
             StationStatus::ready);
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("READY:a1,b1")});
    // A station with everything ready leaves the All tab.
    QTRY_VERIFY(!stationCard(view.get(), QStringLiteral("k1")));
}

void tst_BoardScreen::longTimesShowTheirHours_data()
{
    QTest::addColumn<qint64>("cookingTime");
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<QString>("shown");

    // One second short of an hour keeps the form without hours: 3599 is 59 * 60 + 59.
    QTest::newRow("under an hour") << qint64(3599) << false << QStringLiteral("59:59");
    // 89 * 60 + 57 is 5397 seconds, that is 3600 + 29 * 60 + 57. A text that dropped the hour
    // would read 29:57.
    QTest::newRow("a long braise just started") << qint64(89 * 60 + 57) << false
                                                << QStringLiteral("1:29:57");
    // 65 * 60 + 6 is 3906 seconds, or 3600 + 5 * 60 + 6: the minutes keep their leading zero
    // behind the hour. The text of a late product carries no sign.
    QTest::newRow("an hour late") << qint64(65 * 60 + 6) << true << QStringLiteral("1:05:06");
    // 90000 seconds: the hours run on past 24 instead of turning into days.
    QTest::newRow("a day late") << qint64(25 * 3600) << true << QStringLiteral("25:00:00");
}

// The product row's countdown and the station's timer read the hours, not the minutes of
// the hour alone.
void tst_BoardScreen::longTimesShowTheirHours()
{
    QFETCH(qint64, cookingTime);
    QFETCH(bool, delayed);
    QFETCH(QString, shown);

    OrderProductPtr braise = line(QStringLiteral("a1"), ProductStatus::inProgress, 1, cookingTime);
    // Set before load(), so the board draws the line as late from the start. The clock is stopped
    // in init(), so the time stays as given.
    braise->isDelay = delayed;
    load({order(QStringLiteral("1"), QStringLiteral("c1"),
                {station(QStringLiteral("k1"), {braise}, StationStatus::inProgress)})});
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = productRow(view.get(), QStringLiteral("a1"))));
    // The expected text can be exact because nothing counts down while the view opens.
    QCOMPARE(inside(row, QStringLiteral("productTime"))->property("text").toString(), shown);
    QQuickItem *card = stationCard(view.get(), QStringLiteral("k1"));
    QVERIFY(card);
    // The station has this one product, so its largest time is the product's own.
    QCOMPARE(inside(card, QStringLiteral("stationTimerText"))->property("text").toString(), shown);
}

void tst_BoardScreen::productStartAndFinishButtons()
{
    auto view = showOneOrder(ProductStatus::new_);
    QVERIFY(view);
    QQuickItem *row = productRow(view.get(), QStringLiteral("a1"));
    QVERIFY(row);
    // The store's own product object, kept over the taps. Its status can be read directly, while
    // the row that draws it is looked up anew after each change.
    OrderProductPtr a = m_state->orderNotifier()->getOrders().first().stations.first().orderProducts.first();

    // The same button name serves both steps: the first tap starts the product and the next one
    // finishes it.
    tap(view.get(), inside(row, QStringLiteral("productButton")));
    QCOMPARE(a->status, ProductStatus::inProgress);
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("IN_PROGRESS:a1")});
    // The row now shows its cooking time over the finish button.
    QTRY_VERIFY((row = productRow(view.get(), QStringLiteral("a1")))
                && row->property("showCookingTime").toBool());
    // a1 was made with 300 seconds, and starting it does not alter that time.
    QCOMPARE(inside(row, QStringLiteral("productTime"))->property("text").toString(),
             QStringLiteral("05:00"));

    m_terminals->reset();
    tap(view.get(), inside(row, QStringLiteral("productButton")));
    QCOMPARE(a->status, ProductStatus::ready);
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("READY:a1")});
    // A ready product's grey check mark does nothing.
    QTRY_VERIFY((row = productRow(view.get(), QStringLiteral("a1")))
                && inside(row, QStringLiteral("readyCheck")));
    // The check mark has taken the button's place, so the row offers nothing more to press.
    QVERIFY(!inside(row, QStringLiteral("productButton")));
    m_terminals->reset();
    // The tap goes to the check mark itself, and the product has to stay ready.
    tap(view.get(), inside(row, QStringLiteral("readyCheck")));
    QCOMPARE(a->status, ProductStatus::ready);
}

// The columns give the status before, the ending of the choice's object name, the status after and
// the one message expected. A step back from cooking to new is among the rows and is sent to the
// terminal like the steps forward.
void tst_BoardScreen::dialogChoices_data()
{
    QTest::addColumn<ProductStatus>("from");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<ProductStatus>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("new to in progress") << ProductStatus::new_ << QStringLiteral("inProgress")
                                        << ProductStatus::inProgress
                                        << QStringLiteral("IN_PROGRESS:a1");
    QTest::newRow("in progress to ready") << ProductStatus::inProgress << QStringLiteral("ready")
                                          << ProductStatus::ready << QStringLiteral("READY:a1");
    QTest::newRow("in progress back to new") << ProductStatus::inProgress
                                             << QStringLiteral("new_") << ProductStatus::new_
                                             << QStringLiteral("NEW:a1");
}

void tst_BoardScreen::dialogChoices()
{
    QFETCH(ProductStatus, from);
    QFETCH(QString, choice);
    QFETCH(ProductStatus, to);
    QFETCH(QString, message);
    auto view = showOneOrder(from);
    QVERIFY(view);
    QQuickItem *row = productRow(view.get(), QStringLiteral("a1"));
    QVERIFY(row);
    OrderProductPtr a = m_state->orderNotifier()->getOrders().first().stations.first().orderProducts.first();
    // Written straight into the stored product. 77 differs from the 300 seconds the line was made
    // with, so the end of the test can tell a time that was kept from one that was set back.
    a->cookingTime = 77;

    // A tap on the row beside its button opens the dialog.
    tapAt(view.get(), row->mapToScene(QPointF(40, row->height() / 2)));
    // The same steps as in changeInDialog(), spelled out here because the choices on offer are
    // checked between opening and confirming.
    QObject *dialog = view->rootObject()->property("statusDialog").value<QObject *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *panel = dialog->property("contentItem").value<QQuickItem *>();
    // Of new, in progress and ready, the status the product already has is left out, so two
    // choices remain.
    QCOMPARE(findItems(panel, [](QQuickItem *item) {
                 return item->objectName().startsWith(QLatin1String("statusChoice_"));
             }).size(), 2);
    QVERIFY(!inside(panel, QStringLiteral("statusChoice_") + statusName(from)));

    tap(view.get(), inside(panel, QStringLiteral("statusChoice_") + choice));
    // The choice takes effect with this confirmation, and the test compares the store once the
    // dialog has closed.
    tap(view.get(), inside(panel, QStringLiteral("confirmButton")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(a->status, to);
    // Going back to new restores the full 300 seconds, while the other two changes keep the 77
    // that were left.
    QCOMPARE(a->cookingTime, to == ProductStatus::new_ ? 300 : 77);
    // One message for one product: the other line of the station, b1, is not named.
    QCOMPARE(statusMessages(m_terminals), QStringList{message});
}

void tst_BoardScreen::dialogWithoutChoiceOrTapOutsideChangesNothing()
{
    auto view = showOneOrder(ProductStatus::new_);
    QVERIFY(view);
    QQuickItem *row = productRow(view.get(), QStringLiteral("b1"));
    QVERIFY(row);
    QObject *dialog = view->rootObject()->property("statusDialog").value<QObject *>();
    // Created after the order is loaded and shown, so the count covers nothing but the two visits
    // to the dialog.
    QSignalSpy changed(m_state->orderNotifier(), &OrderNotifier::changed);

    tapAt(view.get(), row->mapToScene(QPointF(40, row->height() / 2)));
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *panel = dialog->property("contentItem").value<QQuickItem *>();
    // Confirming without having picked a status closes the dialog, the first of the two ways out
    // tested here.
    tap(view.get(), inside(panel, QStringLiteral("confirmButton")));
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // The row is still the one found at the start: nothing in the store has changed, so there was
    // no reason to look it up again.
    tapAt(view.get(), row->mapToScene(QPointF(40, row->height() / 2)));
    QTRY_VERIFY(dialog->property("opened").toBool());
    tapAt(view.get(), QPointF(20, 1060)); // beside the panel
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // Stronger than comparing the products alone: the store did not even announce a change.
    QCOMPARE(changed.count(), 0);
    for (const OrderProductPtr &p : m_state->orderNotifier()->getOrders().first().stations.first().orderProducts)
        QCOMPARE(p->status, ProductStatus::new_);
    QCOMPARE(statusMessages(m_terminals), QStringList());
}

void tst_BoardScreen::dialogIsThreeQuartersOfTheWindowHigh_data()
{
    QTest::addColumn<QSize>("window");
    // The widths expected are 810, 576 and 450 pixels, three quarters of 1080, 768 and 600.
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("800x600") << QSize(800, 600);
}

// The change status dialog is as wide as three quarters of the window's height, whatever
// the window.
void tst_BoardScreen::dialogIsThreeQuartersOfTheWindowHigh()
{
    QFETCH(QSize, window);
    auto view = showOneOrder(ProductStatus::new_);
    QVERIFY(view);
    // The tab opens at 1920 x 1080 and is resized afterwards, so the dialog has to go by the
    // window's present height and not by the one it was made with.
    view->resize(window);
    QTRY_COMPARE(view->rootObject()->height(), qreal(window.height()));
    QQuickItem *row = nullptr;
    // Looked up after the resize, since a new window size can lay out the cards anew.
    QTRY_VERIFY((row = productRow(view.get(), QStringLiteral("b1"))));
    // Lets the layout settle, because the tap point is taken from the row's position just once.
    QTest::qWait(100);
    tapAt(view.get(), row->mapToScene(QPointF(40, row->height() / 2)));
    QObject *dialog = view->rootObject()->property("statusDialog").value<QObject *>();
    QTRY_VERIFY(dialog->property("opened").toBool());
    // Dividing by 4.0 keeps the fraction; with whole numbers a height that is not a multiple of
    // four would be cut off.
    QCOMPARE(dialog->property("width").toReal(), window.height() * 3 / 4.0);
    // On the screen, whole.
    auto *panel = dialog->property("contentItem").value<QQuickItem *>();
    // The panel's box in scene coordinates, so it can be held against a window rectangle that
    // starts at (0, 0).
    const QRectF box = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    QVERIFY2(QRectF(QPointF(0, 0), QSizeF(window)).contains(box), qPrintable(QDebug::toString(box)));
}

void tst_BoardScreen::abortStationCard()
{
    OrderProductPtr cancelled = line(QStringLiteral("a1"), ProductStatus::new_, 1);
    // A count of 1, the whole quantity of a1 in the open block, so confirming the cancellation
    // removes that line altogether.
    cancelled->isAbort = true;
    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_);
    // The last argument makes this the abort block, and it is put in front of the order's own
    // station.
    Station abort = station(QStringLiteral("x1"), {cancelled}, StationStatus::new_, true);
    o.stations.prepend(abort);
    // The order's own station is last after the prepend. It takes the abort block's hash, so both
    // cards answer to "x1".
    o.stations.last().stationHash = QStringLiteral("x1");
    // Both types are tried because each shows a different set of buttons on an open card, while
    // the abort card has to look the same in both. The tap in the loop changes nothing, so the
    // same order can be loaded again.
    for (const char *type : {"single", "bulk"}) {
        StorageHelper::instance()->setManagementType(QString::fromLatin1(type));
        load({o});
        auto view = showTab(QStringLiteral("AllOrders.qml"));
        QVERIFY(view);
        QQuickItem *card = nullptr;
        // Found by its isAbort property and not with stationCard(), which gives null here as two
        // cards share the hash. value(0) gives null while the list is still empty.
        QTRY_VERIFY((card = findItems(view->rootObject(), [](QQuickItem *item) {
                                return item->objectName() == QLatin1String("stationWidget")
                                        && item->property("isAbort").toBool();
                            }).value(0)));
        // Never a product button, never the dialog.
        QVERIFY(findItems(card, named(QStringLiteral("productButton"))).isEmpty());
        // The abort block has one product, so the single-match lookup finds its row.
        QQuickItem *row = inside(card, QStringLiteral("orderProductWidget"));
        QVERIFY(row);
        // On an open card a tap on the row would bring up the status dialog.
        tap(view.get(), row);
        QVERIFY(!view->rootObject()->property("statusDialog").value<QObject *>()->property("visible").toBool());
        QVERIFY(inside(card, QStringLiteral("abortAllButton")));
        // The window is closed before the list is emptied, so each round starts with a new view.
        view.reset();
        m_state->orderNotifier()->updateList({});
    }

    // Loaded once more for the second half, where the cancellation is confirmed from the Abort
    // tab.
    load({o});
    auto view = showTab(QStringLiteral("AbortOrders.qml"));
    QVERIFY(view);
    QQuickItem *card = nullptr;
    // This tab shows the abort block without the open one, so the shared hash is unique here.
    QTRY_VERIFY((card = stationCard(view.get(), QStringLiteral("x1"))));
    tap(view.get(), inside(card, QStringLiteral("abortAllButton")));
    // The cancelled line is gone, the rest of its block stays to be cooked; the abort block is
    // ready and shows no button.
    const Order stored = m_state->orderNotifier()->getOrders().first();
    QCOMPARE(stationHashes(stored), (QStringList{QStringLiteral("x1"), QStringLiteral("x1")}));
    // The abort block stays in the order as ready; it is not removed by the confirmation.
    QCOMPARE(stored.stations.first().status, StationStatus::ready);
    // a1 had a count of 1 and 1 was cancelled, so nothing is left of it. b1 was not cancelled and
    // stays.
    QCOMPARE(hashesOf(stored.stations.last()), QStringList{QStringLiteral("b1")});
    QTRY_VERIFY((card = stationCard(view.get(), QStringLiteral("x1")))
                && !inside(card, QStringLiteral("abortAllButton")));
    // Confirming a cancellation sends no status message.
    QCOMPARE(statusMessages(m_terminals), QStringList());
}

void tst_BoardScreen::productMovesBetweenTabs()
{
    load({kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_)});
    // Three windows on one store, so a tap in one has to show up in the others without a reload.
    auto all = showTab(QStringLiteral("AllOrders.qml"));
    auto cooking = showTab(QStringLiteral("CookingOrders.qml"));
    auto ready = showTab(QStringLiteral("ReadyOrders.qml"));
    QVERIFY(all && cooking && ready);
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = productRow(all.get(), QStringLiteral("a1"))));
    // a1 is still new, so the Cooking tab has no row for it yet.
    QVERIFY(!productRow(cooking.get(), QStringLiteral("a1")));

    tap(all.get(), inside(row, QStringLiteral("productButton")));
    QTRY_VERIFY((row = productRow(cooking.get(), QStringLiteral("a1"))));
    // b1 belongs to the same station but was not started: the tab goes by the product, not by its
    // station.
    QVERIFY(!productRow(cooking.get(), QStringLiteral("b1")));

    // Finished from the Cooking tab: it leaves it for the Ready tab, and stays in All.
    tap(cooking.get(), inside(row, QStringLiteral("productButton")));
    QTRY_VERIFY(productRow(ready.get(), QStringLiteral("a1")));
    QTRY_VERIFY(!productRow(cooking.get(), QStringLiteral("a1")));
    QVERIFY(productRow(all.get(), QStringLiteral("a1")));
    // The first message came from a tap in the All tab and the second from the Cooking tab, and
    // they arrived in that order.
    QCOMPARE(statusMessages(m_terminals), (QStringList{QStringLiteral("IN_PROGRESS:a1"), QStringLiteral("READY:a1")}));
}

void tst_BoardScreen::positionBarFromFourOrders()
{
    QList<Order> orders;
    // Three orders need no position bar; the fourth brings it. Cards of 455 pixels take 1820 of
    // the window's 1920 when four stand side by side.
    for (int i = 1; i <= 3; ++i)
        orders.append(kitchenOrder(QString::number(i), StationStatus::new_, ProductStatus::new_));
    load(orders);
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QTRY_COMPARE(findItems(view->rootObject(), named(QStringLiteral("fullOrderWidget"))).size(), 3);
    QVERIFY(findItems(view->rootObject(), named(QStringLiteral("showCountWidget"))).isEmpty());

    orders.append(kitchenOrder(QStringLiteral("4"), StationStatus::new_, ProductStatus::new_));
    load(orders);
    // A single text is expected, so this also proves that one bar and not two is shown.
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 1-4 of 4"));

    // The text names the cards at least half in view; the back-to-start button brings the
    // first order back.
    auto *list = findItems(view->rootObject(), named(QStringLiteral("orderList"))).value(0);
    QVERIFY(list);
    // Read from the tab, so the shifts below are measured in cards and not in pixels fixed here.
    const double itemWidth = view->rootObject()->property("itemWidth").toDouble();
    for (int i = 5; i <= 8; ++i)
        orders.append(kitchenOrder(QString::number(i), StationStatus::new_, ProductStatus::new_));
    load(orders);
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 1-4 of 8"));
    // Half a card further, the first card is still half in view and the fifth has come half in, so
    // five are named.
    list->setProperty("contentX", list->property("contentX").toDouble() + itemWidth / 2);
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 1-5 of 8"));
    // Together with the shift before, this is two and a half cards from the start: the third is
    // just half in view and the seventh still less than half.
    list->setProperty("contentX", list->property("contentX").toDouble() + itemWidth * 2);
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 3-6 of 8"));
    tap(view.get(), findItems(view->rootObject(), named(QStringLiteral("backToStartButton"))).value(0));
    // The start is a contentX of -16 and not 0, as for a list with a left margin; a return to 0
    // would leave the board slightly scrolled.
    QTRY_COMPARE(list->property("contentX").toDouble(), -16.0);
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 1-4 of 8"));

    // At the end of a long board, and after the clearing took most of it away, the text still
    // names the cards in view.
    for (int i = 9; i <= 66; ++i)
        orders.append(kitchenOrder(QString::number(i), StationStatus::new_, ProductStatus::new_));
    load(orders);
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 1-4 of 66"));
    // Goes through the list's own method, since the end of a long list rests on estimated sizes
    // and is not easily worked out from outside.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 63-66 of 66"));
    // Sixty-one orders vanish while the view stands at the far end. The list has to fall back to
    // its new end, and the text has to follow it: cards 2 to 5 of 5.
    orders = orders.mid(0, 5);
    load(orders);
    QTRY_COMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("positionText")))),
                 QStringLiteral("Orders 2-5 of 5"));
}

void tst_BoardScreen::backToStartWithWideOrders_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("wide"); // orders whose stations wrap into more columns
    // The numbers in the list are order ids counted from 1, so this makes the third of six orders
    // wide.
    QTest::newRow("one wide of six") << 6 << QList<int>{3};
    QTest::newRow("every other of twelve") << 12 << QList<int>{2, 4, 6, 8, 10, 12};
    // Here the order that the button goes back to is itself the wide one.
    QTest::newRow("the first wide") << 6 << QList<int>{1};
}

void tst_BoardScreen::backToStartWithWideOrders()
{
    // Orders of different widths: every other one has so many stations that they wrap into
    // further columns, so the list can only estimate where its start lies.
    QFETCH(int, count);
    QFETCH(QList<int>, wide);
    QList<Order> orders;
    for (int i = 1; i <= count; ++i) {
        Order o = kitchenOrder(QString::number(i), StationStatus::new_, ProductStatus::new_);
        // For an order that is not in the list the condition fails at once and no station is
        // added. A wide order gets four more, five in all.
        for (int extra = 0; wide.contains(i) && extra < 4; ++extra) {
            // Order 3 gives "3x0" to "3x3", so the added stations are "k3x0" and so on, and no
            // hash repeats within the board.
            const QString key = QString::number(i) + QLatin1Char('x') + QString::number(extra);
            o.stations.append(station(QStringLiteral("k") + key,
                                      {line(QStringLiteral("a") + key),
                                       line(QStringLiteral("b") + key),
                                       line(QStringLiteral("c") + key)}));
        }
        orders.append(o);
    }
    load(orders);
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    auto *list = findItems(view->rootObject(), named(QStringLiteral("orderList"))).value(0);
    QVERIFY(list);
    QTRY_VERIFY(!findItems(view->rootObject(), named(QStringLiteral("showCountWidget"))).isEmpty());
    // Station k1 is the first block of the first order, so its place stands for the start of the
    // board.
    QQuickItem *first = stationCard(view.get(), QStringLiteral("k1"));
    QVERIFY(first);
    // The place on the screen is remembered instead of contentX, because a list with estimated
    // widths may shift its origin and give the start another contentX.
    const double startX = first->mapToScene(QPointF(0, 0)).x();

    // Far along the list, as a drag of the thumb takes it, in steps so that the list lays
    // out the cards on the way and the first ones are no longer made.
    for (int step = 0; step < 40; ++step) {
        // Read again at each step, as the content's width and origin are corrected while further
        // cards are laid out.
        const double end = list->property("contentWidth").toDouble()
                + list->property("originX").toDouble() - list->width();
        const double x = list->property("contentX").toDouble();
        if (x >= end)
            break;
        // Clamped to the end, so the last step does not push the list past its content.
        list->setProperty("contentX", std::min(end, x + list->width() / 2));
        QTest::qWait(20);
    }
    // An item merely out of the window still counts as shown in findItems(), so null means the
    // list has let the first card go and has to make it again.
    QTRY_VERIFY(!stationCard(view.get(), QStringLiteral("k1")));
    tap(view.get(), findItems(view->rootObject(), named(QStringLiteral("backToStartButton"))).value(0));
    QTRY_VERIFY(stationCard(view.get(), QStringLiteral("k1")));
    // The card has to lie exactly where it lay at first; merely having it somewhere in view would
    // not do.
    QTRY_COMPARE(stationCard(view.get(), QStringLiteral("k1"))->mapToScene(QPointF(0, 0)).x(),
                 startX);
}

void tst_BoardScreen::trackDragAndHeight()
{
    QList<Order> orders;
    // Twelve cards of 455 pixels are far wider than the window, so there is plenty to scroll.
    for (int i = 1; i <= 12; ++i)
        orders.append(kitchenOrder(QString::number(i), StationStatus::new_, ProductStatus::new_));
    load(orders);
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QQuickItem *track = nullptr;
    QTRY_VERIFY((track = inside(view->rootObject(), QStringLiteral("scrollTrack"))));
    auto *list = inside(view->rootObject(), QStringLiteral("orderList"));
    auto *bar = inside(view->rootObject(), QStringLiteral("showCountWidget"));
    QVERIFY(list && bar);

    // Dragging the thumb (at the start of the track, beside the back-to-start button) scrolls.
    const double before = list->property("contentX").toDouble();
    // A hundred pixels in lies on the thumb, which starts at the left end of the track, and clear
    // of the back-to-start button.
    const QPoint from = track->mapToScene(QPointF(100, track->height() / 2)).toPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
    // Ten moves of 40 pixels, 10 ms apart. A single jump might not be taken for a drag.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(view.get(), from + QPoint(step * 40, 0), 10);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(400, 0));
    // The list has to travel further than the 400 pixels the mouse did, since the track stands for
    // a content much longer than itself.
    QTRY_VERIFY(list->property("contentX").toDouble() > before + 400);

    // The track button makes the track taller, and a second tap brings the height back.
    const bool expanded = m_state->trackHeightNotifier()->isExpanded();
    const double height = track->height();
    // The bar beside the track keeps the same height, before and after the change.
    QCOMPARE(bar->height(), height);
    tap(view.get(), inside(bar, QStringLiteral("trackButton")));
    QCOMPARE(m_state->trackHeightNotifier()->isExpanded(), !expanded);
    // With a window height of 1080 the low track is 45 pixels and the tall one 180; the tap leads
    // to the one it was not.
    QTRY_COMPARE(track->height(), expanded ? 1080.0 / 24 : 1080.0 / 6);
    QCOMPARE(bar->height(), track->height());
    // The second tap also puts the shared height back for the tests that follow.
    tap(view.get(), inside(bar, QStringLiteral("trackButton")));
    QTRY_COMPARE(track->height(), height);
}

void tst_BoardScreen::cardsAreTheItemWidth()
{
    auto view = showOneOrder(ProductStatus::new_);
    QVERIFY(view);
    // The card is measured itself, so a right formula that the scene does not apply would still
    // show up.
    QQuickItem *card = stationCard(view.get(), QStringLiteral("k1"));
    QVERIFY(card);
    // A 1920-pixel window gives 455-pixel cards (1280 pixels: see the QML width test).
    QCOMPARE(OrderHelper::instance()->getItemWidth(view->width()), 455.0);
    // The station card and the order's header above it have to match the computed width, so that
    // they line up.
    QCOMPARE(card->width(), 455.0);
    QCOMPARE(findItems(view->rootObject(), named(QStringLiteral("orderNoWidget"))).value(0)->width(),
             455.0);
}

void tst_BoardScreen::headerLines()
{
    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_);
    // The word "null" sent as text and an empty text are both used here, and both have to leave
    // their line out of the header.
    o.orderNumber = QStringLiteral("null");
    o.dailyId = QString();
    o.waiterName = QStringLiteral("Anna");
    o.tableName = QStringLiteral("T4");
    Order other = kitchenOrder(QStringLiteral("2"), StationStatus::new_, ProductStatus::new_);
    other.orderNumber = QStringLiteral("A-7");
    other.dailyId = QStringLiteral("12");
    load({o, other});
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QList<QQuickItem *> headers;
    // The headers come in the order of the list, so index 0 belongs to the first order and index 1
    // to the second.
    QTRY_COMPARE((headers = findItems(view->rootObject(), named(QStringLiteral("orderNoWidget")))).size(), 2);
    QVERIFY(!inside(headers.at(0), QStringLiteral("orderNumberLine")));
    QVERIFY(!inside(headers.at(0), QStringLiteral("dailyIdLine")));
    // Waiter and table share one text, joined by a slash.
    QCOMPARE(inside(headers.at(0), QStringLiteral("waiterTable"))->property("text").toString(),
             QStringLiteral("Anna / T4"));
    // Just the ending is compared, so the label in front of the number may be worded freely.
    QVERIFY(inside(headers.at(1), QStringLiteral("orderNumberLine"))->property("text").toString()
                    .endsWith(QStringLiteral(": A-7")));
    QVERIFY(inside(headers.at(1), QStringLiteral("dailyIdLine"))->property("text").toString()
                    .endsWith(QStringLiteral(": 12")));
}

void tst_BoardScreen::verticalLayout()
{
    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_);
    // A second station whose hash and product differ from the first one's, so the message at the
    // end shows which card was tapped.
    o.stations.append(station(QStringLiteral("bar1"), {line(QStringLiteral("c1"))}));
    load({o});
    // Switched before the tab opens; init() brings back "horizontal" for the next test.
    m_state->homeViewNotifier()->change(QStringLiteral("vertical"));
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QList<QQuickItem *> cards;
    QTRY_COMPARE((cards = findItems(view->rootObject(), named(QStringLiteral("verticalStationWidget")))).size(), 2);
    // Side by side, each 40 % of the window wide.
    QCOMPARE(cards.at(0)->width(), 1920 * 0.4);
    // The second card lies further right and, as checked next, at the same height: stations run
    // sideways within the order.
    QVERIFY(cards.at(1)->mapToScene(QPointF()).x() > cards.at(0)->mapToScene(QPointF()).x());
    QCOMPARE(cards.at(0)->mapToScene(QPointF()).y(), cards.at(1)->mapToScene(QPointF()).y());
    QVERIFY(findItems(view->rootObject(), named(QStringLiteral("stationWidget"))).isEmpty());

    // The button of the second card has to reach the order's second station, which is also its
    // last.
    tap(view.get(), inside(cards.at(1), QStringLiteral("receiveAllButton")));
    QCOMPARE(m_state->orderNotifier()->getOrders().first().stations.last().status,
             StationStatus::inProgress);
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("IN_PROGRESS:c1")});
}

void tst_BoardScreen::pressesReachTheBlockBehindACancellation()
{
    // The POS cancelled one of the two products of the open block: the abort block, with the
    // same hash, stands in front of it.
    OrderProductPtr cancelled = line(QStringLiteral("a1"), ProductStatus::new_, 1);
    cancelled->isAbort = true;
    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_);
    o.stations.prepend(station(QStringLiteral("k1"), {cancelled}, StationStatus::new_, true));
    load({o});
    // A copy of the order, whose products are shared with the store. a and b therefore follow each
    // tap, while the station's status in this copy does not.
    const Order stored = m_state->orderNotifier()->getOrders().first();
    const OrderProductPtr a = stored.stations.at(1).orderProducts.at(0);
    const OrderProductPtr b = stored.stations.at(1).orderProducts.at(1);
    // Asks the store anew at each call, because a station's status cannot be read from the copy
    // above.
    auto storedStation = [this](int i) {
        return m_state->orderNotifier()->getOrders().first().stations.at(i);
    };
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = openCard(view.get(), QStringLiteral("k1"))));
    // Both cards have the hash k1, which is why the test goes through openCard().
    QCOMPARE(stationCards(view.get(), QStringLiteral("k1")).size(), 2);

    tap(view.get(), inside(card, QStringLiteral("receiveAllButton")));
    QCOMPARE(storedStation(1).status, StationStatus::inProgress);
    QCOMPARE(a->status, ProductStatus::inProgress);
    QCOMPARE(b->status, ProductStatus::inProgress);
    // a1 appears once: the cancelled line of the same hash is neither started nor reported.
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("IN_PROGRESS:a1,b1")});

    // The product button finishes the open line, not the cancelled one of the same hash.
    m_terminals->reset();
    QTRY_VERIFY((card = openCard(view.get(), QStringLiteral("k1")))
                && inside(card, QStringLiteral("stationReadyButton")));
    // Searched inside the open card, since a1 has a row in both cards and productRow() would give
    // null.
    QQuickItem *row = findItems(card, namedWith(QStringLiteral("orderProductWidget"),
                                                "productHash", QStringLiteral("a1")))
                              .value(0);
    QVERIFY(row);
    tap(view.get(), inside(row, QStringLiteral("productButton")));
    // Finishing one product leaves the station open: b1 is still cooking, so the card stays on the
    // tab for the next step.
    QCOMPARE(a->status, ProductStatus::ready);
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("READY:a1")});

    // The dialog of the open card's row sets that row back.
    m_terminals->reset();
    QTRY_VERIFY((card = openCard(view.get(), QStringLiteral("k1"))));
    // The row is found again after the redraw, and the dialog has to change the product behind
    // that very row, not the cancelled one.
    changeInDialog(view.get(),
                   findItems(card, namedWith(QStringLiteral("orderProductWidget"), "productHash",
                                             QStringLiteral("a1")))
                           .value(0),
                   QStringLiteral("inProgress"));
    QCOMPARE(a->status, ProductStatus::inProgress);
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("IN_PROGRESS:a1")});

    // The block is now cooking as a whole again, with a1 set back, so finishing it reports both
    // lines.
    m_terminals->reset();
    QTRY_VERIFY((card = openCard(view.get(), QStringLiteral("k1"))));
    tap(view.get(), inside(card, QStringLiteral("stationReadyButton")));
    QCOMPARE(storedStation(1).status, StationStatus::ready);
    QCOMPARE(a->status, ProductStatus::ready);
    QCOMPARE(b->status, ProductStatus::ready);
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("READY:a1,b1")});

    // The cancellation waits for its own confirmation all along.
    QCOMPARE(storedStation(0).status, StationStatus::new_);
    QCOMPARE(cancelled->status, ProductStatus::new_);
    QTRY_VERIFY(!openCard(view.get(), QStringLiteral("k1")));
    // The finished block has left the tab, and what remains under the hash is the abort card.
    QCOMPARE(stationCards(view.get(), QStringLiteral("k1")).size(), 1);
}

void tst_BoardScreen::finishOnOneCopyOfAResentReceiptFinishesBoth()
{
    // A resent receipt: its block twice, the newer copy (new) in front of the older one
    // (cooking).
    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::inProgress,
                           ProductStatus::inProgress);
    // A second call makes new product objects with the same hashes, so the two copies can hold
    // different statuses.
    const Order resent = kitchenOrder(QStringLiteral("1"), StationStatus::new_,
                                      ProductStatus::new_);
    // The newer copy becomes station 0 and the cooking one station 1; the checks below go by these
    // positions.
    o.stations.prepend(resent.stations.first());
    load({o});
    // Kept for its products, which are shared with the store; the stations' own statuses are read
    // later from a fresh copy.
    const Order stored = m_state->orderNotifier()->getOrders().first();
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QList<QQuickItem *> cards;
    QTRY_COMPARE((cards = stationCards(view.get(), QStringLiteral("k1"))).size(), 2);
    QQuickItem *older = nullptr;
    // Both cards have the same hash, so they are told apart by their buttons: the finish button
    // belongs to the copy that is cooking.
    for (QQuickItem *card : cards) {
        if (inside(card, QStringLiteral("stationReadyButton")))
            older = card;
    }
    QVERIFY(older);

    tap(view.get(), inside(older, QStringLiteral("stationReadyButton")));
    const Order after = m_state->orderNotifier()->getOrders().first();
    QCOMPARE(after.stations.at(1).status, StationStatus::ready);
    for (const OrderProductPtr &p : stored.stations.at(1).orderProducts)
        QCOMPARE(p->status, ProductStatus::ready);
    // The repeated copy is the same food: it is finished with it, and the POS hears of each
    // line once.
    QCOMPARE(after.stations.at(0).status, StationStatus::ready);
    for (const OrderProductPtr &p : stored.stations.at(0).orderProducts)
        QCOMPARE(p->status, ProductStatus::ready);
    // Two blocks were finished, yet a1 and b1 are named once, in a single message.
    QCOMPARE(statusMessages(m_terminals), QStringList{QStringLiteral("READY:a1,b1")});
    // With both copies ready, nothing of the receipt is left on the All tab.
    QTRY_COMPARE(stationCards(view.get(), QStringLiteral("k1")).size(), 0);
}

void tst_BoardScreen::abortAllOnTheDelayTabTakesTheWholeCancellation()
{
    // Two of the open products cancelled; only the cancelled a1 is delayed, so the Delay tab's
    // copy of the abort block holds a1 alone.
    OrderProductPtr cancelledA = line(QStringLiteral("a1"), ProductStatus::inProgress, 1);
    cancelledA->isAbort = true;
    // Only this line is marked late, so the tab draws one row of an abort block that holds two.
    cancelledA->isDelay = true;
    OrderProductPtr cancelledB = line(QStringLiteral("b1"), ProductStatus::inProgress, 1);
    cancelledB->isAbort = true;
    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::inProgress,
                           ProductStatus::inProgress);
    // The open block gets a hash other than the abort block's "x1", so the cancelled quantities
    // have to reach it without a matching station hash.
    o.stations.first().stationHash = QStringLiteral("g1");
    o.stations.prepend(station(QStringLiteral("x1"), {cancelledA, cancelledB},
                               StationStatus::new_, true));
    load({o});
    const Order stored = m_state->orderNotifier()->getOrders().first();
    const OrderProductPtr a = stored.stations.at(1).orderProducts.at(0);
    const OrderProductPtr b = stored.stations.at(1).orderProducts.at(1);
    // States the counts the arithmetic below starts from: 1 for a1 and 2 for b1, less one
    // cancelled of each.
    QCOMPARE(a->count, 1);
    QCOMPARE(b->count, 2);

    auto view = showTab(QStringLiteral("DelayOrders.qml"));
    QVERIFY(view);
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = stationCard(view.get(), QStringLiteral("x1"))));
    tap(view.get(), inside(card, QStringLiteral("abortAllButton")));

    // Both cancelled quantities came off the open block.
    const Order after = m_state->orderNotifier()->getOrders().first();
    QCOMPARE(after.stations.at(0).status, StationStatus::ready);
    // a1 falls from 1 to 0 and its line goes; b1 falls from 2 to 1 and stays.
    QCOMPARE(hashesOf(after.stations.at(1)), QStringList{QStringLiteral("b1")});
    QCOMPARE(b->count, 1);
    // Both cancelled lines are settled, including cancelledB, which this tab did not show.
    QCOMPARE(cancelledA->status, ProductStatus::ready);
    QCOMPARE(cancelledB->status, ProductStatus::ready);
    QCOMPARE(statusMessages(m_terminals), QStringList());
}

void tst_BoardScreen::startUpClearingRedrawsTheFirstBoard()
{
    // Yesterday's ready line and a confirmed cancellation are on the board the home page
    // starts with.
    const QDateTime now = QDateTime::currentDateTime();
    // Ready and three days old: the line that the clearing has to take away.
    OrderProductPtr old = receivedLine(QStringLiteral("r1"), ProductStatus::ready,
                                       now.addDays(-3));
    // Just as old but unfinished, so the station as a whole is not done when the clearing looks at
    // it.
    OrderProductPtr open = receivedLine(QStringLiteral("o1"), ProductStatus::new_,
                                        now.addDays(-3));
    // Received just now, so its age is no reason to clear it; it goes because the cancellation has
    // been confirmed.
    OrderProductPtr confirmed = receivedLine(QStringLiteral("x1"), ProductStatus::ready, now,
                                             true);
    load({order(QStringLiteral("1"), QStringLiteral("c1"),
                {station(QStringLiteral("k1"), {old, open}, StationStatus::inProgress),
                 station(QStringLiteral("a1"), {confirmed}, StationStatus::ready, true)})});
    // Both tabs are open and have drawn their rows before the clearing runs, so the rows can
    // vanish only through a redraw.
    auto ready = showTab(QStringLiteral("ReadyOrders.qml"));
    auto abort = showTab(QStringLiteral("AbortOrders.qml"));
    QVERIFY(ready && abort);
    QTRY_VERIFY(productRow(ready.get(), QStringLiteral("r1")));
    QTRY_VERIFY(productRow(abort.get(), QStringLiteral("x1")));
    OrderNotifier *store = m_state->orderNotifier();
    // The counts are compared beforehand too, so the zeros at the end show a real change.
    QCOMPARE(store->readyCount(), 1);
    QCOMPARE(store->abortCount(), 1);

    OrderClearing clearing(store);
    clearing.start();
    // Stopped straight after the start, so the checks below rest on what the start sets going and
    // not on a later round.
    clearing.stop();

    QTRY_VERIFY(!productRow(ready.get(), QStringLiteral("r1")));
    QTRY_VERIFY(!productRow(abort.get(), QStringLiteral("x1")));
    QCOMPARE(store->readyCount(), 0);
    QCOMPARE(store->abortCount(), 0);
}

void tst_BoardScreen::nullTextsDrawAsNothing_data()
{
    QTest::addColumn<QString>("waiter");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("noteShown");

    // With nothing for waiter and table, the header still keeps its " / " between them.
    QTest::newRow("both null, null note") << "null" << "null" << "null" << " / " << false;
    QTest::newRow("waiter null") << "null" << "T4" << "" << " / T4" << false;
    // One side missing leaves the other in place; this row also has a real note, which has to be
    // shown.
    QTest::newRow("table null") << "Anna" << "null" << "Hot" << "Anna / " << true;
    QTest::newRow("empty texts") << "" << "" << "" << " / " << false;
    // The whole text has to be "null" to count as nothing. A text that merely contains the word is
    // drawn in full.
    QTest::newRow("texts that merely hold null") << "nullah" << "T null" << "not null"
                                                 << "nullah / T null" << true;
}

void tst_BoardScreen::nullTextsDrawAsNothing()
{
    QFETCH(QString, waiter);
    QFETCH(QString, table);
    QFETCH(QString, comment);
    QFETCH(QString, header);
    QFETCH(bool, noteShown);

    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_);
    o.waiterName = waiter;
    o.tableName = table;
    o.stations.first().comment = comment;
    // The texts are set on the order beforehand, as if the POS had sent them this way.
    load({o});
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = stationCard(view.get(), QStringLiteral("k1"))));
    // One header is expected, so its text comes back without a separator and can be compared as it
    // is.
    QCOMPARE(texts(findItems(view->rootObject(), named(QStringLiteral("waiterTable")))), header);
    QQuickItem *note = inside(card, QStringLiteral("stationNote"));
    // For an empty or "null" comment the note is absent or hidden, not an empty box.
    QCOMPARE(note != nullptr, noteShown);
    if (note)
        QCOMPARE(texts(findItems(note, [](QQuickItem *item) { return item->inherits("QQuickText"); })),
                 comment);
    // What is stored stays as the POS sent it.
    QCOMPARE(m_state->orderNotifier()->getOrders().first().waiterName, waiter);
    // Blanking is a matter of drawing: the stored comment still holds "null" where that was sent.
    QCOMPARE(m_state->orderNotifier()->getOrders().first().stations.first().comment, comment);
}

void tst_BoardScreen::networkTextIsNeverMarkup_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("horizontal") << QStringLiteral("horizontal");
    QTest::newRow("vertical") << QStringLiteral("vertical");
}

// A POS can put markup in any text it sends; the board draws it as it is and fetches nothing.
void tst_BoardScreen::networkTextIsNeverMarkup()
{
    QFETCH(QString, layout);
    QTcpServer listener;
    // Port 0 lets the system pick a free one. The listener plays the host that the images would be
    // fetched from.
    QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // Makes an image tag and a bold word that both carry the field's name, so one argument fills
    // both places and a text on the board can be traced to its field.
    const auto img = [&](const QString &field) {
        return QStringLiteral("<img src=\"http://127.0.0.1:%1/%2.png\"> <b>%2</b>")
                .arg(listener.serverPort())
                .arg(field);
    };
    // Each name here has a text set below from the same name. A further field shown on the board
    // needs an entry in both places, or it goes unchecked.
    const QStringList fields = {QStringLiteral("waiter"), QStringLiteral("table"),
                                QStringLiteral("orderNumber"), QStringLiteral("dailyId"),
                                QStringLiteral("station"), QStringLiteral("comment"),
                                QStringLiteral("product"), QStringLiteral("portion"),
                                QStringLiteral("note"), QStringLiteral("modifier"),
                                QStringLiteral("ingredient")};

    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_);
    o.waiterName = img(QStringLiteral("waiter"));
    o.tableName = img(QStringLiteral("table"));
    o.orderNumber = img(QStringLiteral("orderNumber"));
    o.dailyId = img(QStringLiteral("dailyId"));
    // A reference into the order, so the changes are part of what load() copies afterwards.
    Station &s = o.stations.first();
    s.name = img(QStringLiteral("station"));
    s.comment = img(QStringLiteral("comment"));
    OrderProduct &p = *s.orderProducts.first();
    p.name = img(QStringLiteral("product"));
    p.portionSize = img(QStringLiteral("portion"));
    p.cookingNote = img(QStringLiteral("note"));
    // A modifier with one ingredient, so the two nested levels are covered as well.
    p.modifiers = {Modifier{img(QStringLiteral("modifier")),
                            {Ingredient{img(QStringLiteral("ingredient")), true}}}};
    load({o});
    // The two layouts draw stations with different cards, hence one run for each.
    m_state->homeViewNotifier()->change(layout);
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QTRY_VERIFY(productRow(view.get(), QStringLiteral("a1")));
    QTest::qWait(500); // time for any image request to go out

    // The first part catches a connection that has already come in; the second gives a late one
    // another 200 ms.
    QVERIFY2(!listener.hasPendingConnections() && !listener.waitForNewConnection(200),
             "the board fetched an address a POS sent");
    // Every field reads as sent, "<img" included, and is laid out as plain text.
    QStringList shown;
    // The search starts at the window's content item and not at the tab's root, which takes in
    // whatever is drawn beside the root. Case is ignored, as a text may be shown in capitals.
    const QList<QQuickItem *> textItems = findItems(view->contentItem(), [](QQuickItem *item) {
        return item->inherits("QQuickText")
                && item->property("text").toString().contains(QLatin1String("<img"),
                                                              Qt::CaseInsensitive);
    });
    for (QQuickItem *item : textItems) {
        // Plain text is asked for outright: under automatic detection Qt would take such a string
        // for rich text.
        QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
        shown.append(item->property("text").toString());
    }
    // The shown texts are joined so that each field can be looked for by its own name, wherever on
    // the board it is drawn.
    const QString all = shown.join(QLatin1Char('|'));
    for (const QString &field : fields)
        QVERIFY2(all.contains(QStringLiteral("/%1.png\"> <b>%1</b>").arg(field), Qt::CaseInsensitive),
                 qPrintable(field));
}

void tst_BoardScreen::verticalCardsFitTheList()
{
    Order o = kitchenOrder(QStringLiteral("1"), StationStatus::inProgress, ProductStatus::inProgress);
    // Two more stations make three. At 40 % of the window each they need 2304 pixels, more than
    // the 1920 there are, so the order has to scroll sideways within itself.
    for (const QString &hash : {QStringLiteral("bar1"), QStringLiteral("pizza1")})
        o.stations.append(station(hash, {line(hash + QStringLiteral("-a"), ProductStatus::inProgress)},
                                  StationStatus::inProgress));
    load({o});
    m_state->homeViewNotifier()->change(QStringLiteral("vertical"));
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QList<QQuickItem *> cards;
    // The three cards are counted even when part of them lies outside the visible area.
    QTRY_COMPARE((cards = findItems(view->rootObject(), named(QStringLiteral("verticalStationWidget")))).size(), 3);
    QQuickItem *list = inside(view->rootObject(), QStringLiteral("orderList"));
    QQuickItem *order = inside(view->rootObject(), QStringLiteral("fullOrderWidget"));
    QVERIFY(list && order);
    // The list's box less its side margins, in scene coordinates: the room an order may take.
    const QRectF inner = list->mapRectToScene(QRectF(list->property("leftMargin").toDouble(), 0,
                                                     list->width() - list->property("leftMargin").toDouble()
                                                             - list->property("rightMargin").toDouble(),
                                                     list->height()));
    const QRectF card = order->mapRectToScene(QRectF(0, 0, order->width(), order->height()));
    // Half a pixel of slack on both sides allows for fractional positions.
    QVERIFY2(card.left() >= inner.left() - 0.5 && card.right() <= inner.right() + 0.5,
             qPrintable(QStringLiteral("card %1..%2, list %3..%4")
                                .arg(card.left()).arg(card.right()).arg(inner.left()).arg(inner.right())));

    // Scrolled to its end, the last station's timer is in full view.
    QQuickItem *area = inside(order, QStringLiteral("verticalStationArea"));
    QVERIFY(area);
    // The furthest contentX the area can scroll to, its content less what fits in view.
    const double end = area->property("contentWidth").toDouble() - area->width();
    // Were there nothing to scroll, the rest of the test would prove nothing.
    QVERIFY(end > 0);
    area->setProperty("contentX", end);
    QQuickItem *timer = inside(cards.last(), QStringLiteral("stationTimer"));
    QVERIFY(timer);
    const QRectF shown = timer->mapRectToScene(QRectF(0, 0, timer->width(), timer->height()));
    // The timer could be cut off by the list or by the scrolling area inside it, so it has to lie
    // within the part that both have in common.
    const QRectF visible = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                                   .intersected(area->mapRectToScene(
                                           QRectF(0, 0, area->width(), area->height())));
    QVERIFY2(visible.contains(shown),
             qPrintable(QStringLiteral("timer %1..%2, visible %3..%4")
                                .arg(shown.left()).arg(shown.right()).arg(visible.left()).arg(visible.right())));
}

void tst_BoardScreen::scrollTrackAlwaysShown_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("orders");
    // One order leaves nothing to scroll, yet the track has to be there; eight orders are the
    // ordinary case.
    QTest::newRow("horizontal, one order") << QStringLiteral("horizontal") << 1;
    QTest::newRow("horizontal, many orders") << QStringLiteral("horizontal") << 8;
    QTest::newRow("vertical, one order") << QStringLiteral("vertical") << 1;
}

void tst_BoardScreen::scrollTrackAlwaysShown()
{
    QFETCH(QString, layout);
    QFETCH(int, orders);
    QList<Order> list;
    for (int i = 1; i <= orders; ++i)
        list.append(kitchenOrder(QString::number(i), StationStatus::new_, ProductStatus::new_));
    load(list);
    m_state->homeViewNotifier()->change(layout);
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    // The first card proves that the tab has been filled before the track is judged.
    QTRY_VERIFY(stationCard(view.get(), QStringLiteral("k1")));
    const QList<QQuickItem *> tracks = findItems(view->rootObject(), named(QStringLiteral("scrollTrack")));
    // One track for either layout, not one of each kind.
    QCOMPARE(tracks.size(), 1);
    // The thumb is the scroll bar's contentItem. It has to be visible and have a size, since a
    // track without a thumb would look dead.
    QQuickItem *thumb = tracks.first()->property("contentItem").value<QQuickItem *>();
    QVERIFY(thumb && thumb->isVisible());
    QVERIFY(thumb->width() > 0 && thumb->height() > 0);
    // The tab's own measure. It is the track's height when the track lies along the bottom or top,
    // and its width when it stands upright.
    const double thickness = view->rootObject()->property("trackHeight").toDouble();
    QCOMPARE(layout == QLatin1String("horizontal") ? tracks.first()->height()
                                                   : tracks.first()->width(),
             thickness);
}

void tst_BoardScreen::emptyTabShowsNoTrack_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("tab");
    QTest::newRow("all, horizontal") << QStringLiteral("horizontal") << QStringLiteral("AllOrders.qml");
    QTest::newRow("all, vertical") << QStringLiteral("vertical") << QStringLiteral("AllOrders.qml");
    // A second tab in the same layout, so the rule is checked on a tab that filters its orders
    // too.
    QTest::newRow("cooking") << QStringLiteral("horizontal") << QStringLiteral("CookingOrders.qml");
}

// With no orders the tab is empty: no scroll track, not even a stub of one; the first order
// brings it, and it goes with the last.
void tst_BoardScreen::emptyTabShowsNoTrack()
{
    QFETCH(QString, layout);
    QFETCH(QString, tab);
    m_state->homeViewNotifier()->change(layout);
    auto view = showTab(tab);
    QVERIFY(view);
    // Counts afresh at each call, so it can be retried after every change of the list.
    const auto shownTracks = [&] {
        return findItems(view->rootObject(), named(QStringLiteral("scrollTrack"))).size();
    };
    // A retrying check would pass at once on a track that is still to appear, so some time is
    // given first.
    QTest::qWait(100);
    QCOMPARE(shownTracks(), 0);
    // The order is already cooking because a new one would not show on the Cooking tab, which is
    // one of the rows.
    load({ kitchenOrder(QStringLiteral("1"), StationStatus::inProgress, ProductStatus::inProgress) });
    QTRY_COMPARE(shownTracks(), 1);
    load({});
    QTRY_COMPARE(shownTracks(), 0);
}

// Stations that run out of height wrap into further columns; each such column carries the
// order's number and table over it, so its cards cannot go to the wrong table.
void tst_BoardScreen::wrappedColumnsRepeatTheOrder()
{
    // Six stations of three products each are more than one column of the window holds.
    QList<Station> stations;
    for (int s = 1; s <= 6; ++s) {
        QList<OrderProductPtr> lines;
        // The hashes run from "p1-1" to "p6-3", so no product repeats.
        for (int l = 1; l <= 3; ++l)
            lines.append(line(QStringLiteral("p%1-%2").arg(s).arg(l)));
        stations.append(station(QStringLiteral("k%1").arg(s), lines));
    }
    Order o = order(QStringLiteral("77"), QStringLiteral("c77"), stations);
    o.tableName = QStringLiteral("Terrace 4");
    load({ o });
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QTRY_VERIFY(stationCard(view.get(), QStringLiteral("k6")));
    QTest::qWait(100);
    // The card at the top of each column, by the column's left edge.
    QMap<int, QQuickItem *> topOfColumn;
    for (int s = 1; s <= 6; ++s) {
        QQuickItem *card = stationCard(view.get(), QStringLiteral("k%1").arg(s));
        QVERIFY(card);
        const QPointF at = card->mapToScene(QPointF(0, 0));
        // Rounded so that cards of one column share a key even if their edges differ by a fraction
        // of a pixel.
        const int x = qRound(at.x());
        // Keeps the highest card of each column: with cards at heights 100 and 400 under the same
        // edge, the one at 100 stays.
        if (!topOfColumn.contains(x) || topOfColumn.value(x)->mapToScene(QPointF(0, 0)).y() > at.y())
            topOfColumn.insert(x, card);
    }
    // Guards the test itself: in a single column there would be no repeated header to look for.
    QVERIFY2(topOfColumn.size() >= 2, "the stations did not wrap");
    const QList<QQuickItem *> headers = findItems(view->rootObject(), named(QStringLiteral("wrappedColumnHeader")));
    // The first column has the order's own header above it, so there is one repeated header fewer
    // than columns.
    QCOMPARE(headers.size(), topOfColumn.size() - 1);
    const QList<int> columns = topOfColumn.keys();
    // Starts at 1 to leave out that first column.
    for (int c = 1; c < columns.size(); ++c) {
        QQuickItem *top = topOfColumn.value(columns.at(c));
        const QPointF cardAt = top->mapToScene(QPointF(0, 0));
        bool found = false;
        for (QQuickItem *header : headers) {
            const QRectF box = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
            // A header belongs to a column when their left edges agree within a pixel, it ends
            // above the column's top card, and it does not stick out above the window.
            if (qAbs(box.left() - cardAt.x()) < 1 && box.bottom() <= cardAt.y() && box.top() >= 0) {
                found = true;
                QCOMPARE(header->property("text").toString(), QStringLiteral("№ 77  ·  Terrace 4"));
            }
        }
        // The number in the message counts columns from 1, while the loop counts from 0.
        QVERIFY2(found, qPrintable(QStringLiteral("no header over column %1").arg(c + 1)));
    }
}

void tst_BoardScreen::rowFollowsTheNamesDirection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rightToLeft");
    // The rows differ in nothing but the name, so the direction has to come from the text itself.
    QTest::newRow("left to right") << QStringLiteral("Grilled salmon") << false;
    QTest::newRow("Hebrew") << QString::fromUtf8("סלט ירקות") << true;
    QTest::newRow("Arabic") << QString::fromUtf8("دجاج مشوي") << true;
}

// A product's row reads in its name's direction as a whole: right to left, the quantity is
// on the right, the name to its left and the button at the left edge.
void tst_BoardScreen::rowFollowsTheNamesDirection()
{
    QFETCH(QString, name);
    QFETCH(bool, rightToLeft);
    OrderProductPtr product = line(QStringLiteral("a1"), ProductStatus::new_, 2, 300);
    product->name = name;
    load({ order(QStringLiteral("1"), QStringLiteral("c1"), { station(QStringLiteral("k1"), { product }) }) });
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = productRow(view.get(), QStringLiteral("a1"))));
    QTest::qWait(50);
    // The horizontal centre of a part of the row, or -1 when it is not there, which the check
    // further down turns into a failure.
    const auto centreX = [&](const QString &child) {
        QQuickItem *item = inside(row, child);
        return item ? item->mapToScene(QPointF(item->width() / 2, 0)).x() : -1.0;
    };
    const double quantity = centreX(QStringLiteral("quantity"));
    QQuickItem *nameText = inside(row, QStringLiteral("productName"));
    QVERIFY(nameText);
    // Where the name's own text lies, not its box.
    const double nameStart = nameText->mapToScene(QPointF(nameText->property("contentWidth").toDouble() / 2, 0)).x();
    // The text's centre if it ends at the right edge: in the same box, at 250.
    const double nameEnd = nameText->mapToScene(
            QPointF(nameText->width() - nameText->property("contentWidth").toDouble() / 2, 0)).x();
    const double button = centreX(QStringLiteral("productButton"));
    // Rules out the -1 of a missing part, which would otherwise pass for the leftmost place.
    QVERIFY(quantity >= 0 && button >= 0);
    if (rightToLeft) {
        // From left to right the row has to read button, name, quantity.
        QVERIFY2(button < quantity, "the button is not on the left");
        QVERIFY2(nameEnd < quantity, "the name is not left of its quantity");
        // The alignment in effect is compared, since that is where a direction taken from the text
        // would show.
        QCOMPARE(nameText->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
    } else {
        // The mirror image: quantity, name, button.
        QVERIFY2(button > quantity, "the button is not on the right");
        QVERIFY2(nameStart > quantity, "the name is not right of its quantity");
        QCOMPARE(nameText->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
    }
}

void tst_BoardScreen::stationScrollArrow()
{
    QList<OrderProductPtr> lines;
    // Thirty rows are more than the card can show at once, which is what brings up the arrow.
    for (int i = 0; i < 30; ++i)
        lines.append(line(QStringLiteral("p%1").arg(i)));
    load({order(QStringLiteral("1"), QStringLiteral("c1"), {station(QStringLiteral("k1"), lines)})});
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = stationCard(view.get(), QStringLiteral("k1"))));
    QQuickItem *arrow = nullptr;
    QTRY_VERIFY((arrow = inside(card, QStringLiteral("scrollArrow"))));
    // A bare blue arrowhead of 30 pixels, not a button with an arrow in it, drawn blue on
    // screen whatever renders the board.
    QCOMPARE(arrow->width(), 30.0);
    QTest::qWait(100);
    const QImage shot = view->grabWindow();
    // A point close to the middle of the 30-pixel arrow. The picture is in device pixels, so the
    // point is scaled: at a ratio of 2, (100, 50) is read at (200, 100).
    const QPointF middle = arrow->mapToScene(QPointF(15, 14)) * shot.devicePixelRatio();
    // A pixel of the rendered window is read, not a colour property, so this proves the arrow is
    // really painted.
    QCOMPARE(shot.pixelColor(middle.toPoint()).name(), QStringLiteral("#3f8dfd"));

    // It catches the eye by moving, in a few steps a second, not at every frame: a smooth
    // bob would keep a PC without a graphics card drawing all day.
    QList<qreal> heights;
    // Seventy looks 50 ms apart, about three and a half seconds. A height is noted when it differs
    // from the last one noted, so coming back to an earlier height counts again.
    for (int i = 0; i < 70; ++i) {
        if (heights.isEmpty() || heights.last() != arrow->y())
            heights.append(arrow->y());
        QTest::qWait(50);
    }
    // Three entries mean at least two moves, so the arrow does not stand still.
    QVERIFY2(heights.size() >= 3, qPrintable(QDebug::toString(heights)));
    // Ten entries mean at most nine moves in that time, while a smooth movement would give a new
    // height at nearly every look.
    QVERIFY2(heights.size() <= 10, qPrintable(QDebug::toString(heights)));

    // A tap scrolls the rows to their end, and the arrow goes.
    tap(view.get(), arrow);
    // The card is still the same item, as scrolling its rows does not touch the store.
    QTRY_VERIFY(!inside(card, QStringLiteral("scrollArrow")));
    QQuickItem *rows = inside(card, QStringLiteral("productList"));
    QVERIFY(rows);
    QTRY_VERIFY(rows->property("atYEnd").toBool()); // the scroll may still be running
}

void tst_BoardScreen::tapOnACardThatJustMovedIsIgnored_data()
{
    QTest::addColumn<QString>("change");
    // The card whose button the finger aims at, where it lay before the change ("old") or
    // where it lies after it ("new").
    QTest::addColumn<QString>("aimedAt");
    QTest::addColumn<QString>("aimWhere");
    // The card that is under the finger when it lands: it flashes when the tap is ignored.
    QTest::addColumn<QString>("landsOn");
    QTest::addColumn<bool>("acts");

    // Order 0 pushes the others along, so k0 lies where k1 was. The finger meant k1, and k0 must
    // not start in its place.
    QTest::newRow("an order in front: the new card under the finger")
            << "order in front" << "k1" << "old" << "k0" << false;
    // The finger goes to k2 at its new place, but the card has only just arrived there, so the tap
    // is ignored as well.
    QTest::newRow("an order in front: the card that moved on")
            << "order in front" << "k2" << "new" << "k2" << false;
    // The same within one order: the added station k1x takes the place of k1, which moves down.
    QTest::newRow("an addition to the receipt: its station in front")
            << "station in front" << "k1" << "old" << "k1x" << false;
    QTest::newRow("an addition to the receipt: its station that moved down")
            << "station in front" << "k1" << "new" << "k1" << false;
    // The counterpart to the other rows: the board has changed but k1 has not moved, so its tap
    // has to work.
    QTest::newRow("an order at the end: the cards before it did not move")
            << "order at the end" << "k1" << "old" << "k1" << true;
}

// The board changes just before a tap: a card that moved (or appeared) under the finger in
// the last moment ignores the tap and flashes its outline; a card that stayed put answers.
void tst_BoardScreen::tapOnACardThatJustMovedIsIgnored()
{
    QFETCH(QString, change);
    QFETCH(QString, aimedAt);
    QFETCH(QString, aimWhere);
    QFETCH(QString, landsOn);
    QFETCH(bool, acts);
    QList<Order> orders{ kitchenOrder(QStringLiteral("1"), StationStatus::new_, ProductStatus::new_),
                         kitchenOrder(QStringLiteral("2"), StationStatus::new_, ProductStatus::new_) };
    load(orders);
    auto view = showTab(QStringLiteral("AllOrders.qml"));
    QVERIFY(view);
    // Long enough that a slow machine still taps inside it.
    constexpr int Guard = 1500;
    // Replaces the tab's own guard time, so the 100 ms wait and the lookups below fit well inside
    // it.
    view->rootObject()->setProperty("moveGuardMs", Guard);
    QTRY_VERIFY(stationCard(view.get(), QStringLiteral("k2")));
    QTest::qWait(100); // drawn and settled: nothing counts as moved yet
    // Where to press on a card. inside() gives null for a card with two product buttons, such as
    // k1, so the first of them is taken then; k1x has one and is found directly. Without a card or
    // button the result is (-1, -1).
    const auto buttonPoint = [&](const QString &hash) {
        QQuickItem *card = stationCard(view.get(), hash);
        QQuickItem *button = card ? inside(card, QStringLiteral("productButton")) : nullptr;
        if (!button) {
            const QList<QQuickItem *> buttons = findItems(card, named(QStringLiteral("productButton")));
            button = buttons.value(0);
        }
        return button ? button->mapToScene(QPointF(button->width() / 2, button->height() / 2))
                      : QPointF(-1, -1);
    };
    // Taken before the change, as the place the cook's finger is already moving to.
    const QPointF before = buttonPoint(aimedAt);
    QVERIFY(before.x() >= 0);

    // The cases are told apart by the row's text, and the last branch takes "order at the end". A
    // new kind of change needs a branch here and a card to wait for below.
    if (change == QLatin1String("order in front")) {
        orders.prepend(kitchenOrder(QStringLiteral("0"), StationStatus::new_, ProductStatus::new_));
    } else if (change == QLatin1String("station in front")) {
        orders.first().stations.prepend(
                station(QStringLiteral("k1x"), { line(QStringLiteral("x1"), ProductStatus::new_, 1, 300) }));
    } else {
        orders.append(kitchenOrder(QStringLiteral("3"), StationStatus::new_, ProductStatus::new_));
    }
    load(orders);
    // Waits for the card that this change brings, the sign that the new list has been drawn.
    QTRY_VERIFY(stationCard(view.get(), change == QLatin1String("order in front") ? QStringLiteral("k0")
                            : change == QLatin1String("station in front") ? QStringLiteral("k1x")
                                                                         : QStringLiteral("k3")));
    QTest::qWait(100); // laid out, well inside the guard
    QPointF target = before;
    if (aimWhere == QLatin1String("new")) {
        // Waits until the layout has really moved the button, since the new card may exist before
        // the others have made room.
        QTRY_VERIFY(buttonPoint(aimedAt) != before);
        target = buttonPoint(aimedAt);
    }
    QQuickItem *landed = stationCard(view.get(), landsOn);
    QVERIFY(landed);
    // Checks the set-up: the point has to lie on the card the row names, or an ignored tap would
    // prove nothing.
    QVERIFY(landed->contains(landed->mapFromScene(target)));

    tapAt(view.get(), target);
    // Searched among the QObject children and not with findItems(), which skips hidden items; the
    // outline has to be found in its hidden state too.
    auto *outline = landed->findChild<QQuickItem *>(QStringLiteral("movedOutline"));
    if (acts) {
        // The first button of k1 belongs to a1, so that line is started.
        QTRY_COMPARE(statusMessages(m_terminals), texts({ "IN_PROGRESS:a1" }));
        // A tap that is answered must not flash the outline.
        QVERIFY(outline && !outline->isVisible());
        return;
    }
    // Gives a wrongly sent message time to arrive before the list is found empty.
    QTest::qWait(100);
    QCOMPARE(statusMessages(m_terminals), QStringList());
    // The stations of each order are checked, not just the one tapped, as the tap could also have
    // reached a neighbour.
    for (const Order &o : m_state->orderNotifier()->getOrders()) {
        for (const Station &st : o.stations)
            QCOMPARE(st.status, StationStatus::new_);
    }
    QVERIFY(outline && outline->isVisible());

    // Once it has stood still, the same tap is the cook's.
    QTest::qWait(Guard);
    tapAt(view.get(), target);
    // Just the number is compared, because the product started depends on the card this row lands
    // on.
    QTRY_COMPARE(statusMessages(m_terminals).size(), 1);
}

// Makes the application object the windows need and runs the slots. The moc file is included after
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_BoardScreen)
#include "tst_board_screen.moc"
