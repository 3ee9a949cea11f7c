// The all-day summary panel, the order ages and the board read from across the kitchen, on
// the real board: taps on the tab bar and the panel, keys, and what the cards then show;
// every text follows the text-size setting, notes are as large as the names they qualify,
// and every text stands out from what lies under it by 4.5:1, in both themes.
#include "free_port.h"
#include "board_fixture.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "helper/text_contrast.h"
#include "home_window.h"
#include "home/home_page_controller.h"
#include "messanger/snack_bar_queue.h"
#include "models/json_form.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/order_notifier.h"
#include "notifiers/text_size_notifier.h"
#include "notifiers/theme_notifier.h"
#include "store_fixtures.h"
#include "translations/translations.h"
#include "widgets/order_aging.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Drives the real board window over one shared application state and checks what is on screen:
// item properties, sizes and colours, and in some tests the pixels of a grabbed picture. The usual
// path is orders into the order notifier, a wait until the tab shows them, then taps, keys or a
// settings change, and a comparison with the expected texts. State and storage are opened once for
// the run, while each test row gets its own window, so what a test changes in the shared state has
// to be put back in cleanup. Items are found by objectName, which makes those names part of the
// contract with the board's QML.
Q_IMPORT_QML_PLUGIN(KdsPlugin)

using namespace StoreFixtures;

namespace {

// The age is turned into a creation time on the wall clock: ageMinutes 6 puts createdAt 360000 ms
// before now. It therefore goes on growing while the test runs, and tests that use it compare
// minutes, not seconds.
OrderProductPtr product(const char *hash, const QString &name, qint64 count, qint64 ageMinutes = 0,
                        ProductStatus status = ProductStatus::new_)
{
    OrderProductPtr p = line(QString::fromLatin1(hash), status, count, 300);
    p->name = name;
    p->createdAt = QDateTime::currentMSecsSinceEpoch() - ageMinutes * 60 * 1000;
    return p;
}


// Two pieces, created one minute ago, so these lines stay well below the five minutes at which the
// age bar first appears.
OrderProductPtr kitchenLine(const char *hash, const char *name, ProductStatus status,
                            qint64 cookingTime = 300)
{
    OrderProductPtr p = line(QString::fromLatin1(hash), status, 2, cookingTime);
    p->name = QString::fromLatin1(name);
    p->createdAt = QDateTime::currentMSecsSinceEpoch() - 60 * 1000;
    p->portionSize = QStringLiteral("1");
    return p;
}

// Works on a copy of the station and returns it, so the argument at the call site keeps its own
// colour and name. The colours are given as ARGB with full alpha (0xFF first).
Station coloured(Station s, quint32 colour, const QString &name)
{
    s.colorCode = colour;
    s.name = name;
    return s;
}

// Four orders (the position bar shows from four on) with the kinds of text a card has: a
// note and a cooking note, a set badge, modifiers, a serving banner, a finish bar with the
// station's timer, an overdue time, a received time, a cancellation; station colours from
// the light and the dark end of the palette.
QList<Order> kitchen()
{
    // Flags and notes are set on each product before it goes into a station, so a station never
    // sees a half-described line.
    OrderProductPtr burger = kitchenLine("b1", "Burger", ProductStatus::new_);
    burger->isSet = true;
    burger->cookingNote = QStringLiteral("No nuts: allergy");
    burger->modifiers = {Modifier{QStringLiteral("Sauce"), {Ingredient{QStringLiteral("Mayo"), true}}}};
    OrderProductPtr soup = kitchenLine("s1", "Soup", ProductStatus::inProgress, 4000);
    OrderProductPtr steak = kitchenLine("t1", "Steak", ProductStatus::inProgress, 75);
    steak->isDelay = true;
    steak->showSecondTag = true;
    OrderProductPtr cancelled = kitchenLine("x1", "Fries", ProductStatus::new_);
    cancelled->isAbort = true;

    Station grill = coloured(station(QStringLiteral("g1"), {burger}), 0xFFF2E2BA,
                             QStringLiteral("Grill"));
    grill.comment = QStringLiteral("Table by the window first");
    const Station soups = coloured(station(QStringLiteral("p1"), {soup}, StationStatus::inProgress),
                                   0xFFA77464, QStringLiteral("Soups"));
    const Station bar = coloured(station(QStringLiteral("r1"), {steak}, StationStatus::inProgress),
                                 0xFF3E2A35, QStringLiteral("Bar"));
    const Station abort = coloured(station(QStringLiteral("a1"), {cancelled}, StationStatus::new_, true),
                                   0xFFFF4747, QStringLiteral("Fryer"));

    QList<Order> orders;
    // One block per order, matched by index with saleTypes. Both lists hold four entries; a fifth
    // block needs a fifth sale type, or saleTypes[i] reads past the end.
    const QList<QList<Station>> blocks = {{grill}, {soups}, {bar}, {abort}};
    const QStringList saleTypes = {QStringLiteral("Takeaway"), QStringLiteral("Delivery"),
                                   QStringLiteral("Hall"), QStringLiteral("Takeaway")};
    for (int i = 0; i < blocks.size(); ++i) {
        // The index makes the texts of each order distinct: i = 0 gives "1", "c1", table T1 and
        // number A-1, i = 3 gives "4", "c4", T4 and A-4.
        Order o = order(QString::number(i + 1), QStringLiteral("c%1").arg(i + 1), blocks[i]);
        o.saleType = saleTypes[i];
        o.waiterName = QStringLiteral("Anna");
        o.tableName = QStringLiteral("T%1").arg(i + 1);
        o.orderNumber = QStringLiteral("A-%1").arg(i + 1);
        o.guestCount = 2;
        orders.append(o);
    }
    return orders;
}

using ItemTest = std::function<bool(QQuickItem *)>;

// Walks the item tree depth first, a parent before its children, and appends to found without
// clearing it. A hidden or fully transparent item ends the walk for its whole subtree, which
// matters for opacity: a child of a transparent parent still reports its own opacity as 1. A null
// item is accepted and adds nothing.
void collect(QQuickItem *item, const ItemTest &test, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    if (test(item))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, test, found);
}

// The class is matched by its meta-object name, which also takes in types derived from QQuickText
// and needs no private Qt header. Texts that are empty at the moment do not count.
bool isText(QQuickItem *item)
{
    return item->inherits("QQuickText") && !item->property("text").toString().isEmpty();
}

// Names an item in failure messages by the nearest three objectNames on the way up, its own
// included, outermost first, as in outer/middle/inner "text". Two slashes mean three names, which
// ends the climb; the text is cut to 30 characters.
QString describe(QQuickItem *item)
{
    QString path;
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty()) {
            path = at->objectName() + (path.isEmpty() ? QString() : QLatin1Char('/') + path);
            if (path.count(QLatin1Char('/')) >= 2)
                break;
        }
    }
    return path + QStringLiteral(" \"") + item->property("text").toString().left(30)
            + QLatin1Char('"');
}

} // namespace

// Test class whose private slots Qt Test finds and runs by name. Helpers sit outside the slots
// section, otherwise they would be run as tests themselves.
class tst_BoardSummary : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once for the run, and init and cleanup around
    // each test, once per row when the test has a _data function.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void summaryPanelFromTheTabBar();
    void countsBeyondAnIntReadAsSent();
    void agesOnTheTabs_data();
    void agesOnTheTabs();
    void ageMovesOnAHeaderThatStaysOnScreen();
    void downloadedTextsReachTheTextsOnScreen();
    void clearingDialogFollowsTheLanguage();
    void everyTextFollowsTheTextSize();
    void notesAsLargeAsTheNames();
    void everyTextStandsOutFromItsFill_data();
    void everyTextStandsOutFromItsFill();
    void everyTintedIconIsDrawn_data();
    void everyTintedIconIsDrawn();
    void messageBarIsDrawn();

private:
    // Fills the store and waits for the tab's cards (objectName of the tab).
    void load(const QList<Order> &orders, const QString &tab = QStringLiteral("AllOrders"));
    // Hashes of the visible station cards of the current tab drawn with the summary's mark.
    QStringList highlightedCards() const;
    QStringList summaryTexts() const;
    // The kitchen's orders on the All tab, and the board's shown texts, tab bar included.
    void loadKitchen();
    QList<QQuickItem *> shownTexts() const;

    // Declared before the state and the window because members are destroyed in reverse order: the
    // folder that holds the storage goes last.
    QTemporaryDir m_dataDir;
    // One state for the whole run. Orders, text size, language and theme survive from test to test
    // unless cleanup resets them.
    std::unique_ptr<MyAppState> m_state;
    // Built in init and dropped in cleanup, so item pointers taken from it are good for one test
    // row only.
    std::unique_ptr<HomeWindow> m_window;
};

void tst_BoardSummary::initTestCase()
{
    // As on a kitchen PC without a graphics card: what shows there must show here.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Storage is opened in a temporary folder before the state is created, so the state starts on
    // an empty store and leaves nothing behind on the machine.
    QVERIFY(m_dataDir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
    m_state = std::make_unique<MyAppState>();
    // Binds address discovery to the loopback interface, which keeps the test off the local
    // network.
    Helper::addressDiscovery().setBindAddress(QStringLiteral("127.0.0.1"));
    // The tests replace the order list, so the state's own loading has to be over first; a late
    // load could otherwise overwrite what a test has put in.
    QTRY_VERIFY(m_state->ordersLoaded());
    // The expected strings in the tests are the bundled English ones, hence the bundled texts and
    // the language are fixed here rather than taken from the system.
    QVERIFY(BoardFixture::loadBundledTranslations());
    StorageHelper::instance()->setKitLanguage(QStringLiteral("en"));
}

// Settings and port are written before the window is built, so the window starts with them in
// place.
void tst_BoardSummary::init()
{
    StorageHelper *storage = StorageHelper::instance();
    storage->setManagementType(QStringLiteral("singleBulk"));
    storage->setSendNotfToTerminal(QStringLiteral("disabled"));
    storage->setShowType(QStringLiteral("off"));
    // The cooking clock rests for the length of the test; cleanup starts it again.
    m_state->orderNotifier()->cookingClock()->stop();
    // A new free port for each window avoids a clash with a port still held from the test before.
    // Zero means none was found.
    const quint16 port = freePort();
    QVERIFY(port != 0);
    Helper::setIntakePort(port);
    m_window = std::make_unique<HomeWindow>();
    QVERIFY2(m_window->show(), qPrintable(m_window->error()));
}

// Runs after failed tests too, so each reset is made whatever state the test stopped in. The
// window goes first: the resets that follow then have no board to redraw.
void tst_BoardSummary::cleanup()
{
    m_window.reset();
    m_state->orderNotifier()->updateList({});
    m_state->orderNotifier()->cookingClock()->start();
    m_state->textSizeNotifier()->change(QStringLiteral("0"));
    m_state->languageNotifier()->change(QStringLiteral("en"));
    // The notifier's change() only toggles, so the current theme is asked first. Dark is the state
    // each test starts from.
    if (!m_state->themeNotifier()->isDarkMode())
        m_state->themeNotifier()->change();
}

// The state is released while the storage is still open, the reverse of the order in initTestCase.
void tst_BoardSummary::cleanupTestCase()
{
    m_state.reset();
    StorageHelper::instance()->close();
}

// Returns void because QTRY_COMPARE leaves the function with a bare return. The tab must exist, be
// the one on show, and be one that shows each of the given orders: its count is compared with the
// size of the whole list.
void tst_BoardSummary::load(const QList<Order> &orders, const QString &tab)
{
    m_state->orderNotifier()->updateList(orders);
    // The view's "orders" property is the tab's model; its count reaching the list's size tells
    // that the new list has arrived in the tab.
    QQuickItem *view = HomeWindow::named(m_window->home(), tab);
    QTRY_COMPARE(view->property("orders").value<QObject *>()->property("count").toInt(),
                 int(orders.size()));
}

QStringList tst_BoardSummary::highlightedCards() const
{
    QStringList cards;
    // A std::function rather than auto, since the lambda calls itself by name. Each visible
    // station card must contain an item named summaryHighlight; its visibility is the mark.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == QLatin1String("stationWidget")
            && HomeWindow::named(item, QStringLiteral("summaryHighlight"))->isVisible())
            cards.append(item->property("stationHash").toString());
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(m_window->currentTab());
    // Sorted, so that expectations do not depend on the order of items in the tree.
    cards.sort();
    return cards;
}

// "count name (split)" of each row of the open panel, top to bottom.
QStringList tst_BoardSummary::summaryTexts() const
{
    QStringList rows;
    QQuickItem *list = HomeWindow::named(m_window->home(), QStringLiteral("summaryList"));
    // A closed panel gives an empty list, the same result as an open panel without rows; a test
    // that needs to tell them apart has to look at the panel itself.
    if (!list || !list->isVisible())
        return rows;
    // A list view keeps its rows as children of its contentItem, among other items and possibly
    // hidden rows, so they are filtered by name and visibility.
    QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
    QList<QQuickItem *> delegates;
    for (QQuickItem *child : content->childItems()) {
        if (child->objectName() == QLatin1String("summaryRow") && child->isVisible())
            delegates.append(child);
    }
    // The order of child items says nothing about where rows are drawn; y does.
    std::sort(delegates.begin(), delegates.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    for (QQuickItem *row : delegates) {
        rows.append(HomeWindow::named(row, QStringLiteral("summaryCount"))->property("text").toString()
                    + QLatin1Char(' ')
                    + HomeWindow::named(row, QStringLiteral("summaryName"))->property("text").toString()
                    + QStringLiteral(" (")
                    + HomeWindow::named(row, QStringLiteral("summarySplit"))->property("text").toString()
                    + QLatin1Char(')'));
    }
    return rows;
}

void tst_BoardSummary::summaryPanelFromTheTabBar()
{
    const QString burger = QStringLiteral("Burger");
    // Burgers are spread over two orders, 2 + 1, so the row must add up across orders to read 3,
    // while the one portion of fries stays in its own row.
    load({order(QStringLiteral("1"), QStringLiteral("c1"),
                {station(QStringLiteral("grill-1"), {product("a", burger, 2)}),
                 station(QStringLiteral("fry-1"), {product("b", QStringLiteral("Fries"), 1)})}),
          order(QStringLiteral("2"), QStringLiteral("c2"),
                {station(QStringLiteral("grill-2"), {product("c", burger, 1)})})});

    QQuickItem *panel = HomeWindow::named(m_window->home(), QStringLiteral("summaryPanel"));
    QVERIFY(panel);
    QVERIFY(!panel->isVisible());
    m_window->tap(HomeWindow::named(m_window->home(), QStringLiteral("summaryButton")));
    QTRY_VERIFY(panel->isVisible());
    // The board narrows beside the panel: no card lies under it.
    QQuickItem *orderList = HomeWindow::named(m_window->currentTab(), QStringLiteral("orderList"));
    QVERIFY(orderList);
    // The right edge of the order list is compared in scene coordinates, with half a pixel to
    // spare for rounding. It is retried because the layout may take a few frames to follow the
    // panel.
    QTRY_VERIFY(orderList->mapToScene(QPointF(orderList->width(), 0)).x() <= panel->x() + 0.5);
    // Rows come with the larger count first: 3 burgers above 1 fries.
    QTRY_COMPARE(summaryTexts(), texts({"3 Burger (New 3  ·  In progress 0)",
                                        "1 Fries (New 1  ·  In progress 0)"}));

    // A tap on a row marks the cards that hold it, on every order.
    QQuickItem *list = HomeWindow::named(panel, QStringLiteral("summaryList"));
    // The first row sits at y = 0, so y < 1 picks the Burger row without reading its text.
    QQuickItem *burgerRow = HomeWindow::findItem(list, [](QQuickItem *item) {
        return item->objectName() == QLatin1String("summaryRow") && item->y() < 1;
    });
    QVERIFY(burgerRow);
    m_window->tap(burgerRow);
    QTRY_COMPARE(highlightedCards(), texts({"grill-1", "grill-2"}));

    // The board stays at work beside the panel: the bump key starts the first card, and the
    // panel follows.
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    // The first card holds 2 of the 3 burgers. Starting it moves those from new to in progress, 3
    // + 0 becoming 1 + 2, while the total and the place of the row stay the same.
    QTRY_COMPARE(summaryTexts(), texts({"3 Burger (New 1  ·  In progress 2)",
                                        "1 Fries (New 1  ·  In progress 0)"}));
    // The mark must survive the change of the orders. The taps below also use burgerRow again, so
    // the row's item has to be kept, not rebuilt, when its counts change.
    QCOMPARE(highlightedCards(), texts({"grill-1", "grill-2"}));

    // Tapped again: no card is marked.
    m_window->tap(burgerRow);
    QTRY_COMPARE(highlightedCards(), QStringList());

    // Marked again, then the close key shuts the panel and lets the mark go.
    m_window->tap(burgerRow);
    QTRY_COMPARE(highlightedCards(), texts({"grill-1", "grill-2"}));
    QTest::keyClick(m_window->window(), Qt::Key_Escape);
    QTRY_VERIFY(!panel->isVisible());
    QTRY_COMPARE(highlightedCards(), QStringList());
}

void tst_BoardSummary::countsBeyondAnIntReadAsSent()
{
    // The largest count and guest count a POS may send, and sums past what 64 bits hold: the
    // board shows what was sent, the summary the most it can say, never a negative.
    constexpr qint64 Largest = JsonForm::MaxInteger;
    // Each tea line is already above the largest 32-bit int (2147483647), and their sum is
    // 6000000000. The soup line alone carries the largest count.
    Order big = order(QStringLiteral("1"), QStringLiteral("c1"),
                      {station(QStringLiteral("soup"), {product("s", QStringLiteral("Soup"), Largest)}),
                       station(QStringLiteral("tea"), {product("t1", QStringLiteral("Tea"), 3000000000),
                                                       product("t2", QStringLiteral("Tea"), 3000000000)})});
    big.guestCount = Largest;
    QList<OrderProductPtr> rice;
    // Largest is 2^53 - 1. 1024 such lines add up to 2^63 - 1024, which a signed 64-bit integer
    // still holds; the 1025th takes the sum past its limit of 2^63 - 1. Fewer lines would not
    // reach the overflow case.
    for (int i = 0; i < 1025; ++i)
        rice.append(product(QByteArray("r" + QByteArray::number(i)).constData(), QStringLiteral("Rice"), Largest));
    Order many = order(QStringLiteral("2"), QStringLiteral("c2"), {station(QStringLiteral("rice"), rice)});
    load({big, many});

    QQuickItem *soupCard = nullptr;
    // The assignment inside the macro is repeated until the card exists, and soupCard then keeps
    // the found item.
    QTRY_VERIFY(soupCard = HomeWindow::findItem(m_window->currentTab(), [](QQuickItem *item) {
        return item->objectName() == QLatin1String("stationWidget")
                && item->property("stationHash").toString() == QLatin1String("soup");
    }));
    QQuickItem *quantity = HomeWindow::named(soupCard, QStringLiteral("quantity"));
    QVERIFY(quantity);
    QCOMPARE(quantity->property("text").toString(), QStringLiteral("9007199254740991x"));
    QQuickItem *header = HomeWindow::findItem(m_window->currentTab(), [](QQuickItem *item) {
        return item->objectName() == QLatin1String("orderNoWidget")
                && HomeWindow::named(item, QStringLiteral("orderTitle"))
                && item->property("guestCount").toDouble() > 1;
    });
    QVERIFY(header);
    // QML numbers are doubles. They hold whole numbers exactly up to 2^53, so the largest count
    // can be compared for equality without a tolerance.
    QCOMPARE(header->property("guestCount").toDouble(), double(Largest));

    m_window->tap(HomeWindow::named(m_window->home(), QStringLiteral("summaryButton")));
    // The rice sum is expected to stop at 9007199254740991 instead of wrapping. That makes it
    // equal to the soup count, and the tie is shown in name order, Rice before Soup; Tea, with the
    // smaller count, comes last.
    QTRY_COMPARE(summaryTexts(),
                 texts({"9007199254740991 Rice (New 9007199254740991  ·  In progress 0)",
                        "9007199254740991 Soup (New 9007199254740991  ·  In progress 0)",
                        "6000000000 Tea (New 6000000000  ·  In progress 0)"}));
}

// The ages 1, 6 and 11 minutes lie one on each side of and between the limits at 5 and 10 minutes,
// with nearly a minute left before the shown minute changes.
void tst_BoardSummary::agesOnTheTabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tabName");
    QTest::addColumn<QList<Station>>("stations");
    QTest::addColumn<QString>("age"); // the minutes shown, "" for no age
    QTest::addColumn<QString>("bar"); // "" for no bar

    const QString soup = QStringLiteral("Soup");
    const auto newBlock = [&](qint64 minutes) {
        return station(QStringLiteral("k"), {product("a", soup, 1, minutes)});
    };
    const Station cooking = station(QStringLiteral("k"),
                                    {product("a", soup, 1, 11, ProductStatus::inProgress)},
                                    StationStatus::inProgress);
    OrderProductPtr overdue = product("a", soup, 1, 6, ProductStatus::inProgress);
    overdue->isDelay = true;
    const Station late = station(QStringLiteral("k"), {overdue}, StationStatus::inProgress);
    // Twenty minutes old, older than the lines it is paired with: if ready lines counted, the row
    // with a 6-minute block would read 20 instead of 06.
    const Station done = station(QStringLiteral("bar"),
                                 {product("r", QStringLiteral("Cola"), 1, 20, ProductStatus::ready)},
                                 StationStatus::ready);
    // The same for cancelled lines: 20 minutes here against 11 for the line still waiting, and 11
    // is what the header must show.
    OrderProductPtr cancelled = product("x", soup, 1, 20);
    cancelled->isAbort = true;
    const Station cancellation = station(QStringLiteral("k"), {cancelled}, StationStatus::new_, true);

    QTest::newRow("all, fresh") << 0 << QStringLiteral("AllOrders") << QList<Station>{newBlock(1)}
                                << QStringLiteral("01") << QString();
    QTest::newRow("all, amber") << 0 << QStringLiteral("AllOrders") << QList<Station>{newBlock(6)}
                                << QStringLiteral("06") << QStringLiteral("#ffa000");
    QTest::newRow("all, red") << 0 << QStringLiteral("AllOrders") << QList<Station>{newBlock(11)}
                              << QStringLiteral("11") << QStringLiteral("#ff4747");
    QTest::newRow("cooking, red") << 1 << QStringLiteral("CookingOrders") << QList<Station>{cooking}
                                  << QStringLiteral("11") << QStringLiteral("#ff4747");
    QTest::newRow("delay, amber") << 2 << QStringLiteral("DelayOrders") << QList<Station>{late}
                                  << QStringLiteral("06") << QStringLiteral("#ffa000");
    // The other tabs show the order's age without colours, counted from its lines on every
    // tab (the ready and cancelled lines are not waiting).
    QTest::newRow("cancelled, the order's age, no colour")
            << 3 << QStringLiteral("AbortOrders") << QList<Station>{cancellation, newBlock(11)}
            << QStringLiteral("11") << QString();
    QTest::newRow("ready, the order still cooking elsewhere")
            << 4 << QStringLiteral("ReadyOrders") << QList<Station>{done, newBlock(6)}
            << QStringLiteral("06") << QString();
    QTest::newRow("ready, all done: no age") << 4 << QStringLiteral("ReadyOrders")
                                             << QList<Station>{done} << QString() << QString();
}

void tst_BoardSummary::agesOnTheTabs()
{
    QFETCH(int, tab);
    QFETCH(QString, tabName);
    QFETCH(QList<Station>, stations);
    QFETCH(QString, age);
    QFETCH(QString, bar);

    // A tab that is not shown does not follow the store: show it first.
    m_window->home()->findChild<QObject *>(QStringLiteral("tabBarWidget"))
            ->setProperty("currentIndex", tab);
    // The wait in load looks at the tab under test, so the name must belong to the index set just
    // above.
    load({order(QStringLiteral("1"), QStringLiteral("c1"), stations)}, tabName);
    QQuickItem *header = nullptr;
    QTRY_VERIFY((header = HomeWindow::findItem(m_window->currentTab(), [](QQuickItem *item) {
                     return item->objectName() == QLatin1String("orderNoWidget") && item->isVisible();
                 })));
    QQuickItem *ageBadge = HomeWindow::named(header, QStringLiteral("orderAge"));
    QQuickItem *ageBar = HomeWindow::named(header, QStringLiteral("ageBar"));
    QVERIFY(ageBadge && ageBar);
    // The badge is there exactly when the row names an age; an empty string stands for a finished
    // order that no longer waits.
    QTRY_COMPARE(ageBadge->isVisible(), !age.isEmpty());
    if (!age.isEmpty()) {
        // The board's clock moves once a second: within one the header reads the full minutes.
        QQuickItem *text = HomeWindow::named(ageBadge, QStringLiteral("orderAgeText"));
        // Only the minutes and the colon are compared, since the seconds run on with the real
        // clock: "06:" matches from 06:00 to 06:59.
        QTRY_VERIFY2(text->property("text").toString().startsWith(age + QLatin1Char(':')),
                     qPrintable(text->property("text").toString()));
    }
    // By now the age is settled, so the bar is compared without a retry. Tabs without colours must
    // hide it however old the order is.
    QCOMPARE(ageBar->isVisible(), !bar.isEmpty());
    if (!bar.isEmpty())
        QCOMPARE(ageBar->property("color").value<QColor>().name(), bar);
}

// The board as compiled into the program: one header stays on screen, untouched, while the
// board's clock crosses the warning and the late times.
void tst_BoardSummary::ageMovesOnAHeaderThatStaysOnScreen()
{
    // The board exposes its age counter as a property, which lets the test take over the clock of
    // the very object the headers are bound to.
    auto *aging = m_window->home()->property("aging").value<OrderAging *>();
    QVERIFY(aging);
    const qint64 since = QDateTime(QDate(2027, 1, 2), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    qint64 now = since;
    // With the counter stopped and its clock reading the local variable, time moves only when the
    // test sets now and calls tick().
    aging->setRunning(false);
    aging->setClock([&now] { return now; });

    OrderProductPtr soup = product("a", QStringLiteral("Soup"), 1);
    // Replaces the wall-clock time given by product(), so that the age is exactly zero at the
    // start.
    soup->createdAt = since;
    load({order(QStringLiteral("1"), QStringLiteral("c1"),
                {station(QStringLiteral("k"), {soup})})});
    // A QPointer turns null when its item is destroyed, which is how the check at the end learns
    // whether the header was rebuilt on the way.
    QPointer<QQuickItem> header;
    QTRY_VERIFY((header = HomeWindow::findItem(m_window->currentTab(), [](QQuickItem *item) {
                     return item->objectName() == QLatin1String("orderNoWidget") && item->isVisible();
                 })));
    QQuickItem *text = HomeWindow::named(header, QStringLiteral("orderAgeText"));
    QQuickItem *badge = HomeWindow::named(header, QStringLiteral("orderAge"));
    QQuickItem *bar = HomeWindow::named(header, QStringLiteral("ageBar"));
    QVERIFY(text && badge && bar);
    QCOMPARE(text->property("text").toString(), QStringLiteral("00:00"));
    QVERIFY(!bar->isVisible());

    // One moment on the test's clock and what the header must then show; waited is in seconds
    // since the order came in.
    struct Step
    {
        qint64 waited;
        const char *shown;
        const char *colour; // of the bar and the badge; nullptr: none
    };
    // The limits are tested on the second: 299 s gives 04:59 and no bar, 300 s is already amber,
    // and 600 s is already red. The last step, 1507 s, reads 25:07 and stays red.
    const Step steps[] = {
        { 4 * 60 + 59, "04:59", nullptr },
        { 5 * 60, "05:00", "#ffa000" },
        { 9 * 60 + 30, "09:30", "#ffa000" },
        { 10 * 60, "10:00", "#ff4747" },
        { 25 * 60 + 7, "25:07", "#ff4747" },
    };
    for (const Step &step : steps) {
        now = since + step.waited * 1000;
        aging->tick();
        // Once the text has caught up, bar and badge are compared without a retry: they must
        // change together with the time.
        QTRY_COMPARE(text->property("text").toString(), QString::fromLatin1(step.shown));
        QCOMPARE(bar->isVisible(), step.colour != nullptr);
        if (step.colour) {
            QCOMPARE(bar->property("color").value<QColor>().name(), QLatin1String(step.colour));
            QCOMPARE(badge->property("color").value<QColor>().name(), QLatin1String(step.colour));
        }
    }
    // The same header all along: nothing rebuilt it.
    QVERIFY(header);
    // The text item inside must be the same one too, not only the header around it.
    QCOMPARE(HomeWindow::named(header, QStringLiteral("orderAgeText")), text);
}

// Texts that arrive from the translation server while the board is up replace the shown
// ones at once, in the compiled board.
void tst_BoardSummary::downloadedTextsReachTheTextsOnScreen()
{
    load({order(QStringLiteral("1"), QStringLiteral("c1"),
                {station(QStringLiteral("k"), {product("a", QStringLiteral("Soup"), 1)})})});
    QQuickItem *title = nullptr;
    QTRY_VERIFY((title = HomeWindow::named(m_window->currentTab(), QStringLiteral("orderTitleLabel"))));
    QQuickItem *tabLabel = HomeWindow::named(m_window->home(), QStringLiteral("tabLabel"));
    QVERIFY(tabLabel);
    // The title is a translated word followed by a fixed ending. After the download only the word
    // differs, "Ticket № " in place of "Order № ".
    QCOMPARE(title->property("text").toString(), QStringLiteral("Order № "));
    QCOMPARE(tabLabel->property("text").toString(), QStringLiteral("All orders"));

    // A folder reached through a file URL stands in for the server, so the download needs no
    // network.
    QTemporaryDir server;
    QVERIFY(server.isValid());
    // True only if the file opened and took the whole body. The file is closed when the lambda
    // returns, so its content is on disk before the download reads it.
    const auto write = [&](const char *name, const QByteArray &body) {
        QFile file(server.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::WriteOnly) && file.write(body) == body.size();
    };
    // Two keys, one shown in a card and one in the tab bar, so both places must pick up new texts.
    QVERIFY(write("kitchen_app.json",
                  R"([{"key": "kds_order", "langs": {"en": "Ticket"}},
                      {"key": "kds_all_orders", "langs": {"en": "Everything"}}])"));
    Translations *translations = Helper::instance()->translations();
    QVERIFY(translations->setBaseUrl(QUrl::fromLocalFile(server.path())));
    bool done = false;
    QObject context;
    // The callback only ends the wait and ignores its argument; whether the download worked is
    // judged by the texts on screen.
    translations->downloadTranslations(QStringLiteral("2"), &context, [&](bool) { done = true; });
    QTRY_VERIFY(done);
    QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Ticket № "));
    QTRY_COMPARE(tabLabel->property("text").toString(), QStringLiteral("Everything"));

    // The downloaded texts would stay for the following tests, as cleanup resets the language but
    // not the texts. Loading the bundled ones puts the English words back.
    QVERIFY(BoardFixture::loadBundledTranslations());
    QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Order № "));
}

// Waits for two items that need the full list: the position bar, which shows only from four orders
// on, and the cooking note inside the first card.
void tst_BoardSummary::loadKitchen()
{
    m_state->orderNotifier()->updateList(kitchen());
    QTRY_VERIFY(HomeWindow::named(m_window->currentTab(), QStringLiteral("positionText")));
    QTRY_VERIFY(HomeWindow::named(m_window->currentTab(), QStringLiteral("cookingNote")));
}

// Only texts that lie wholly inside the window count. A text cut by the edge or scrolled away has
// no complete picture in a grab, and one without width or height has nothing to measure.
QList<QQuickItem *> tst_BoardSummary::shownTexts() const
{
    QList<QQuickItem *> texts;
    collect(m_window->window()->contentItem(), isText, texts);
    const QRectF window(QPointF(0, 0), m_window->window()->size());
    QList<QQuickItem *> inside;
    for (QQuickItem *text : texts) {
        const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        if (window.contains(box) && box.width() > 0 && box.height() > 0)
            inside.append(text);
    }
    return inside;
}

// "Extra large" adds its four points to every text: times, notes, buttons, tabs, badges.
void tst_BoardSummary::everyTextFollowsTheTextSize()
{
    loadKitchen();
    const QList<QQuickItem *> texts = shownTexts();
    // Guards against an empty pass: with no texts found, the loop below would have nothing to
    // object to.
    QVERIFY(texts.size() > 30);
    // Sizes are noted before the change and keyed by item, so the test relies on the text items
    // staying alive while the setting changes.
    QHash<QQuickItem *, int> medium;
    for (QQuickItem *text : texts)
        medium.insert(text, text->property("font").value<QFont>().pixelSize());

    // Sizes are read straight after this call, so the bindings must have followed by the time
    // change() returns. A text of 16 must then be 20; one still at 16 uses a fixed size and is
    // listed.
    m_state->textSizeNotifier()->change(QStringLiteral("4"));
    QStringList unchanged;
    for (QQuickItem *text : texts) {
        const int size = text->property("font").value<QFont>().pixelSize();
        if (size != medium.value(text) + 4)
            unchanged.append(describe(text) + QStringLiteral(": %1 -> %2").arg(medium.value(text)).arg(size));
    }
    QVERIFY2(unchanged.isEmpty(), qPrintable(unchanged.join(QStringLiteral("\n"))));
}

void tst_BoardSummary::notesAsLargeAsTheNames()
{
    loadKitchen();
    // Smaller than medium, medium and the largest step: a note with a fixed size could pass at one
    // of them and fall behind at another.
    for (const QString &textSize : {QStringLiteral("-2"), QStringLiteral("0"), QStringLiteral("4")}) {
        m_state->textSizeNotifier()->change(textSize);
        QQuickItem *tab = m_window->currentTab();
        // Looked up again for each size, so nothing here depends on items surviving the change.
        QQuickItem *name = HomeWindow::findItem(tab, [](QQuickItem *item) {
            return item->objectName() == QLatin1String("productName")
                    && item->property("text").toString() == QLatin1String("Burger");
        });
        QQuickItem *cookingNote = HomeWindow::named(tab, QStringLiteral("cookingNote"));
        QQuickItem *stationNote = HomeWindow::named(tab, QStringLiteral("stationNote"));
        QVERIFY(name && cookingNote && stationNote);
        // Size of the first visible text in the box, or of the box itself when it is a text, as
        // collect visits a parent before its children. A box without a text gives 0, which fails
        // against a name size above zero.
        const auto size = [](QQuickItem *box) {
            QList<QQuickItem *> texts;
            collect(box, isText, texts);
            return texts.isEmpty() ? 0 : texts.first()->property("font").value<QFont>().pixelSize();
        };
        const int nameSize = size(name);
        QVERIFY(nameSize > 0);
        QVERIFY2(size(cookingNote) >= nameSize,
                 qPrintable(QStringLiteral("%1 < %2").arg(size(cookingNote)).arg(nameSize)));
        QVERIFY2(size(stationNote) >= nameSize,
                 qPrintable(QStringLiteral("%1 < %2").arg(size(stationNote)).arg(nameSize)));
    }
}

void tst_BoardSummary::everyTextStandsOutFromItsFill_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// What lies under a text is read from the drawn window: the commonest colour of the text's
// box, which the glyphs cover only in part.
void tst_BoardSummary::everyTextStandsOutFromItsFill()
{
    QFETCH(bool, dark);
    // change() toggles, so it is called only when the theme differs from the wanted one.
    if (m_state->themeNotifier()->isDarkMode() != dark)
        m_state->themeNotifier()->change();
    QCOMPARE(m_state->themeNotifier()->isDarkMode(), dark);
    loadKitchen();

    // Ready lines are faded on purpose; this board holds none.
    const QList<QQuickItem *> texts = shownTexts();
    QVERIFY(texts.size() > 30);
    // Lets pending changes and short transitions run before the picture is taken.
    QTest::qWait(50);
    const QImage shot = m_window->window()->grabWindow();
    QVERIFY(!shot.isNull());
    // The picture is in device pixels, item boxes in logical ones. On a screen with ratio 2, scale
    // is 2 and a box starting at x = 10 is read from pixel 20.
    const qreal scale = shot.width() / qreal(m_window->window()->width());

    QStringList faint;
    for (QQuickItem *text : texts) {
        const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        // Counts each colour in the box. Alpha is forced to opaque, so pixels that differ in alpha
        // alone fall together. The glyphs and their soft edges spread over many shades, which
        // leaves the fill as the largest group.
        QHash<QRgb, int> counts;
        const QRect pixels = QRectF(box.topLeft() * scale, box.size() * scale).toRect()
                                     .intersected(shot.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                ++counts[shot.pixel(x, y) | 0xFF000000];
        if (counts.isEmpty())
            continue;
        // Starts from an arbitrary entry and moves to a strictly larger count, so with equal
        // counts the one met first stays.
        QRgb fill = counts.constBegin().key();
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
            if (it.value() > counts.value(fill))
                fill = it.key();
        }
        const QColor colour = text->property("color").value<QColor>();
        // The text's set colour is compared, not its drawn pixels: smoothing mixes those with the
        // fill and would make thin letters look fainter than they are.
        const double ratio = TextContrast::ratio(colour, QColor::fromRgb(fill));
        if (ratio < TextContrast::Minimum)
            faint.append(describe(text) + QStringLiteral(": %1 on %2, %3:1")
                                 .arg(colour.name(), QColor::fromRgb(fill).name())
                                 .arg(ratio, 0, 'f', 2));
    }
    // Faint texts are gathered and reported together, so one run shows the whole list for the
    // theme.
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("\n"))));
}

// The clear-now dialog of the settings screen, open while the language changes, reads in the
// new language at once, its explanation as well as its title.
void tst_BoardSummary::clearingDialogFollowsTheLanguage()
{
    // Opened by name through the meta-object, since openSettings and the dialog's open live in
    // QML.
    QMetaObject::invokeMethod(m_window->home(), "openSettings");
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->window()->findChild<QObject *>(QStringLiteral("deleteDialog"))));
    QMetaObject::invokeMethod(dialog, "open");
    QQuickItem *explanation = nullptr;
    // The explanation is searched for after the dialog is opened and retried, as its content may
    // be created only then.
    QTRY_VERIFY((explanation = m_window->window()->findChild<QQuickItem *>(
                         QStringLiteral("deleteExplanation"))));
    auto *title = m_window->window()->findChild<QQuickItem *>(QStringLiteral("deleteTitle"));
    QVERIFY(title);
    QTRY_VERIFY(explanation->property("text").toString().startsWith(QLatin1String("Ready lines")));
    const QString englishTitle = title->property("text").toString();

    m_state->languageNotifier()->change(QStringLiteral("az"));
    // No retry on the checks from here on: the texts must already have changed when change()
    // returns.
    QVERIFY(title->property("text").toString() != englishTitle);
    QVERIFY2(explanation->property("text").toString().contains(QStringLiteral("tarixindən")),
             qPrintable(explanation->property("text").toString()));
    // The explanation carries markup for its emphasised part. Finding it again shows that the text
    // was rebuilt in the new language with its formatting, not replaced by plain words.
    QVERIFY(explanation->property("text").toString().contains(QLatin1String("font-weight:600")));
}

void tst_BoardSummary::everyTintedIconIsDrawn_data()
{
    // The same two rows, dark and light, under this test's name.
    everyTextStandsOutFromItsFill_data();
}

// A dark icon on a light fill (the finish button's check, the delivery badge, the guests'
// icon in the light theme) is drawn in its colour, with the software renderer too.
void tst_BoardSummary::everyTintedIconIsDrawn()
{
    QFETCH(bool, dark);
    if (m_state->themeNotifier()->isDarkMode() != dark)
        m_state->themeNotifier()->change();
    loadKitchen();
    QList<QQuickItem *> icons;
    // An icon counts when it has a true "tinted" property and a "source"; items without these
    // properties give invalid values and fall out.
    collect(m_window->window()->contentItem(), [](QQuickItem *item) {
        return item->property("tinted").toBool() && item->property("source").isValid();
    }, icons);
    QVERIFY(!icons.isEmpty());
    QTest::qWait(50);
    const QImage shot = m_window->window()->grabWindow();
    QVERIFY(!shot.isNull());
    const qreal scale = shot.width() / qreal(m_window->window()->width());
    const QRectF window(QPointF(0, 0), m_window->window()->size());

    QStringList missing;
    for (QQuickItem *icon : icons) {
        const QRectF box = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
        // Icons partly outside the window are passed over: the picture holds only some of their
        // pixels, and the share counted below would be wrong.
        if (!window.contains(box))
            continue;
        const QColor colour = icon->property("color").value<QColor>();
        const QRect pixels = QRectF(box.topLeft() * scale, box.size() * scale).toRect();
        // Pixels whose red, green and blue differ from the set colour by less than 30 in sum,
        // which lets slightly smoothed strokes count. At least a fortieth of the box is needed,
        // and never fewer than 4: a box of 24 by 24 has 576 pixels and needs 14, one of 10 by 10
        // would need 2 and is held to 4.
        int inColour = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor at = shot.pixelColor(x, y);
                if (qAbs(at.red() - colour.red()) + qAbs(at.green() - colour.green())
                            + qAbs(at.blue() - colour.blue()) < 30)
                    ++inColour;
            }
        }
        // A line icon's strokes cover a few percent of its square at the least; an icon that
        // is not drawn covers none.
        if (inColour < qMax(4, pixels.width() * pixels.height() / 40))
            missing.append(icon->property("source").toUrl().fileName() + QLatin1Char(' ')
                           + colour.name() + QStringLiteral(": %1 px").arg(inColour));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("\n"))));
}

// A table move's message must be read on a PC without a graphics card too: the bar's face and
// its words are drawn, not only laid out.
void tst_BoardSummary::messageBarIsDrawn()
{
    loadKitchen();
    auto *controller = m_window->home()->property("controller").value<HomePageController *>();
    QVERIFY(controller);
    // The message goes in through the controller's queue, so the test covers the way from the
    // queue to the drawn bar.
    controller->snackBar()->enqueue(QStringLiteral("Table changed"),
                                    QStringLiteral("Order 101 moved to table 9"));
    QQuickItem *box = nullptr;
    // A visible box with no width yet is not laid out, so the wait asks for both.
    QTRY_VERIFY((box = HomeWindow::named(m_window->window()->contentItem(),
                                         QStringLiteral("snackBox")))
                && box->isVisible() && box->width() > 0);
    QTest::qWait(400); // its slide in
    const QImage shot = m_window->window()->grabWindow();
    QVERIFY(!shot.isNull());
    const qreal scale = shot.width() / qreal(m_window->window()->width());
    // This rectangle stays in logical pixels; the scale is applied to each point when it is read.
    // One sample per logical pixel keeps the counts comparable with width times height, whatever
    // the screen's ratio.
    const QRect pixels = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()))
                                 .toRect();
    // Lightness runs from 0 to 255. Above 245 counts as the white face, below 200 as words; what
    // lies between, such as smoothed letter edges, counts as neither.
    int white = 0, dark = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor at = shot.pixelColor(QPoint(int(x * scale), int(y * scale)));
            if (at.lightness() > 245)
                ++white;
            else if (at.lightness() < 200)
                ++dark;
        }
    }
    const int all = pixels.width() * pixels.height();
    // Mostly the white face, with the words on it.
    QVERIFY2(white > all / 2, qPrintable(QStringLiteral("%1 of %2 white").arg(white).arg(all)));
    // White alone would also pass for a bar with no words on it, so some dark pixels are required
    // as well.
    QVERIFY2(dark > 20, qPrintable(QStringLiteral("%1 dark").arg(dark)));
    // Empties the queue, so no message is left waiting when the window is taken down.
    controller->snackBar()->clear();
}

QTEST_MAIN(tst_BoardSummary)
#include "tst_board_summary.moc"
