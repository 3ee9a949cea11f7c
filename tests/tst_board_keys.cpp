// The board driven from the keyboard, as a cook with a bump bar would: real key presses on
// the home page's window, checked against the order store and against what a fake POS
// terminal on 127.0.0.2 received. A key must do exactly what a tap on the same control does.
#include "board_fixture.h"
#include "free_port.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "home/home_page_controller.h"
#include "home_window.h"
#include "messanger/snack_bar_queue.h"
#include "models/order_status.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/order_notifier.h"
#include "platform/board_keys.h"
#include "status_messages.h"
#include "storage/order_box.h"
#include "store_fixtures.h"
#include "terminal_fixture.h"
#include "translations/translations.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// The QML module is linked in statically; without this reference the linker may drop the plugin
// and the import of the module in QML would fail.
Q_IMPORT_QML_PLUGIN(KdsPlugin)

using namespace StoreFixtures;

namespace {

// One key press. The modifiers have a default, so a row can write just { Qt::Key_Return }; a
// keypad key has to name KeypadModifier itself.
struct Press
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using Presses = QList<Press>;

// The home window's finders, by their short names.
constexpr auto findItem = &HomeWindow::findItem;
// Both are static members of HomeWindow, so they are called like plain functions, without an
// object.
constexpr auto named = &HomeWindow::named;

// Two orders from terminal A: order 1 with the kitchen (a1, b1) and the bar (c1), order 2
// with the kitchen (a2, b2). Everything starts as given.
QList<Order> twoOrders(StationStatus stations = StationStatus::new_,
                       ProductStatus products = ProductStatus::new_)
{
    // Gives three station cards and five lines, in the order k1, g1, k2 that the arrow keys walk
    // through. Each call makes new records, so a list from one test shares nothing with that of
    // another.
    QList<Order> orders{
        order(QStringLiteral("1"), QStringLiteral("c1"),
              { station(QStringLiteral("k1"),
                        { line(QStringLiteral("a1"), products, 1, 300),
                          line(QStringLiteral("b1"), products, 1, 300) },
                        stations),
                station(QStringLiteral("g1"), { line(QStringLiteral("c1"), products, 1, 300) },
                        stations) }),
        order(QStringLiteral("2"), QStringLiteral("c2"),
              { station(QStringLiteral("k2"),
                        { line(QStringLiteral("a2"), products, 1, 300),
                          line(QStringLiteral("b2"), products, 1, 300) },
                        stations) }),
    };
    // The terminal fixture listens at this address, and the tests look there for the status
    // messages of these orders.
    for (Order &o : orders)
        o.senderIp = TerminalFixture::ipA();
    return orders;
}

} // namespace

// Lets a test table carry a list of key presses as a column.
Q_DECLARE_METATYPE(Presses)

class tst_BoardKeys : public QObject
{
    Q_OBJECT

private slots:
    // Storage, application state and terminals are set up once for the run; the window is made by
    // show() in each test and dropped in cleanup.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void keyTable_data();
    void keyTable();
    void bumpConfirmsACancellation();
    void serviceTimesByKeys_data();
    void serviceTimesByKeys();
    void tabKeys_data();
    void tabKeys();
    void selectionFollowsItsCard_data();
    void selectionFollowsItsCard();
    void tapSelectsTheCard();
    void mappedKeyActs();
    void keysStayInASettingsTextField();
    void escapeClosesSettingsAndTheStatusDialog();
    void keysStayInAnOpenDropDown();
    void selectedCardKeepsTheMargin();
    void keysActOnlyOnACardInView_data();
    void keysActOnlyOnACardInView();
    void bumpOutOfViewOnlyBringsTheCardIntoView();
    void recallSelectsTheCardThatCameBack();
    void recallByKeyAndButton_data();
    void recallByKeyAndButton();

private:
    // A test calls show() first, then load(), then press(): load() reads the window's tabs and
    // press() sends to the window. A failed check inside one of these helpers returns from the
    // helper, not from the test that called it.
    void show();
    void load(const QList<Order> &orders);
    void press(const Presses &presses);
    QQuickItem *currentTab() const;
    // Stations and lines that are no longer new, "hash=status", sorted.
    QStringList progress() const;
    // "orderId/stationHash" of the card drawn as selected, or "" for none / several.
    QString selectedCard() const;
    // Whether the selected card's outline lies wholly inside the tab's list.
    bool selectedCardInView() const;
    // 66 orders of one station each; every fifth order has five stations of three lines,
    // which wrap into further columns.
    QList<Order> busyBoard() const;

    // Deleted from disk together with the test object, after cleanupTestCase has closed the
    // storage inside it.
    QTemporaryDir m_dataDir;
    std::unique_ptr<MyAppState> m_state;
    // Owned by the test object, its QObject parent, so nothing deletes it by hand.
    TerminalFixture *m_terminals = nullptr;
    std::unique_ptr<HomeWindow> m_homeWindow;
    // These three point into what m_homeWindow holds. They are valid from show() until cleanup,
    // which drops the window and sets them back to null.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_home = nullptr;
    QQuickItem *m_stack = nullptr;
};

void tst_BoardKeys::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // The storage has to be open before the application state is made, since the state reads its
    // orders from it.
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
    m_state = std::make_unique<MyAppState>();
    m_terminals = new TerminalFixture(this);
    QVERIFY(m_terminals->isListening());
    // Keeps address discovery on the loopback interface, so the run does not depend on the
    // machine's network.
    Helper::addressDiscovery().setBindAddress(QStringLiteral("127.0.0.1"));
    // The state loads its orders in the background. Waiting here keeps that load from mixing with
    // the list a test puts in.
    QTRY_VERIFY(m_state->ordersLoaded());
    // recallByKeyAndButton compares a translated message word for word and needs these texts.
    QVERIFY(BoardFixture::loadBundledTranslations());
}

// Puts back what a test may have changed in the shared state: serviceTimesByKeys and keyTable
// change the management type, mappedKeyActs the key map. A test that wants another value sets it
// after this and before show().
void tst_BoardKeys::init()
{
    StorageHelper *storage = StorageHelper::instance();
    storage->setManagementType(QStringLiteral("singleBulk"));
    storage->setSendNotfToTerminal(QStringLiteral("enabled"));
    storage->setShowType(QStringLiteral("off"));
    // The cooking clock stands still during a test; cleanup starts it again, so the two calls
    // belong together.
    m_state->orderNotifier()->cookingClock()->stop();
    m_state->boardKeys()->setKeyMap(KeyMap());
    m_terminals->reset();
    // A port of its own for each test or row, chosen before show() builds the home page; 0 means
    // that no free one was found.
    const quint16 port = freePort();
    QVERIFY(port != 0);
    Helper::setIntakePort(port);
}

void tst_BoardKeys::cleanup()
{
    // Waits for the updates already started, so that a late message cannot be counted in the next
    // test. This comes before the window and the orders are taken away.
    QVERIFY(m_terminals->waitForUpdates(TerminalFixture::startedUpdates()));
    m_homeWindow.reset();
    m_window = nullptr;
    m_home = nullptr;
    m_stack = nullptr;
    // The store outlives the test, so its orders have to be removed here or the next window would
    // open with them.
    m_state->orderNotifier()->updateList({});
    m_state->orderNotifier()->setWallClock([] { return QDateTime::currentMSecsSinceEpoch(); });
    m_state->orderNotifier()->cookingClock()->start();
}

void tst_BoardKeys::cleanupTestCase()
{
    // The state goes first because it works on the storage that is closed next.
    m_state.reset();
    StorageHelper::instance()->close();
}

void tst_BoardKeys::show()
{
    // An earlier window, if there is one, is replaced. Should loading fail, the message of the
    // window class becomes the text of the failed check.
    m_homeWindow = std::make_unique<HomeWindow>();
    QVERIFY2(m_homeWindow->show(), qPrintable(m_homeWindow->error()));
    m_window = m_homeWindow->window();
    m_home = m_homeWindow->home();
    m_stack = named(m_window->contentItem(), QStringLiteral("stack"));
    QVERIFY(m_home && m_stack);
    // Key presses are meant for the window the key handler has registered. A mismatch here would
    // make the later tests fail with keys that seem to do nothing.
    QCOMPARE(m_state->boardKeys()->window(), m_window);
}

// Replaces the store's whole list, so a second call with a changed list is how a test lets orders
// arrive or leave. It returns once the All tab has caught up and a card is selected.
void tst_BoardKeys::load(const QList<Order> &orders)
{
    m_state->orderNotifier()->updateList(orders);
    // The All tab follows the store on the next pass of the event loop.
    QQuickItem *all = named(m_home, QStringLiteral("AllOrders"));
    // The tab's count is compared with the full size of the list, so the orders given must be ones
    // that the All tab shows. One whose products are all ready would not be listed there, and the
    // wait would time out.
    QTRY_COMPARE(all->property("orders").value<QObject *>()->property("count").toInt(),
                 int(orders.size()));
    // Keys act only on a card the cook can see: the first one is drawn first.
    if (!orders.isEmpty())
        QTRY_VERIFY(!selectedCard().isEmpty());
}

// The pause comes after each single key and not after the whole list, so the second key of { Down,
// Return } already meets the selection that the first one moved. An empty list does nothing.
void tst_BoardKeys::press(const Presses &presses)
{
    for (const Press &p : presses) {
        QTest::keyClick(m_window, p.key, p.modifiers);
        // The board follows the store on the next event-loop pass.
        QTest::qWait(20);
    }
}

QQuickItem *tst_BoardKeys::currentTab() const
{
    return m_home->property("currentTab").value<QQuickItem *>();
}

// Leaves out whatever is still new, so an empty list means that no key had an effect. With
// twoOrders all in progress it has eight entries, three stations and five lines.
QStringList tst_BoardKeys::progress() const
{
    QStringList changed;
    for (const Order &o : m_state->orderNotifier()->getOrders()) {
        for (const Station &s : o.stations) {
            // An abort block can carry the same hashes as the open block it belongs to, as in
            // bumpConfirmsACancellation; the prefix keeps the two apart.
            const QString prefix = s.isAbort ? QStringLiteral("abort:") : QString();
            if (s.status != StationStatus::new_)
                changed.append(prefix + s.stationHash + QLatin1Char('=')
                               + statusName(s.status));
            for (const OrderProductPtr &p : s.orderProducts) {
                if (p->status != ProductStatus::new_)
                    changed.append(prefix + p->productHash + QLatin1Char('=')
                                   + statusName(p->status));
            }
        }
    }
    // Sorted so that a comparison does not depend on the order of the cards; an expected list has
    // to be sorted as well.
    changed.sort();
    return changed;
}

// Reads the selection from the drawn items and not from the controller, so it reports what the
// cook would see: the card must be marked as selected and its outline must be visible.
QString tst_BoardKeys::selectedCard() const
{
    QStringList selected;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // A hidden item ends the walk down its branch, since nothing below it can be seen either.
        if (!item->isVisible())
            return;
        // The first letter is left out so that both "stationWidget" and a name ending in
        // "StationWidget" match.
        if (item->objectName().endsWith(QLatin1String("tationWidget"))
            && item->property("selected").toBool()
            && named(item, QStringLiteral("selectionOutline"))->isVisible())
            selected.append(item->property("orderId").toString() + QLatin1Char('/')
                            + item->property("stationHash").toString());
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(currentTab());
    // None and several give the same empty string. A comparison with a card's name therefore also
    // proves that no second card is drawn as selected.
    return selected.size() == 1 ? selected.first() : QString();
}

void tst_BoardKeys::keyTable_data()
{
    // The start status applies to the stations and, through keyTable, to their lines. The expected
    // entries may stand in any order, since the test sorts them; the messages are compared as they
    // stand.
    QTest::addColumn<QString>("management");
    QTest::addColumn<StationStatus>("startStatus");
    QTest::addColumn<Presses>("presses");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("messages");

    const auto newOnes = StationStatus::new_;
    const QString both = QStringLiteral("singleBulk");
    const QStringList kitchen1 = texts({ "a1=inProgress", "b1=inProgress", "k1=inProgress" });
    const QStringList kitchen1Posted = texts({ "IN_PROGRESS:a1,b1" });

    QTest::newRow("return receives the first card at once")
            << both << newOnes << Presses{ { Qt::Key_Return } } << kitchen1 << kitchen1Posted;
    QTest::newRow("keypad enter")
            << both << newOnes << Presses{ { Qt::Key_Enter, Qt::KeypadModifier } } << kitchen1
            << kitchen1Posted;
    QTest::newRow("space")
            << both << newOnes << Presses{ { Qt::Key_Space } } << kitchen1 << kitchen1Posted;
    QTest::newRow("bulk: the station button")
            << QStringLiteral("bulk") << newOnes << Presses{ { Qt::Key_Return } } << kitchen1
            << kitchen1Posted;
    // With b1 still new the station stays new as well, so k1 is missing from the expected list.
    QTest::newRow("single: the first product not ready")
            << QStringLiteral("single") << newOnes << Presses{ { Qt::Key_Return } }
            << texts({ "a1=inProgress" }) << texts({ "IN_PROGRESS:a1" });
    // In singleBulk the same key is receive all on a new station and ready on one in progress. The
    // other two cards must stay as they were, which is why their entries are listed too.
    QTest::newRow("in progress: ready")
            << both << StationStatus::inProgress << Presses{ { Qt::Key_Return } }
            << texts({ "a1=ready", "b1=ready", "c1=inProgress", "a2=inProgress",
                       "b2=inProgress", "g1=inProgress", "k1=ready", "k2=inProgress" })
            << texts({ "READY:a1,b1" });
    // The Cooking tab shows product buttons only: bump is the first product not ready.
    QTest::newRow("cooking tab: the first product not ready")
            << both << StationStatus::inProgress << Presses{ { Qt::Key_F2 }, { Qt::Key_Return } }
            << texts({ "a1=ready", "b1=inProgress", "c1=inProgress", "a2=inProgress",
                       "b2=inProgress", "g1=inProgress", "k1=inProgress", "k2=inProgress" })
            << texts({ "READY:a1" });
    // The bar's card holds c1 alone, so one press starts both the line and its station.
    QTest::newRow("down: the next station card")
            << both << newOnes << Presses{ { Qt::Key_Down }, { Qt::Key_Return } }
            << texts({ "c1=inProgress", "g1=inProgress" }) << texts({ "IN_PROGRESS:c1" });
    QTest::newRow("down past the last station: the next order")
            << both << newOnes
            << Presses{ { Qt::Key_Down }, { Qt::Key_Down }, { Qt::Key_Return } }
            << texts({ "a2=inProgress", "b2=inProgress", "k2=inProgress" })
            << texts({ "IN_PROGRESS:a2,b2" });
    // Right lands on k2. Up from an order's first station goes to the last station of the order
    // before, g1, and not to its first, k1.
    QTest::newRow("up from the next order: its neighbour's last station")
            << both << newOnes
            << Presses{ { Qt::Key_Right }, { Qt::Key_Up }, { Qt::Key_Return } }
            << texts({ "c1=inProgress", "g1=inProgress" }) << texts({ "IN_PROGRESS:c1" });
    QTest::newRow("up at the very first card stays")
            << both << newOnes << Presses{ { Qt::Key_Up }, { Qt::Key_Return } } << kitchen1
            << kitchen1Posted;
    QTest::newRow("right: the next order")
            << both << newOnes << Presses{ { Qt::Key_Right }, { Qt::Key_Return } }
            << texts({ "a2=inProgress", "b2=inProgress", "k2=inProgress" })
            << texts({ "IN_PROGRESS:a2,b2" });
    // The second Right finds no further order and must not wrap round to the first.
    QTest::newRow("right past the last order stays")
            << both << newOnes
            << Presses{ { Qt::Key_Right }, { Qt::Key_Right }, { Qt::Key_Return } }
            << texts({ "a2=inProgress", "b2=inProgress", "k2=inProgress" })
            << texts({ "IN_PROGRESS:a2,b2" });
    // The selection goes k1, g1, k2, k1. Left goes to the first station of the order and does not
    // remember that g1 was selected before.
    QTest::newRow("left: back to the first order's first station")
            << both << newOnes
            << Presses{ { Qt::Key_Down }, { Qt::Key_Right }, { Qt::Key_Left }, { Qt::Key_Return } }
            << kitchen1 << kitchen1Posted;
    QTest::newRow("end")
            << both << newOnes << Presses{ { Qt::Key_End }, { Qt::Key_Return } }
            << texts({ "a2=inProgress", "b2=inProgress", "k2=inProgress" })
            << texts({ "IN_PROGRESS:a2,b2" });
    QTest::newRow("end then home")
            << both << newOnes << Presses{ { Qt::Key_End }, { Qt::Key_Home }, { Qt::Key_Return } }
            << kitchen1 << kitchen1Posted;
    // A digit picks a row of the selected card and does not need the rows above it to be started.
    // Station k1 stays new because a1 is.
    QTest::newRow("2: the second product")
            << both << newOnes << Presses{ { Qt::Key_2 } } << texts({ "b1=inProgress" })
            << texts({ "IN_PROGRESS:b1" });
    // The first press starts a1 and the second finishes it. k1 is not listed, as b1 has never
    // started and the station is still new.
    QTest::newRow("keypad 1 twice: started, then finished")
            << both << newOnes
            << Presses{ { Qt::Key_1, Qt::KeypadModifier }, { Qt::Key_1, Qt::KeypadModifier } }
            << texts({ "a1=ready" }) << texts({ "IN_PROGRESS:a1", "READY:a1" });
    QTest::newRow("3 on a card of two rows does nothing")
            << both << newOnes << Presses{ { Qt::Key_3 } } << QStringList() << QStringList();
    // Follows the buttons on the card: where no product button is drawn, its digit has no effect
    // either.
    QTest::newRow("bulk: no product buttons to press")
            << QStringLiteral("bulk") << newOnes << Presses{ { Qt::Key_1 } } << QStringList()
            << QStringList();
    QTest::newRow("a key bound to nothing")
            << both << newOnes << Presses{ { Qt::Key_Q } } << QStringList() << QStringList();
}

void tst_BoardKeys::keyTable()
{
    QFETCH(QString, management);
    QFETCH(StationStatus, startStatus);
    QFETCH(Presses, presses);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, messages);
    StorageHelper::instance()->setManagementType(management);
    show();
    // The lines take the status of their stations; a start status other than inProgress gives new
    // lines.
    const ProductStatus products = startStatus == StationStatus::inProgress
            ? ProductStatus::inProgress
            : ProductStatus::new_;
    load(twoOrders(startStatus, products));

    press(presses);

    // progress() returns a sorted list, while the rows are written in the order that reads best.
    expected.sort();
    QCOMPARE(progress(), expected);
    QCOMPARE(statusMessages(m_terminals), messages);
}

// Two blocks share the hash k1, the open one with two pieces and the abort one with one. Down
// selects the abort card and Return does what its abort all button does: the abort block becomes
// ready, and the open line goes from 2 to 1 and stays new.
void tst_BoardKeys::bumpConfirmsACancellation()
{
    // One of the two a1 is cancelled: its abort card follows the kitchen card.
    Order o = order(QStringLiteral("1"), QStringLiteral("c1"),
                    { station(QStringLiteral("k1"), { line(QStringLiteral("a1"),
                                                           ProductStatus::new_, 2, 300) }),
                      station(QStringLiteral("k1"), { line(QStringLiteral("a1"),
                                                           ProductStatus::new_, 1, 300) },
                              StationStatus::new_, true) });
    o.senderIp = TerminalFixture::ipA();
    show();
    load({ o });

    press({ { Qt::Key_Down }, { Qt::Key_Return } });

    QCOMPARE(progress(), texts({ "abort:a1=ready", "abort:k1=ready" }));
    // Here the open block stands first in the order, so first() is the kitchen's own line and not
    // the cancelled one.
    const Order stored = m_state->orderNotifier()->getOrders().first();
    QCOMPARE(stored.stations.first().orderProducts.first()->count, 1);
    // Confirming a cancellation posts nothing, as its button does not.
    QCOMPARE(statusMessages(m_terminals), QStringList());
}

// A press takes 30 seconds on the test's clock whatever key it is, so the nth key comes n times 30
// seconds after arrival. Stations that were not touched are expected as "-/-".
void tst_BoardKeys::serviceTimesByKeys_data()
{
    QTest::addColumn<QString>("management");
    QTest::addColumn<Presses>("presses"); // 30 seconds apart, the first 30 s after arrival
    // "station=started/finished" in seconds from arrival, "-" for none, sorted.
    QTest::addColumn<QStringList>("expected");

    const Press bump{ Qt::Key_Return };
    const Press first{ Qt::Key_1 };
    const Press second{ Qt::Key_2 };
    // The first bump at 30 s receives the station, the second at 60 s makes it ready.
    QTest::newRow("bump twice: started, then finished")
            << QStringLiteral("singleBulk") << Presses{ bump, bump }
            << texts({ "g1=-/-", "k1=30/60", "k2=-/-" });
    QTest::newRow("bump once: started only")
            << QStringLiteral("singleBulk") << Presses{ bump }
            << texts({ "g1=-/-", "k1=30/-", "k2=-/-" });
    // a1 starts at 30 and is done at 60, b1 starts at 90 and is done at 120. The station counts as
    // started with its first product and as finished with its last, hence 30/120.
    QTest::newRow("product keys: finished with its last product")
            << QStringLiteral("singleBulk") << Presses{ first, first, second, second }
            << texts({ "g1=-/-", "k1=30/120", "k2=-/-" });
    // Down uses up the first 30 seconds, so the bumps fall at 60 and 90.
    QTest::newRow("down to the bar's card, bumped twice")
            << QStringLiteral("singleBulk") << Presses{ { Qt::Key_Down }, bump, bump }
            << texts({ "g1=60/90", "k1=-/-", "k2=-/-" });
    // In single mode bump acts on the first product that is not ready: it starts a1, finishes a1,
    // starts b1 and finishes b1. The times are the same as with the product keys.
    QTest::newRow("single: one product at a time")
            << QStringLiteral("single") << Presses{ bump, bump, bump, bump }
            << texts({ "g1=-/-", "k1=30/120", "k2=-/-" });
}

void tst_BoardKeys::serviceTimesByKeys()
{
    QFETCH(QString, management);
    QFETCH(Presses, presses);
    QFETCH(QStringList, expected);
    StorageHelper::instance()->setManagementType(management);
    OrderNotifier *store = m_state->orderNotifier();
    // A fixed moment instead of the real time. The store's clock shows it while the orders are
    // loaded, so it becomes their time of arrival.
    const qint64 arrival = QDateTime(QDate(2027, 1, 2), QTime(12, 0)).toMSecsSinceEpoch();
    qint64 now = arrival;
    // The store asks this function for the time. It reads the variable by reference, so raising
    // now moves the store's clock; cleanup puts the real clock back.
    store->setWallClock([&now] { return now; });
    // Receipts of their own: the box keeps every row's records.
    const QString suffix = QStringLiteral("-keys-") + QString::fromLatin1(QTest::currentDataTag());
    QList<Order> orders = twoOrders();
    // The row's tag becomes part of the receipt id, which lets the loop below tell its own records
    // from those of earlier rows.
    for (Order &o : orders)
        o.cid += suffix;
    show();
    load(orders);

    // The clock moves on before the key is sent, so the first press already counts as 30 s and not
    // as 0.
    for (const Press &p : presses) {
        now += 30 * 1000;
        press({ p });
    }

    OrderBox *box = StorageHelper::instance()->orderBox();
    // Saving runs in the background. Reading has to wait until the saved state has reached the
    // database, or the latest times could be missing.
    QVERIFY(box->waitForDurable(store->saveOrders()));
    const std::optional<QList<ServiceTime>> rows = box->readServiceTimes(arrival);
    QVERIFY(rows);
    // Turns a time into whole seconds since arrival, and a missing one into "-", so a station that
    // was never started reads "-/-".
    const auto seconds = [arrival](std::optional<qint64> ms) {
        return ms ? QString::number((*ms - arrival) / 1000) : QStringLiteral("-");
    };
    QStringList recorded;
    for (const ServiceTime &row : *rows) {
        // Skips what other rows have left in the same box.
        if (!row.receiptCid.endsWith(suffix))
            continue;
        QCOMPARE(row.receivedMs, arrival);
        recorded.append(row.stationHash + QLatin1Char('=') + seconds(row.startedMs)
                        + QLatin1Char('/') + seconds(row.finishedMs));
    }
    recorded.sort();
    QCOMPARE(recorded, expected);
}

void tst_BoardKeys::tabKeys_data()
{
    // The numbers are positions in the tab bar, counted from 0. F1, the first tab, has no row
    // because each row returns to it at the end.
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("tab");
    QTest::newRow("F2 cooking") << Qt::Key_F2 << 1;
    QTest::newRow("F3 delay") << Qt::Key_F3 << 2;
    QTest::newRow("F4 abort") << Qt::Key_F4 << 3;
    QTest::newRow("F5 ready") << Qt::Key_F5 << 4;
}

void tst_BoardKeys::tabKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, tab);
    show();
    load(twoOrders(StationStatus::inProgress, ProductStatus::inProgress));
    press({ { key } });
    // The current tab and the content shown below it are separate properties; both must follow the
    // key, or the bar and the list would disagree.
    QCOMPARE(m_home->property("currentTab").value<QQuickItem *>()->property("tab").toInt(), tab);
    QCOMPARE(named(m_home, QStringLiteral("tabContent"))->property("currentIndex").toInt(), tab);
    press({ { Qt::Key_F1 } });
    QCOMPARE(currentTab()->property("tab").toInt(), 0);
}

// Tells a selection the cook has made from the default one. Each row names the card selected
// before and after the change, and the message that shows which card Return then acted on.
void tst_BoardKeys::selectionFollowsItsCard_data()
{
    QTest::addColumn<Presses>("presses");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("selectedBefore");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QStringList>("messages");

    // No key was pressed, so the selection is just "the first card" and passes to the new first
    // order.
    QTest::newRow("nothing chosen: the first card, also after a new first order")
            << Presses{} << QStringLiteral("order in front") << QStringLiteral("1/k1")
            << QStringLiteral("0/k0") << texts({ "IN_PROGRESS:a0" });
    // Once chosen, a card keeps the selection although its position moves from second to third.
    QTest::newRow("an order arrives in front of it")
            << Presses{ { Qt::Key_Right } } << QStringLiteral("order in front")
            << QStringLiteral("2/k2") << QStringLiteral("2/k2") << texts({ "IN_PROGRESS:a2,b2" });
    // Down chose g1, the last card of order 1. With the order gone, the first card of the
    // following order takes over.
    QTest::newRow("its order leaves: the next order")
            << Presses{ { Qt::Key_Down } } << QStringLiteral("first order leaves")
            << QStringLiteral("1/g1") << QStringLiteral("2/k2") << texts({ "IN_PROGRESS:a2,b2" });
    QTest::newRow("its station leaves: the next station")
            << Presses{} << QStringLiteral("first station leaves") << QStringLiteral("1/k1")
            << QStringLiteral("1/g1") << texts({ "IN_PROGRESS:c1" });
    // There is nothing after order 2, so the selection falls back to the last card of the order
    // before, g1 and not k1.
    QTest::newRow("the last order leaves: the card before")
            << Presses{ { Qt::Key_End } } << QStringLiteral("last order leaves")
            << QStringLiteral("2/k2") << QStringLiteral("1/g1") << texts({ "IN_PROGRESS:c1" });
}

void tst_BoardKeys::selectionFollowsItsCard()
{
    QFETCH(Presses, presses);
    QFETCH(QString, change);
    QFETCH(QString, selectedBefore);
    QFETCH(QString, selectedAfter);
    QFETCH(QStringList, messages);
    show();
    QList<Order> orders = twoOrders();
    load(orders);
    press(presses);
    QTRY_COMPARE(selectedCard(), selectedBefore);

    // The texts are those of the data rows; a text that matches none of them would leave the
    // orders as they are.
    if (change == QLatin1String("order in front")) {
        Order front = order(QStringLiteral("0"), QStringLiteral("c0"),
                            { station(QStringLiteral("k0"),
                                      { line(QStringLiteral("a0"), ProductStatus::new_, 1, 300) }) });
        front.senderIp = TerminalFixture::ipA();
        orders.prepend(front);
    } else if (change == QLatin1String("first order leaves")) {
        orders.removeFirst();
    } else if (change == QLatin1String("first station leaves")) {
        orders.first().stations.removeFirst();
    } else if (change == QLatin1String("last order leaves")) {
        orders.removeLast();
    }
    // The changed list goes to the store as a whole, as an update does, and the selection has to
    // find its card in it again.
    load(orders);
    QTRY_COMPARE(selectedCard(), selectedAfter);

    // Proves that the key acts on the card that is drawn as selected, not just that the outline
    // has moved.
    press({ { Qt::Key_Return } });
    QCOMPARE(statusMessages(m_terminals), messages);
}

void tst_BoardKeys::tapSelectsTheCard()
{
    show();
    load(twoOrders());
    QQuickItem *card = nullptr;
    // Cards are made after the store has changed, so the search is repeated until the card is
    // there. The assignment stands inside the check so that the last result is kept.
    QTRY_VERIFY((card = findItem(currentTab(), [](QQuickItem *item) {
                     return item->objectName() == QLatin1String("stationWidget")
                             && item->property("stationHash").toString() == QLatin1String("k2");
                 })));
    // The header: a tap there presses nothing but selects.
    QQuickItem *header = named(card, QStringLiteral("stationHeader"));
    QVERIFY(header);
    // The centre of the header is turned into window coordinates, because mouseClick aims at the
    // window and not at an item.
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      header->mapToScene(QPointF(header->width() / 2, header->height() / 2))
                              .toPoint());
    QTRY_COMPARE(selectedCard(), QStringLiteral("2/k2"));
    QCOMPARE(progress(), QStringList());

    // A tap on a button selects its card and still presses the button.
    QQuickItem *receive = findItem(currentTab(), [](QQuickItem *item) {
        return item->objectName() == QLatin1String("receiveAllButton") && item->isVisible()
                && item->parentItem()->parentItem()->parentItem()->property("stationHash")
                        == QLatin1String("g1");
    });
    QVERIFY(receive);
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      receive->mapToScene(QPointF(receive->width() / 2, receive->height() / 2))
                              .toPoint());
    QTRY_COMPARE(selectedCard(), QStringLiteral("1/g1"));
    // One tap has both effects: the selection moved to g1 and the station was received.
    QCOMPARE(progress(), texts({ "c1=inProgress", "g1=inProgress" }));
    QCOMPARE(statusMessages(m_terminals), texts({ "IN_PROGRESS:c1" }));
}

void tst_BoardKeys::mappedKeyActs()
{
    // The key map is read from a settings file of its own, so the configuration of the machine
    // plays no part.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings config(dir.filePath(QStringLiteral("kds.conf")), QSettings::IniFormat);
    config.setValue(QStringLiteral("keys/bump"), QStringLiteral("B"));
    config.setValue(QStringLiteral("keys/nextOrder"), QStringLiteral("N"));
    // Replaces the default map before the window is made; init puts the default back for the next
    // test.
    m_state->boardKeys()->setKeyMap(KeyMap::fromSettings(config));
    show();
    load(twoOrders());

    // Return is no longer the bump key.
    press({ { Qt::Key_Return }, { Qt::Key_N }, { Qt::Key_B } });

    // If Return still bumped, order 1 would be in progress too. N moves to order 2 and B receives
    // its station.
    QCOMPARE(progress(), texts({ "a2=inProgress", "b2=inProgress", "k2=inProgress" }));
    QCOMPARE(statusMessages(m_terminals), texts({ "IN_PROGRESS:a2,b2" }));
}

// The screen lies over the board, and the keys typed here all mean something on the board. The
// test checks first with the focus in the field, then outside it, and last with the screen closed.
void tst_BoardKeys::keysStayInASettingsTextField()
{
    StorageHelper::instance()->setKitName(QStringLiteral("Kit"));
    show();
    load(twoOrders());
    QMetaObject::invokeMethod(m_home, "openSettings");
    QQuickItem *field = nullptr;
    // The settings page is made when it is opened, so the field has to be waited for, first to
    // exist and then to show.
    QTRY_VERIFY((field = named(m_window->contentItem(), QStringLiteral("kitNameField"))));
    QTRY_VERIFY(field->isVisible());
    field->forceActiveFocus();
    QVERIFY(field->hasActiveFocus());

    // The digit and the space are typed behind "Kit", which gives "Kit1 " with a blank at its end;
    // Return and Left add nothing to the text. None of the four may reach the card below.
    press({ { Qt::Key_1 }, { Qt::Key_Space }, { Qt::Key_Return }, { Qt::Key_Left } });

    QCOMPARE(field->property("text").toString(), QStringLiteral("Kit1 "));
    // Depth 2 is the home page with the settings screen on top; 1 is the home page alone.
    QCOMPARE(m_stack->property("depth").toInt(), 2);
    QCOMPARE(progress(), QStringList());
    QCOMPARE(statusMessages(m_terminals), QStringList());

    // Over the screen, out of the field, only the close key acts: it closes the screen.
    m_window->contentItem()->forceActiveFocus();
    press({ { Qt::Key_Return }, { Qt::Key_Right } });
    QCOMPARE(m_stack->property("depth").toInt(), 2);
    QCOMPARE(progress(), QStringList());
    press({ { Qt::Key_Escape } });
    QTRY_COMPARE(m_stack->property("depth").toInt(), 1);
    // The board takes keys again as soon as the screen is gone.
    press({ { Qt::Key_Return } });
    QCOMPARE(statusMessages(m_terminals), texts({ "IN_PROGRESS:a1,b1" }));
}

// The board must not act behind an open dialog, and Escape must close it without a status being
// chosen.
void tst_BoardKeys::escapeClosesSettingsAndTheStatusDialog()
{
    show();
    load(twoOrders());
    QObject *dialog = currentTab()->property("statusDialog").value<QObject *>();
    QVERIFY(dialog);
    const OrderProductPtr a1 = m_state->orderNotifier()->getOrders().first().stations.first()
                                       .orderProducts.first();
    // The arguments are the order's id, the station's hash, the product's hash, its present status
    // and the record itself. Each is wrapped in a QVariant, the type of an untyped parameter of a
    // QML function.
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("1")),
                              Q_ARG(QVariant, QStringLiteral("k1")),
                              Q_ARG(QVariant, QStringLiteral("a1")),
                              Q_ARG(QVariant, QStringLiteral("new_")),
                              Q_ARG(QVariant, QVariant::fromValue(a1)));
    // The opened property turns true when the dialog is fully open; a key sent earlier could miss
    // it.
    QTRY_VERIFY(dialog->property("opened").toBool());
    // While the dialog is open the board's keys wait.
    press({ { Qt::Key_Return } });
    QCOMPARE(progress(), QStringList());
    press({ { Qt::Key_Escape } });
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(progress(), QStringList());
    QCOMPARE(statusMessages(m_terminals), QStringList());
}

// An open drop-down list of the settings screen takes the arrows, Return and Escape: they
// move its highlight, choose, and close the list, never the screen or a card.
void tst_BoardKeys::keysStayInAnOpenDropDown()
{
    // Gives the list a known starting entry, so that one step down has a known result.
    StorageHelper::instance()->setAgingWarningMinutes(5);
    show();
    load(twoOrders());
    QMetaObject::invokeMethod(m_home, "openSettings");
    QQuickItem *choice = nullptr;
    QTRY_VERIFY((choice = named(m_window->contentItem(), QStringLiteral("agingWarningChoice"))));
    QTRY_VERIFY(choice->isVisible());
    QObject *popup = choice->property("popup").value<QObject *>();
    QVERIFY(popup);
    // Used twice below. It puts the focus on the control first, then opens the list and waits
    // until it is fully open, since keys sent during the opening might go elsewhere.
    const auto open = [&] {
        choice->forceActiveFocus();
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
    };

    open();
    // Down moves the highlight from 5 to the next entry and Return takes it, so the stored value
    // becomes 6.
    press({ { Qt::Key_Down }, { Qt::Key_Return } });
    QTRY_VERIFY(!popup->property("visible").toBool());
    QCOMPARE(StorageHelper::instance()->getAgingWarningMinutes(), 6);

    open();
    press({ { Qt::Key_Escape } });
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Only the list closed: the screen stays, and no card was touched.
    QCOMPARE(m_stack->property("depth").toInt(), 2);
    QCOMPARE(progress(), QStringList());
    QCOMPARE(statusMessages(m_terminals), QStringList());
}

// Home and End bring the selected card into view with the list's margin beside it, so its
// whole outline shows.
void tst_BoardKeys::selectedCardKeepsTheMargin()
{
    show();
    QList<Order> orders;
    // One station with one line for each order, so a card's hash "k9" also names its order.
    for (int n = 1; n <= 9; ++n) {
        Order o = order(QString::number(n), QStringLiteral("c%1").arg(n),
                        { station(QStringLiteral("k%1").arg(n), { line(QStringLiteral("p%1").arg(n)) }) });
        o.senderIp = TerminalFixture::ipA();
        orders.append(o);
    }
    load(orders);
    QQuickItem *list = named(currentTab(), QStringLiteral("orderList"));
    QVERIFY(list);
    // Maps the outline into the list's coordinates and checks its left and right edges alone,
    // since Home and End move sideways. A small overlap at either side makes it false.
    const auto outlineInside = [&](const QString &hash) {
        QQuickItem *card = findItem(currentTab(), [&](QQuickItem *item) {
            return item->objectName() == QLatin1String("stationWidget") && item->isVisible()
                    && item->property("stationHash").toString() == hash;
        });
        // The card may not exist or be visible until the list has scrolled to it; false lets the
        // caller try again.
        if (!card)
            return false;
        QQuickItem *outline = named(card, QStringLiteral("selectionOutline"));
        const QRectF box = outline->mapRectToItem(list, QRectF(0, 0, outline->width(), outline->height()));
        return outline->isVisible() && box.left() >= 0 && box.right() <= list->width();
    };
    press({ { Qt::Key_End } });
    QTRY_VERIFY(outlineInside(QStringLiteral("k9")));
    press({ { Qt::Key_Home } });
    QTRY_VERIFY(outlineInside(QStringLiteral("k1")));
}

// Finds the card by its selection and not by its hash, and checks all four edges of the outline.
// It is false if there is no list, no selected card or no visible outline.
bool tst_BoardKeys::selectedCardInView() const
{
    QQuickItem *list = named(currentTab(), QStringLiteral("orderList"));
    QQuickItem *card = findItem(currentTab(), [](QQuickItem *item) {
        return item->objectName().endsWith(QLatin1String("tationWidget")) && item->isVisible()
                && item->property("selected").toBool();
    });
    if (!list || !card)
        return false;
    QQuickItem *outline = named(card, QStringLiteral("selectionOutline"));
    const QRectF box = outline->mapRectToItem(list, QRectF(0, 0, outline->width(), outline->height()));
    return outline->isVisible() && box.left() >= 0 && box.right() <= list->width()
            && box.top() >= 0 && box.bottom() <= list->height();
}

// The hashes carry their position: "k5-3" is the third station of order 5 and "p5-3-2" its second
// line. The rows of keysActOnlyOnACardInView and the bump test spell these names out, so a change
// to the scheme reaches them.
QList<Order> tst_BoardKeys::busyBoard() const
{
    QList<Order> orders;
    for (int n = 1; n <= 66; ++n) {
        QList<Station> stations;
        // Orders 5, 10 and so on up to 65 are the large ones, thirteen in all. Order 66 has one
        // station, so End lands on k66-1.
        const int count = n % 5 == 0 ? 5 : 1;
        for (int s = 1; s <= count; ++s) {
            QList<OrderProductPtr> lines;
            for (int l = 1; l <= (count > 1 ? 3 : 1); ++l)
                lines.append(line(QStringLiteral("p%1-%2-%3").arg(n).arg(s).arg(l)));
            stations.append(station(QStringLiteral("k%1-%2").arg(n).arg(s), lines));
        }
        Order o = order(QString::number(n), QStringLiteral("c%1").arg(n), stations);
        o.senderIp = TerminalFixture::ipA();
        orders.append(o);
    }
    return orders;
}

void tst_BoardKeys::keysActOnlyOnACardInView_data()
{
    QTest::addColumn<Presses>("presses");
    QTest::addColumn<QString>("selected");

    // Starting from the first card, the rows jump across the whole board, step backwards from its
    // end, go down through a wrapped order, and move on one order at a time.
    QTest::newRow("end") << Presses{ { Qt::Key_End } } << QStringLiteral("66/k66-1");
    QTest::newRow("end, then home") << Presses{ { Qt::Key_End }, { Qt::Key_Home } }
                                    << QStringLiteral("1/k1-1");
    QTest::newRow("end, then left") << Presses{ { Qt::Key_End }, { Qt::Key_Left } }
                                    << QStringLiteral("65/k65-1");
    // Left goes to the first station of order 65, although that order has five. Up from there
    // leaves it for order 64, whose single card is also its last.
    QTest::newRow("end, then up into a wrapped order")
            << Presses{ { Qt::Key_End }, { Qt::Key_Left }, { Qt::Key_Up } }
            << QStringLiteral("64/k64-1");
    // Four times Right goes from order 1 to order 5, and four times Down goes from k5-1 to k5-5.
    QTest::newRow("down to a wrapped column of the fifth order")
            << Presses{ { Qt::Key_Right }, { Qt::Key_Right }, { Qt::Key_Right },
                        { Qt::Key_Right }, { Qt::Key_Down }, { Qt::Key_Down }, { Qt::Key_Down },
                        { Qt::Key_Down } }
            << QStringLiteral("5/k5-5");
    // The round brackets make a list of 19 equal presses; from order 1 they lead to order 20.
    QTest::newRow("right, one at a time, to the twentieth order")
            << Presses(19, Press{ Qt::Key_Right }) << QStringLiteral("20/k20-1");
}

// After every move the selected card is on screen, whole: the next key acts on what the cook
// sees.
void tst_BoardKeys::keysActOnlyOnACardInView()
{
    QFETCH(Presses, presses);
    QFETCH(QString, selected);
    show();
    load(busyBoard());
    press(presses);
    QTRY_COMPARE(selectedCard(), selected);
    QTRY_VERIFY(selectedCardInView());
    // A moment later it is still there: nothing scrolls it away again.
    QTest::qWait(300);
    // Checked once and not retried, because a retry would hide a card that had moved out of view
    // for a moment.
    QVERIFY(selectedCardInView());
}

// The cook scrolled the board away from the selected card: the bump key brings it back into
// view and does nothing else; the next press acts on it.
void tst_BoardKeys::bumpOutOfViewOnlyBringsTheCardIntoView()
{
    show();
    load(busyBoard());
    press({ { Qt::Key_End } });
    QTRY_VERIFY(selectedCardInView());
    QQuickItem *back = named(currentTab(), QStringLiteral("backToStartButton"));
    QVERIFY(back);
    // This button scrolls the board back to its start and leaves the selection where it is, on the
    // last card. That is the state the test needs.
    m_homeWindow->tap(back);
    QTRY_VERIFY(!selectedCardInView());

    press({ { Qt::Key_Return } });
    QTRY_VERIFY(selectedCardInView());
    // Gives a press that wrongly acted on the card time to show up before the checks for nothing.
    QTest::qWait(200);
    QCOMPARE(progress(), QStringList());
    QCOMPARE(statusMessages(m_terminals), QStringList());

    // The card is in view now, so the same key receives its station with its single line.
    press({ { Qt::Key_Return } });
    QTRY_COMPARE(progress(), texts({ "k66-1=inProgress", "p66-1-1=inProgress" }));
}

// A bumped card leaves the tab and the selection moves on; the recall brings the card back and
// selects it again, so the next key acts on the card the cook just recalled.
void tst_BoardKeys::recallSelectsTheCardThatCameBack()
{
    show();
    load(twoOrders(StationStatus::inProgress, ProductStatus::inProgress));
    // Order 2's only card, finished: the order leaves the tab and the selection moves on.
    press({ { Qt::Key_Right } });
    QTRY_COMPARE(selectedCard(), QStringLiteral("2/k2"));
    press({ { Qt::Key_Return } });
    QTRY_VERIFY(progress().contains(QStringLiteral("k2=ready")));
    // Waiting for the selection to move on is what gives the last check its meaning; otherwise it
    // could pass on the old selection.
    QTRY_VERIFY(selectedCard() != QStringLiteral("2/k2"));
    // Backspace is the recall key in the default key map.
    press({ { Qt::Key_Backspace } });
    QTRY_COMPARE(selectedCard(), QStringLiteral("2/k2"));
    QVERIFY(m_terminals->waitForUpdates(TerminalFixture::startedUpdates()));
}

// The key and the button have to give the same result, so both rows run through the same checks.
void tst_BoardKeys::recallByKeyAndButton_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("backspace") << false;
    QTest::newRow("the tab bar's button") << true;
}

void tst_BoardKeys::recallByKeyAndButton()
{
    QFETCH(bool, byButton);
    // The message is compared in English, whatever language the kitchen is set to.
    StorageHelper::instance()->setKitLanguage(QStringLiteral("en"));
    show();
    QList<Order> orders = twoOrders();
    orders.first().stations.first().name = QStringLiteral("Grill");
    // The id and the order number differ on purpose: a message built from the wrong one would show
    // 101 instead of 19404.
    orders.first().id = QStringLiteral("19404");
    // The message names the order as its header does, not by the POS order number.
    orders.first().orderNumber = QStringLiteral("101");
    load(orders);
    // Received, then its first product finished.
    press({ { Qt::Key_Return }, { Qt::Key_1 } });
    QCOMPARE(progress(), texts({ "a1=ready", "b1=inProgress", "k1=inProgress" }));
    // Both updates must have arrived before the terminals are emptied, or a late one would be
    // counted as a message of the recall.
    QVERIFY(m_terminals->waitForUpdates(TerminalFixture::startedUpdates()));
    m_terminals->reset();

    // One recall, by key or by a click on the middle of the button. The click is followed by the
    // same short wait that press() makes after a key.
    const auto recall = [&] {
        if (!byButton) {
            press({ { Qt::Key_Backspace } });
            return;
        }
        QQuickItem *button = named(m_home, QStringLiteral("recallButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2))
                                  .toPoint());
        QTest::qWait(20);
    };
    auto *controller = m_home->property("controller").value<HomePageController *>();
    QVERIFY(controller);
    // The first recall takes back the latest step alone: a1 goes from ready to in progress, and
    // just a1 is reported.
    recall();
    QCOMPARE(progress(), texts({ "a1=inProgress", "b1=inProgress", "k1=inProgress" }));
    QCOMPARE(statusMessages(m_terminals), texts({ "IN_PROGRESS:a1" }));
    // The title is made of the order's id, the station's name and the status it went back to.
    QTRY_COMPARE(controller->snackBar()->title(),
                 QStringLiteral("Order 19404, Grill: back to in progress"));

    m_terminals->reset();
    // The second recall takes back the step before, the receipt of the whole station. Both lines
    // and the station are new again, and one message reports the two lines together.
    recall();
    QCOMPARE(progress(), QStringList());
    QCOMPARE(statusMessages(m_terminals), texts({ "NEW:a1,b1" }));
}

// Real windows and key events need a GUI application, so this is the full main and not the one
// without a GUI.
QTEST_MAIN(tst_BoardKeys)
#include "tst_board_keys.moc"
