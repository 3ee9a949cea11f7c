// The home page driven as a cook and a POS terminal would: orders, renames and tests POSTed
// to its real intake server on 127.0.0.1, taps on its window, and what it then shows.

#include "free_port.h"
#include "home_window.h"
#include "helper/helper.h"
#include "storage/settings_store.h"
#include "helper/storage_helper.h"
#include "helper/text_contrast.h"
#include "translations/translations.h"
#include "home/home_page_controller.h"
#include "home/intake_server.h"
#include "home/intake_tcp_server.h"
#include "home/my_home_page_state.h"
#include "messanger/snack_bar_queue.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/network_notifier.h"
#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/theme_notifier.h"

#include "pos_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The QML module is linked in as a static plugin; this reference keeps the linker from dropping
// it, so its types are registered when the window loads.
Q_IMPORT_QML_PLUGIN(KdsPlugin)

namespace {

// An upper limit in milliseconds for whatever passes through the network or a background load. The
// waits end as soon as their condition holds, so a larger value slows down only failing runs.
constexpr int Wait = 5000;

QJsonObject line(const QString &hash, bool isAbort = false)
{
    return PosFixtures::line(hash, 1, isAbort);
}

// An order for receipt cid with one station per (name, lines) pair.
QJsonObject order(const QString &cid, const QList<std::pair<QString, QJsonArray>> &stations)
{
    QJsonArray payload;
    int n = 0;
    for (const auto &[name, lines] : stations) {
        ++n;
        // The station id joins the receipt and a position counted from 1: order c1 with Grill and
        // Bar gives c1-s1 and c1-s2. The same station name therefore carries another id in another
        // receipt.
        QJsonObject station = PosFixtures::station(cid + QStringLiteral("-s") + QString::number(n),
                                                   lines, n);
        // Inserted after the fixture has built the station, because insert replaces the value of a
        // key that is already there.
        station.insert(QStringLiteral("stationName"), name);
        station.insert(QStringLiteral("receiptCid"), cid);
        // The receipt number differs from the cid, so a text that shows "R-c1" proves which of the
        // two was used.
        station.insert(QStringLiteral("receiptId"), QStringLiteral("R-") + cid);
        payload.append(station);
    }
    return PosFixtures::message(payload);
}

QJsonObject testMessage(const QString &payload)
{
    return { { QStringLiteral("type"), QStringLiteral("test") }, { QStringLiteral("payload"), payload } };
}

// Here the payload is an object, while a test message carries a plain string in the same place.
QJsonObject tableUpdate(const QString &cid, const QString &tableName)
{
    return { { QStringLiteral("type"), QStringLiteral("tableUpdate") },
             { QStringLiteral("payload"),
               QJsonObject{ { QStringLiteral("tableName"), tableName },
                            { QStringLiteral("receiptCid"), cid } } } };
}

// Searches the object tree and the visual tree: items made by a Repeater or parented to a
// window's overlay are found only through one of them.
QQuickItem *findItem(QObject *root, const QString &name)
{
    // A null root gives null, so lookups can be nested: when the outer item is missing, the inner
    // search ends here instead of crashing.
    if (!root)
        return nullptr;
    QList<QObject *> queue{ root };
    // An item is often both an object child and a visual child of the same parent. Without this
    // set it would be queued twice at each level, and the work would multiply with the depth.
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (seen.contains(object))
            continue;
        seen.insert(object);
        auto *item = qobject_cast<QQuickItem *>(object);
        // The root itself never matches, so a search inside an item finds only what lies below it.
        // The queue goes level by level, so of several items with one name a nearer one is
        // returned first.
        if (item && object != root && object->objectName() == name)
            return item;
        for (QObject *child : object->children())
            queue.append(child);
        if (item) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
        // A window is not an item and has no childItems; its visual tree is entered through the
        // content item.
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            queue.append(window->contentItem());
    }
    return nullptr;
}

// The direct child of the overlay drawn on top at the scene point: the highest z, and of
// equal z the later one.
QQuickItem *topmostAt(QQuickItem *overlay, QPointF scenePoint)
{
    QQuickItem *top = nullptr;
    for (QQuickItem *child : overlay->childItems()) {
        // Hidden and fully transparent children cannot be what the cook sees. The point is mapped
        // first because contains expects the child's own coordinates.
        if (!child->isVisible() || child->opacity() <= 0.0
            || !child->contains(child->mapFromScene(scenePoint)))
            continue;
        // With >= a later child replaces an earlier one of the same z: for z values 1, 0, 1 the
        // third child wins. With > it would be the first.
        if (!top || child->z() >= top->z())
            top = child;
    }
    return top;
}

} // namespace

// Messages go over HTTP to the page's own intake server, from there into the notifiers of m_state,
// and the tests wait until the QML items show the result. The application state and the storage
// live for the whole run, while init builds a new window, page and server port for each test and
// cleanup drops the window. Whatever a test changes in the state or the storage therefore reaches
// the next one unless init or the test itself puts it back.
class TestHomePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void emptyBoardShowsFourZeroBadges();
    void badgesCountOrdersFromTheIntakeServer();
    void tabsChangeOnlyByTappingTheirLabels();
    void silenceButtonShownOnlyWhileTheAlertPlays();
    void noConnectionPanelHidesAndComesBack();
    void noConnectionPanelSaysWhy_data();
    void noConnectionPanelSaysWhy();
    void overlayShowsOneTilePerStation();
    void overlayClosesByItselfWithAuto();
    void overlayStaysOpenWithClick();
    void noOverlayWithOff();
    void closingOverlayReturnsToTheBoard();
    void overlayLiesOverOpenDialogs();
    void twoTestDialogsStack();
    void tableRenameShowsTheMessageBar();
    void messageBarLiesOverTheNoticeAndDialogs();
    void themeButtonSwitchesTheScheme();
    void settingsWarningShowsUntilAWriteLands();
    void damagedSettingsFileIsOnTheBoard();

private:
    // True only for an answer with status 200. When no answer comes in time, status is left as it
    // was.
    bool post(const QJsonObject &message, int *status = nullptr);
    // Index 0 is the board; pages pushed over it, such as the settings or the notice, follow from
    // 1.
    QQuickItem *page(int depthIndex) const;
    int depth() const;
    // Its check ends only this helper: a null item marks the test as failed, but the calling test
    // runs on.
    void tap(QQuickItem *item);
    QList<QObject *> openTestDialogs() const;

    // Members are destroyed in reverse order, so the folder is deleted only after the window and
    // the state that work with its files.
    QTemporaryDir m_dir;
    std::unique_ptr<MyAppState> m_state;
    std::unique_ptr<HomeWindow> m_homeWindow;
    QNetworkAccessManager m_network;
    // This and the three pointers below are borrowed from m_homeWindow: init sets them and cleanup
    // clears them, so they must not be deleted here.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_stack = nullptr;
    QQuickItem *m_home = nullptr;
    HomePageController *m_controller = nullptr;
    // Chosen anew by init for each test; post sends to it.
    quint16 m_port = 0;
};

// The storage is opened before the state is created, and cleanupTestCase takes them down the other
// way round.
void TestHomePage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    m_state = std::make_unique<MyAppState>();
    // Set before the first page exists, because the page starts its server as it comes up. It is
    // the address post sends to.
    Helper::addressDiscovery().setBindAddress(QStringLiteral("127.0.0.1"));
    // The stored orders load in the background; the board starts from them.
    QTRY_VERIFY_WITH_TIMEOUT(m_state->ordersLoaded(), Wait);
}

// Puts the shared settings and notifiers back to a known start, then opens a window on a free
// port. A test that needs another show type sets it after this.
void TestHomePage::init()
{
    StorageHelper *storage = StorageHelper::instance();
    storage->setReceiveType(QStringLiteral("automatic"));
    // With "click" the notice stays open until it is tapped, so tests that do not care about the
    // timer are not disturbed by it.
    storage->setShowType(QStringLiteral("click"));
    storage->setNotificationSound(QStringLiteral("assets/sounds/bell.wav"));
    // Orders, the stations waiting for the notice and the alert sound are kept separately;
    // clearing the orders alone would leave tiles or sound from the test before.
    m_state->orderNotifier()->deleteAllOrders();
    m_state->orderNotifier()->clearNotificationStations();
    m_state->notificationNotifier()->stop();
    m_state->networkNotifier()->setReshowInterval(NetworkNotifier::DefaultReshowIntervalMsecs);

    // The port must be stored before the window is shown, since the page has already started its
    // server when show is over. Zero means that none was found.
    m_port = freePort();
    QVERIFY(m_port != 0);
    Helper::setIntakePort(m_port);

    // The sizes checked later follow from this height: at 800 the no connection card is 600 high
    // and a notice tile 200.
    m_homeWindow = std::make_unique<HomeWindow>(QSize(1280, 800));
    QVERIFY2(m_homeWindow->show(), qPrintable(m_homeWindow->error()));
    m_window = m_homeWindow->window();
    m_stack = m_homeWindow->stack();
    m_home = m_homeWindow->home();
    // Checked before the next line reads a property through m_home.
    QVERIFY(m_stack && m_home);
    m_controller = m_home->property("controller").value<HomePageController *>();
    QVERIFY(m_controller && m_controller->isStarted());
    // The network state outlives the pages; wait for this page's own server.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->homeState()->intakeServer(), Wait);
    // The running flag alone could still come from the server of an earlier page; the port belongs
    // to this test only.
    QCOMPARE(m_controller->homeState()->intakeServer()->serverPort(), m_port);
    QVERIFY(m_state->networkNotifier()->isServerRunning());
}

// The alert is silenced while the page still exists, and the borrowed pointers are cleared before
// the window they came from goes.
void TestHomePage::cleanup()
{
    m_state->notificationNotifier()->stop();
    m_window = nullptr;
    m_home = nullptr;
    m_stack = nullptr;
    m_controller = nullptr;
    m_homeWindow.reset();
}

// The state goes first, while the storage it was created on is still open.
void TestHomePage::cleanupTestCase()
{
    m_state.reset();
    StorageHelper::instance()->close();
}

bool TestHomePage::post(const QJsonObject &message, int *status)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(Wait);
    // The caller owns the reply that post returns; the pointer frees it on the timeout path as
    // well.
    std::unique_ptr<QNetworkReply> reply(
            m_network.post(request, QJsonDocument(message).toJson(QJsonDocument::Compact)));
    // The wait keeps the event loop running. The reply makes progress only through events, so a
    // blocking wait here would always run into the timeout.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, Wait))
        return false;
    // When there is no HTTP answer at all, such as a refused connection, the attribute is empty
    // and the code becomes 0, which counts as failed.
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code != 200)
        qWarning() << "POST answered" << code << reply->errorString() << reply->readAll();
    if (status)
        *status = code;
    return code == 200;
}

// The depth of the stack is 1 when only the board is shown.
int TestHomePage::depth() const
{
    return m_stack->property("depth").toInt();
}

QQuickItem *TestHomePage::page(int depthIndex) const
{
    // Starts as null, so a call that cannot be made also returns null and not an undefined
    // pointer.
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(m_stack, "get", Q_RETURN_ARG(QQuickItem *, item),
                              Q_ARG(int, depthIndex));
    return item;
}

void TestHomePage::tap(QQuickItem *item)
{
    QVERIFY(item);
    // The click is sent to the window at the item's centre, not to the item. Whatever lies on top
    // at that point receives it, and the tests about stacking depend on this.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

// Keeps the order of the page's testDialogs list, with the oldest first, and skips entries whose
// dialog is null or not open.
QList<QObject *> TestHomePage::openTestDialogs() const
{
    QList<QObject *> open;
    const QVariantList dialogs = m_home->property("testDialogs").toList();
    for (const QVariant &value : dialogs) {
        QObject *dialog = value.value<QObject *>();
        if (dialog && dialog->property("opened").toBool())
            open.append(dialog);
    }
    return open;
}

void TestHomePage::emptyBoardShowsFourZeroBadges()
{
    // The first tab does have a badge item, but it stays hidden; the four that show are numbered 1
    // to 4.
    QVERIFY(!findItem(m_home, QStringLiteral("badge_0"))->isVisible());
    for (int index = 1; index <= 4; ++index) {
        QQuickItem *badge = findItem(m_home, QStringLiteral("badge_%1").arg(index));
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(findItem(badge, QStringLiteral("badgeText"))->property("text").toString(),
                 QStringLiteral("0"));
    }
}

void TestHomePage::badgesCountOrdersFromTheIntakeServer()
{
    // Two lines at the grill and one at the bar, all cooking (receive type automatic).
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")),
                                                                line(QStringLiteral("p2")) } },
                         { QStringLiteral("Bar"), QJsonArray{ line(QStringLiteral("p3")) } } })));
    // A cancellation from the bar.
    QVERIFY(post(order(QStringLiteral("c2"),
                       { { QStringLiteral("Bar"), QJsonArray{ line(QStringLiteral("p4"), true) } } })));

    // Indexed by tab number, with an unused entry at 0. Badge 1 reads 4, as many as the lines p1
    // to p4 posted above, and badge 3 counts the cancelled p4 alone.
    const QStringList expected = { QString(), QStringLiteral("4"), QStringLiteral("0"),
                                   QStringLiteral("1"), QStringLiteral("0") };
    for (int index = 1; index <= 4; ++index) {
        QQuickItem *badge = findItem(m_home, QStringLiteral("badge_%1").arg(index));
        QQuickItem *text = findItem(badge, QStringLiteral("badgeText"));
        // Waits because the 200 answer to the post does not mean that the badge has been redrawn
        // already.
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), expected.at(index), Wait);
        // Red on the Delay tab only, grey on the others; both light enough to take the dark
        // digits (white on the red would read at 3.4:1 only).
        const bool delay = index == 2;
        QCOMPARE(badge->property("color").value<QColor>(),
                 QColor(delay ? QStringLiteral("#FF4747") : QStringLiteral("#8A95A3")));
        QCOMPARE(text->property("color").value<QColor>(), TextContrast::darkInk());
    }

    // A delayed product raises the red badge once the views are next made stale.
    OrderNotifier *store = m_state->orderNotifier();
    // A copy, so the order, station and product handed over below belong to one snapshot, whatever
    // the store does to its own list meanwhile.
    const Order stored = store->getOrders().constFirst();
    store->setProductIsDelay(stored, stored.stations.constFirst(),
                             stored.stations.constFirst().orderProducts.constFirst());
    store->markCacheDirty();
    store->update();
    QQuickItem *delayText = findItem(findItem(m_home, QStringLiteral("badge_2")),
                                     QStringLiteral("badgeText"));
    QTRY_COMPARE_WITH_TIMEOUT(delayText->property("text").toString(), QStringLiteral("1"), Wait);
}

// A tap must change the tab and a swipe must not; the swipe is made on tab 3, which has neighbours
// on both sides.
void TestHomePage::tabsChangeOnlyByTappingTheirLabels()
{
    QQuickItem *content = findItem(m_home, QStringLiteral("tabContent"));
    QVERIFY(content);
    QCOMPARE(content->property("currentIndex").toInt(), 0);

    tap(findItem(m_home, QStringLiteral("tab_3")));
    QTRY_COMPARE(content->property("currentIndex").toInt(), 3);
    // Confirms that the index and the content agree: tab 3 shows the page for cancellations.
    QVERIFY(findItem(content, QStringLiteral("AbortOrders"))->isVisible());

    // A swipe across the content leaves the tab as it is.
    const QPoint from = content->mapToScene(QPointF(content->width() * 0.8, content->height() / 2)).toPoint();
    // From 80 to 10 percent of the width: on content 1280 wide the drag runs left from 1024 to
    // 128.
    const QPoint to = content->mapToScene(QPointF(content->width() * 0.1, content->height() / 2)).toPoint();
    // Pressed, moved in ten steps of 10 ms and released, because a single jump might not be taken
    // for a drag even by a view that follows swipes.
    QTest::mousePress(m_window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_window, from + (to - from) * step / 10, 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, to);
    // The index is right before the swipe too, so a retrying check would pass at once; the pause
    // gives a wrong change time to happen.
    QTest::qWait(100);
    QCOMPARE(content->property("currentIndex").toInt(), 3);
}

void TestHomePage::silenceButtonShownOnlyWhileTheAlertPlays()
{
    NotificationNotifier *notifier = m_state->notificationNotifier();
    QQuickItem *silence = findItem(m_home, QStringLiteral("silenceButton"));
    QVERIFY(silence);
    // Hidden at the start because init has stopped any alert left from the test before.
    QVERIFY(!silence->isVisible());

    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    QTRY_VERIFY_WITH_TIMEOUT(notifier->isVisible(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(notifier->isPlaying(), Wait);
    QTRY_VERIFY(silence->isVisible());

    // The button's own action: the sound stops and the button goes.
    QMetaObject::invokeMethod(notifier, "stop");
    // Stopping takes effect within the call, so this is checked without waiting; the button
    // follows the state and may need a moment.
    QVERIFY(!notifier->isPlaying());
    QTRY_VERIFY(!silence->isVisible());
}

void TestHomePage::noConnectionPanelHidesAndComesBack()
{
    NetworkNotifier *network = m_state->networkNotifier();
    QQuickItem *tab = findItem(m_home, QStringLiteral("AllOrders"));
    QQuickItem *panel = findItem(tab, QStringLiteral("noConnectedWidget"));
    QVERIFY(panel);
    QVERIFY(!panel->isVisible());

    // Only the reported state changes. The real server keeps listening, so the test needs no
    // actual network failure.
    network->setServerStatus(false);
    QTRY_VERIFY(panel->isVisible());
    // The card: three quarters of the window height, square.
    QQuickItem *card = findItem(panel, QStringLiteral("noConnectionCard"));
    // Three quarters of 800 are 600; the width is checked against the window and the height
    // against the width.
    QCOMPARE(card->width(), m_window->height() * 0.75);
    QCOMPARE(card->height(), card->width());

    tap(findItem(panel, QStringLiteral("noConnectionClose")));
    QTRY_VERIFY(!panel->isVisible());
    // Back five seconds later while the server is still down, not before.
    QTest::qWait(4000);
    // Still hidden after 4 seconds, then given 3 more: the panel has to return between 4 and 7
    // seconds, which leaves room for a slow machine around the 5.
    QVERIFY(!panel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 3000);

    // The tab bar stays usable under the panel.
    tap(findItem(m_home, QStringLiteral("tab_4")));
    QTRY_COMPARE(findItem(m_home, QStringLiteral("tabContent"))->property("currentIndex").toInt(), 4);

    // The notifier outlives this page, so the state must be up again before the next test. It also
    // shows that the panel goes without a tap.
    network->setServerStatus(true);
    QTRY_VERIFY(!panel->isVisible());
}

// Each row is a failure key, its detail and the full sentence on the panel. An empty key stands
// for no known port failure and falls back to the general text.
void TestHomePage::noConnectionPanelSaysWhy_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no address") << QString() << QString()
                                << QStringLiteral("The display cannot receive orders. Check the "
                                                  "network cable or the Wi-Fi connection.");
    // The detail "busy" must not appear in the sentence; only the row for other failures quotes
    // its detail.
    QTest::newRow("port in use") << QStringLiteral("kds_port_in_use") << QStringLiteral("busy")
                                 << QStringLiteral("Port 8101 is in use by another program; trying again");
    QTest::newRow("other failure") << QStringLiteral("kds_port_failed") << QStringLiteral("Odd error")
                                   << QStringLiteral("Port 8101 cannot be opened (Odd error); trying again");
}

void TestHomePage::noConnectionPanelSaysWhy()
{
    QFETCH(QString, key);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    // The words the display ships with.
    QFile bundled(QStringLiteral(":/translations/kitchen_app.json"));
    QVERIFY(bundled.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(bundled.readAll()).array();
    for (const QJsonValue &record : records) {
        const QString name = record.toObject().value(QLatin1String("key")).toString();
        // Only the two texts this row can need are stored. With an empty key just the general
        // subtitle matches.
        if (name == key || name == QLatin1String("kds_no_connection_subtitle"))
            StorageHelper::instance()->setTranslation(
                    name, record.toObject().value(QLatin1String("langs")).toObject());
    }
    NetworkNotifier *network = m_state->networkNotifier();
    QQuickItem *panel = findItem(findItem(m_home, QStringLiteral("AllOrders")),
                                 QStringLiteral("noConnectedWidget"));
    QVERIFY(panel);
    network->setServerStatus(false);
    // The port is 0 when there is no port failure to report; otherwise 8101 is put into the
    // sentence.
    network->setServerFailure(key, key.isEmpty() ? 0 : 8101, detail);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(findItem(panel, QStringLiteral("noConnectionReason"))->property("text").toString(), shown);
    // Each row runs in its own window but on the same notifier, so the connection is reported as
    // up again.
    network->setServerStatus(true);
    QTRY_VERIFY(!panel->isVisible());
}

// Tiles are grouped by station name, not by order or station id, and the notice that is already
// open takes up new stations.
void TestHomePage::overlayShowsOneTilePerStation()
{
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } },
                         { QStringLiteral("Bar"), QJsonArray{ line(QStringLiteral("p2")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    QQuickItem *notify = page(1);
    QVERIFY(notify);
    QCOMPARE(notify->objectName(), QStringLiteral("notify"));

    // The tiles must follow this list in order; it also supplies the colours to compare with.
    const QList<Station> stations = m_state->orderNotifier()->notificationStations();
    QCOMPARE(stations.size(), 2);
    // The orders say "Grill" and "Bar"; the tiles show the names in capitals.
    const QStringList names = { QStringLiteral("GRILL"), QStringLiteral("BAR") };
    for (int i = 0; i < 2; ++i) {
        QQuickItem *tile = findItem(notify, QStringLiteral("notifyTile_%1").arg(i));
        QVERIFY(tile);
        QCOMPARE(tile->property("name").toString(), names.at(i));
        QQuickItem *face = findItem(tile, QStringLiteral("tileFace"));
        // fromRgba keeps the alpha part of the stored colour, while the plain QColor constructor
        // would ignore it.
        QCOMPARE(face->property("color").value<QColor>(), QColor::fromRgba(stations.at(i).colorCode));
        // Dividing by 4.0 gives a double, as height is: QCOMPARE wants the same type on both
        // sides, and whole number division would cut a fraction.
        QCOMPARE(face->height(), m_window->height() / 4.0);
    }

    // A second order for the grill adds no tile; a new station shows at once.
    QVERIFY(post(order(QStringLiteral("c2"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p3")) } },
                         { QStringLiteral("Pizza"), QJsonArray{ line(QStringLiteral("p4")) } } })));
    // Grill arrives with the new id c2-s1 but joins the tile of c1-s1, so Pizza becomes the third
    // tile, index 2. Without the grouping there would be a notifyTile_3.
    QTRY_VERIFY(findItem(notify, QStringLiteral("notifyTile_2")));
    QCOMPARE(findItem(notify, QStringLiteral("notifyTile_2"))->property("name").toString(),
             QStringLiteral("PIZZA"));
    QVERIFY(!findItem(notify, QStringLiteral("notifyTile_3")));
    QCOMPARE(depth(), 2);
}

// Runs the timed notice to its end: half way it must still be open with a shorter bar, and when it
// closes, the stations and the alert must go with it.
void TestHomePage::overlayClosesByItselfWithAuto()
{
    StorageHelper::instance()->setShowType(QStringLiteral("auto"));
    // Stored as text, in seconds. init puts the show type back but not this value.
    StorageHelper::instance()->setNotificationSeconds(QStringLiteral("2"));
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    QQuickItem *fill = findItem(page(1), QStringLiteral("timerFill"));
    QVERIFY(fill);
    // The bar starts full and empties as the time runs.
    QTRY_VERIFY(fill->width() > 0);
    // One of the two seconds has passed, so the notice must still be there and its bar must be
    // narrower than the window.
    QTest::qWait(1000);
    QCOMPARE(depth(), 2);
    QVERIFY(fill->width() < m_window->width());
    // About one second is left; the limit of 4 allows for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 1, 4000);
    QVERIFY(m_state->orderNotifier()->notificationStations().isEmpty());
    QVERIFY(!m_state->notificationNotifier()->isVisible());
    QVERIFY(!m_state->notificationNotifier()->isPlaying());
}

void TestHomePage::overlayStaysOpenWithClick()
{
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    QQuickItem *fill = findItem(page(1), QStringLiteral("timerFill"));
    QTest::qWait(1500);
    QCOMPARE(depth(), 2);
    // A width of zero means that no countdown is running, which is why the notice is still open
    // after the pause.
    QCOMPARE(fill->width(), 0.0);

    tap(page(1));
    QTRY_COMPARE(depth(), 1);
    // Closing empties the list of stations. Otherwise the next notice would start with GRILL at
    // index 0 instead of BAR.
    QVERIFY(m_state->orderNotifier()->notificationStations().isEmpty());
    QVERIFY(!m_state->notificationNotifier()->isPlaying());

    // The next order opens a new overlay with only its own stations.
    QVERIFY(post(order(QStringLiteral("c2"),
                       { { QStringLiteral("Bar"), QJsonArray{ line(QStringLiteral("p2")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    QCOMPARE(findItem(page(1), QStringLiteral("notifyTile_0"))->property("name").toString(),
             QStringLiteral("BAR"));
    QVERIFY(!findItem(page(1), QStringLiteral("notifyTile_1")));
}

void TestHomePage::noOverlayWithOff()
{
    StorageHelper::instance()->setShowType(QStringLiteral("off"));
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    QVERIFY(post(order(QStringLiteral("c2"),
                       { { QStringLiteral("Bar"), QJsonArray{ line(QStringLiteral("p2")) } } })));
    // Both orders have been accepted by now; the pause gives a notice or a sound that should not
    // come the time to show up.
    QTest::qWait(300);
    QCOMPARE(depth(), 1);
    QVERIFY(!m_state->notificationNotifier()->isPlaying());
    // Nothing empties the list while no overlay opens; the next one lists them all.
    QCOMPARE(m_state->orderNotifier()->notificationStations().size(), 2);

    StorageHelper::instance()->setShowType(QStringLiteral("click"));
    QVERIFY(post(order(QStringLiteral("c3"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p3")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    // Grill from c1 and c3 shares one tile and Bar has the other, so three orders give the indexes
    // 0 and 1 and no index 2.
    QVERIFY(findItem(page(1), QStringLiteral("notifyTile_1")));
    QVERIFY(!findItem(page(1), QStringLiteral("notifyTile_2")));
}

// Leaving the notice goes back to the board itself, past the page that was open below it, and
// closes the dialogs too.
void TestHomePage::closingOverlayReturnsToTheBoard()
{
    tap(findItem(m_home, QStringLiteral("settingsButton")));
    QTRY_COMPARE(depth(), 2);
    QCOMPARE(page(1)->objectName(), QStringLiteral("settings"));

    // A test dialog over the settings, then the overlay over both.
    QVERIFY(post(testMessage(QStringLiteral("POS 1"))));
    QTRY_COMPARE(openTestDialogs().size(), 1);
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    // The stack now holds the board at 0, the settings at 1 and the notice at 2.
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 3, Wait);

    // Calls the notice's own controller, without a tap. The check fails if that method can no
    // longer be invoked by name.
    QVERIFY(QMetaObject::invokeMethod(page(2)->property("controller").value<QObject *>(),
                                      "stopAndExit"));
    // Straight to 1: a plain pop would stop at the settings with a depth of 2.
    QTRY_COMPARE(depth(), 1);
    QTRY_COMPARE(openTestDialogs().size(), 0);
    // The controller keeps its own record of the notice, and it has to agree with the stack.
    QVERIFY(!m_controller->isOverlayOpen());
}

// The first order is there to put a product row on the board; its notice is tapped away before the
// dialogs are opened.
void TestHomePage::overlayLiesOverOpenDialogs()
{
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    QTRY_VERIFY(!m_stack->property("busy").toBool()); // no taps during a transition
    tap(page(1));
    QTRY_COMPARE(depth(), 1);
    QTRY_VERIFY(!m_stack->property("busy").toBool());

    // The product's change status dialog, then a test dialog, open over the board.
    QQuickItem *allTab = findItem(m_home, QStringLiteral("AllOrders"));
    QVERIFY(allTab);
    // The dialog is taken from a property of the tab, since it is not an item that findItem could
    // return.
    auto *statusDialog = allTab->property("statusDialog").value<QObject *>();
    QVERIFY(statusDialog);
    QQuickItem *row = nullptr;
    // The product's name: the middle of the row holds its button.
    QTRY_VERIFY((row = findItem(allTab, QStringLiteral("productName"))));
    tap(row);
    // Makes sure the tap reached the product, so that the later closing really has something to
    // close.
    QTRY_VERIFY(statusDialog->property("opened").toBool());
    QVERIFY(post(testMessage(QStringLiteral("POS 1"))));
    QTRY_COMPARE(openTestDialogs().size(), 1);
    QTest::qWait(300); // the opening transitions

    // The next order's overlay lies over both and takes the first tap, which closes them all.
    QVERIFY(post(order(QStringLiteral("c2"),
                       { { QStringLiteral("Bar"), QJsonArray{ line(QStringLiteral("p2")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    // The notice must have come to rest before the tap, as during a transition the tap would not
    // count.
    QTRY_VERIFY(!m_stack->property("busy").toBool());
    // The middle of the window, where both dialogs lie.
    tap(page(1));
    QTRY_COMPARE(depth(), 1);
    // Asks for visible and not opened: a Qt Quick popup stays visible through its closing
    // transition, so this waits until it has really gone.
    QTRY_VERIFY(!statusDialog->property("visible").toBool());
    QTRY_COMPARE(openTestDialogs().size(), 0);
    QVERIFY(m_state->orderNotifier()->notificationStations().isEmpty());
    QVERIFY(!m_controller->isOverlayOpen());
}

// Each test message opens its own dialog, the payload is kept as sent, and closing works from the
// newest back to the oldest.
void TestHomePage::twoTestDialogsStack()
{
    QVERIFY(post(testMessage(QStringLiteral("POS 1"))));
    QVERIFY(post(testMessage(QStringLiteral("POS <b>2</b>"))));
    QTRY_COMPARE(openTestDialogs().size(), 2);
    // The order in this list is the order of arrival, so index 1 is the newer dialog, on top.
    const QList<QObject *> dialogs = openTestDialogs();
    QCOMPARE(dialogs.at(0)->property("payload").toString(), QStringLiteral("POS 1"));
    QCOMPARE(dialogs.at(1)->property("payload").toString(), QStringLiteral("POS <b>2</b>"));

    // The payload shows as sent, never as markup.
    QQuickItem *line = dialogs.at(1)->findChild<QQuickItem *>(QStringLiteral("testDialogLine"));
    QVERIFY(line);
    // The property holds the raw payload while the displayed line holds the escaped one: "<b>" has
    // become "&lt;b&gt;", which rich text shows as the literal characters.
    QVERIFY(line->property("text").toString().contains(QStringLiteral("POS &lt;b&gt;2&lt;/b&gt;")));

    // Each close button closes its own dialog: the newest lies on top.
    QTest::qWait(300); // the opening transitions
    // The click goes to whatever is on top at that point, so the stacking is tested along with the
    // button.
    tap(dialogs.at(1)->findChild<QQuickItem *>(QStringLiteral("testDialogClose")));
    QTRY_COMPARE(openTestDialogs().size(), 1);
    // The older dialog has to be the one that remains; a count of 1 alone would not tell which was
    // closed.
    QCOMPARE(openTestDialogs().constFirst()->property("payload").toString(), QStringLiteral("POS 1"));
    QTest::qWait(300);
    tap(openTestDialogs().constFirst()->findChild<QQuickItem *>(QStringLiteral("testDialogClose")));
    QTRY_COMPARE(openTestDialogs().size(), 0);

    // A test without a home page opens no dialog: covered by the intake server's tests.
}

void TestHomePage::tableRenameShowsTheMessageBar()
{
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    // Ends the alert that the order started, so that only the message bar is under test from here.
    m_state->notificationNotifier()->stop();
    SnackBarQueue *bar = m_controller->snackBar();
    QVERIFY(!bar->isVisible());
    // The texts are set here so that the expected words do not depend on what is stored.
    // {orderNumber} becomes R-c1 and {tableName} becomes Terrace 4.
    StorageHelper::instance()->setTranslation(
            QStringLiteral("table_name_updated"),
            { { QStringLiteral("en"), QStringLiteral("Order {orderNumber} is now at {tableName}") } });
    StorageHelper::instance()->setTranslation(
            QStringLiteral("table_updated"), { { QStringLiteral("en"), QStringLiteral("Table updated") } });

    QVERIFY(post(tableUpdate(QStringLiteral("c1"), QStringLiteral("Terrace 4"))));
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->title(), QStringLiteral("Table updated"));
    QCOMPARE(bar->message(), QStringLiteral("Order R-c1 is now at Terrace 4"));
    // The queue and the item on the screen are checked separately: the first holds the message,
    // the second must really show it.
    QQuickItem *shown = findItem(m_home, QStringLiteral("styledSnackBar"));
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->findChild<QQuickItem *>(QStringLiteral("snackMessage"))->property("text").toString(),
             bar->message());

    // A rename of a receipt the board does not hold shows nothing.
    bar->dismiss();
    // The server still answers 200 for a receipt it does not know, so the sender sees no error.
    QVERIFY(post(tableUpdate(QStringLiteral("unknown"), QStringLiteral("T9"))));
    // The bar is hidden already, so the check after it means something only once a wrong message
    // has had time to appear.
    QTest::qWait(200);
    QVERIFY(!bar->isVisible());
}

// Compares what is drawn on top at one point, first with a dialog opened before the bar and then
// with one opened after it.
void TestHomePage::messageBarLiesOverTheNoticeAndDialogs()
{
    QVERIFY(post(order(QStringLiteral("c1"),
                       { { QStringLiteral("Grill"), QJsonArray{ line(QStringLiteral("p1")) } } })));
    QTRY_COMPARE_WITH_TIMEOUT(depth(), 2, Wait);
    QVERIFY(post(testMessage(QStringLiteral("POS 1"))));
    QTRY_COMPARE(openTestDialogs().size(), 1);

    // A table moves while the notice and a dialog are open: the cook must still read it.
    QVERIFY(post(tableUpdate(QStringLiteral("c1"), QStringLiteral("Terrace 4"))));
    SnackBarQueue *bar = m_controller->snackBar();
    QTRY_VERIFY(bar->isVisible());
    QQuickItem *shown = findItem(m_home, QStringLiteral("styledSnackBar"));
    QVERIFY(shown && shown->isVisible());
    // The bar's parent holds the layers it competes with; topmostAt compares only direct children
    // of one parent.
    QQuickItem *overlay = shown->parentItem();
    QVERIFY(overlay);
    QTest::qWait(400); // the bar's slide and the dialog's opening
    QQuickItem *box = shown->findChild<QQuickItem *>(QStringLiteral("snackBox"));
    QVERIFY(box);
    // The centre of the visible box and not of the whole bar item, whose area may be larger than
    // what is drawn.
    const QPointF centre = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
    QCOMPARE(topmostAt(overlay, centre), shown);

    // A dialog opened after the bar came up lies under it all the same.
    QVERIFY(post(testMessage(QStringLiteral("POS 2"))));
    QTRY_COMPARE(openTestDialogs().size(), 2);
    QTest::qWait(300);
    // The same point as before, so only the newly opened dialog could change the result.
    QCOMPARE(topmostAt(overlay, centre), shown);
}

void TestHomePage::themeButtonSwitchesTheScheme()
{
    // The scheme is taken as it is found, and both expected icons are derived from it, so the test
    // does not depend on the starting theme.
    const bool dark = m_state->themeNotifier()->isDarkMode();
    QQuickItem *button = findItem(m_home, QStringLiteral("themeButton"));
    const QUrl before = button->property("icon").toUrl();
    // The icon shows what a tap leads to: the brightness picture while dark and the moon while
    // light.
    QCOMPARE(before.fileName(), dark ? QStringLiteral("brightness.svg") : QStringLiteral("moon.svg"));
    tap(button);
    QTRY_COMPARE(m_state->themeNotifier()->isDarkMode(), !dark);
    QCOMPARE(button->property("icon").toUrl().fileName(),
             dark ? QStringLiteral("moon.svg") : QStringLiteral("brightness.svg"));
    // The second tap tests the way back and also returns the shared theme to where it was for the
    // tests that follow.
    tap(button);
    QTRY_COMPARE(m_state->themeNotifier()->isDarkMode(), dark);
}

void TestHomePage::settingsWarningShowsUntilAWriteLands()
{
    SettingsStore *settings = StorageHelper::instance()->settings();
    // Short delays in milliseconds, so that failing and recovering fit into the test; the usual
    // ones are put back at the end.
    settings->setRetryDelays(50, 200);
    QQuickItem *bar = findItem(m_home, QStringLiteral("storageWarningBar"));
    QQuickItem *text = findItem(m_home, QStringLiteral("storageWarningText"));
    QVERIFY(bar && text);
    QVERIFY(!bar->isVisible());

    // A folder where the file goes: every write fails, as on a read-only disk.
    const QString path = settings->filePath();
    // Writes out what is still pending first, so that the file exists and no earlier change lands
    // in the middle of the swap.
    QVERIFY(settings->flush());
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    // A changed value is what makes the store write, and that write now meets a folder under the
    // file's name.
    settings->setValue(SettingsStore::Space::Settings, QStringLiteral("warningProbe"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), Wait);
    const QString warning = Helper::instance()->getTranslatedText(
            QStringLiteral("kds_settings_not_saved"), StorageHelper::instance()->getKitLanguage());
    // The expected text comes from the same translation lookup, so the check holds whatever
    // language is set.
    QCOMPARE(text->property("text").toString(), warning);
    QVERIFY(bar->height() > 0);
    // It stays through the retries while they fail.
    QTest::qWait(300);
    QVERIFY(bar->isVisible());

    // The next retry lands: the warning goes, and the value is on disk.
    QVERIFY(QDir().rmdir(path));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), Wait);
    QVERIFY(!settings->isWriteFailing());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reads the file itself, because the store would return the value from memory even if it had
    // never been written.
    QVERIFY(file.readAll().contains("warningProbe"));
    // The store is shared by the whole run, so the probe value and the short delays must not stay
    // behind.
    settings->remove(SettingsStore::Space::Settings, QStringLiteral("warningProbe"));
    settings->setRetryDelays(SettingsStore::FirstRetryMsecs, SettingsStore::LastRetryMsecs);
}

// Cuts the settings file in half and opens it again as a start would, then follows the warning
// through its wording, a change of language and the next healthy start.
void TestHomePage::damagedSettingsFileIsOnTheBoard()
{
    SettingsStore *settings = StorageHelper::instance()->settings();
    const QString path = settings->filePath();
    // Brings the file up to date before it is measured and cut.
    QVERIFY(settings->flush());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray healthy = file.readAll();
    // Half of the content leaves the file broken off in the middle, so it can no longer be read as
    // a whole.
    QVERIFY(file.resize(healthy.size() / 2));
    file.close();
    QVERIFY(settings->open(path));
    QVERIFY(settings->wasDamaged());

    // The board opened on it says so, in the kit language.
    m_homeWindow = std::make_unique<HomeWindow>(QSize(1280, 800));
    // The first page is replaced here, so m_home, m_window and the other borrowed pointers no
    // longer apply; the lines below go through m_homeWindow.
    QVERIFY2(m_homeWindow->show(), qPrintable(m_homeWindow->error()));
    QQuickItem *bar = findItem(m_homeWindow->home(), QStringLiteral("storageWarningBar"));
    QQuickItem *text = findItem(m_homeWindow->home(), QStringLiteral("storageWarningText"));
    QVERIFY(bar && text);
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), Wait);
    // The texts kept in the file went with the damage; the download that follows words it.
    bool downloaded = false;
    // The callback only records the result. The wait below runs the event loop until it has been
    // called.
    Helper::instance()->translations()->downloadTranslations(
            QStringLiteral("1.0.0"), this, [&downloaded](bool ok) { downloaded = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(downloaded, Wait);
    // Waits again after the download, since the text on the page changes only when the new
    // translations reach it. The text found is printed if the check fails.
    QTRY_VERIFY2_WITH_TIMEOUT(text->property("text").toString().startsWith(
                                      QStringLiteral("The settings file was damaged")),
                              qPrintable(text->property("text").toString()), Wait);
    // The kitchen switches the language: the warning reads in it at once.
    m_state->languageNotifier()->change(QStringLiteral("az"));
    // Read with no wait in between, so the wording must change within the call that switches the
    // language.
    const QString switched = text->property("text").toString();
    // Switched back before the check, so that a failure does not leave the other language set for
    // what follows.
    m_state->languageNotifier()->change(QStringLiteral("en"));
    QVERIFY2(switched.startsWith(QStringLiteral("Parametrlər faylı zədələnmişdi")),
             qPrintable(switched));
    QVERIFY(text->property("text").toString().startsWith(QStringLiteral("The settings file")));

    // A healthy file at the next start: no word of it.
    QVERIFY(settings->flush());
    QVERIFY(settings->open(path));
    // The flag describes the latest open only; it is not carried over from the damaged one.
    QVERIFY(!settings->wasDamaged());
}

// Creates the application object and runs the private slots in the order they are declared, with
// init and cleanup around each test and each data row.
QTEST_MAIN(TestHomePage)

#include "tst_home_page.moc"
