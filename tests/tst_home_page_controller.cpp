// What the home page runs while it lives: the intake server through its state, the clearing
// and its hourly timer, and the guard against a second notify overlay.

#include "free_port.h"
#include "helper/helper.h"
#include "helper/order_clearing.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/home_page_controller.h"
#include "home/intake_server.h"
#include "home/intake_tcp_server.h"
#include "home/my_home_page_state.h"
#include "notifiers/network_notifier.h"
#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"
#include "models/order.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A home page controller with its own store, network state and alert, on a free port.
struct AlertingHome
{
    // Members are destroyed in reverse order, so the controller goes first and the store, network
    // and notifier it points to outlive it.
    OrderNotifier store;
    NetworkNotifier network;
    NotificationNotifier notifier;
    HomePageController controller;

    // Everything is handed over before controller.start(), which fails without its state. The
    // result is returned rather than checked here, because QVERIFY leaves the function with a
    // plain return and so cannot stand in one that returns bool.
    bool start()
    {
        controller.setUseNetworkInformation(false);
        controller.setStore(&store);
        controller.setNetwork(&network);
        controller.setNotifier(&notifier);
        controller.setPort(freePort());
        return controller.start();
    }
};

// An order with one station, a cancellation when asked.
Order noticeOrder(bool cancellation)
{
    // Id, cid and station hash are fixed, so two calls describe the same receipt and the same
    // station.
    Order order;
    order.id = QStringLiteral("1");
    order.cid = QStringLiteral("c1");
    Station station;
    station.stationHash = QStringLiteral("k");
    station.name = QStringLiteral("Grill");
    station.isAbort = cancellation;
    order.stations.append(station);
    return order;
}

} // namespace

class TestHomePageController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void portComesFromTheDeploymentSetting();
    void cannotStartWithoutItsState();
    void startBindsTheServerAndStartsTheClearing();
    void disposeCancelsSubscriptionAndTimer();
    void overlayGuardFollowsPageAndAlert();
    void noticeNamesWhatItAnnounces_data();
    void noticeNamesWhatItAnnounces();

private:
    // One data folder serves all the tests of this class: settings stored by one are still there
    // for the next, so each test sets those it depends on.
    QTemporaryDir m_dir;
};

void TestHomePageController::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    Helper::addressDiscovery().setBindAddress(QStringLiteral("127.0.0.1"));
}

void TestHomePageController::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

// The port is read when a controller is built, so the setting has to come first. The second check
// uses a new controller for that reason: 8101 is set after the first one was made with 9123.
void TestHomePageController::portComesFromTheDeploymentSetting()
{
    Helper::setIntakePort(9123);
    HomePageController controller;
    QCOMPARE(controller.port(), 9123);
    Helper::setIntakePort(8101);
    QCOMPARE(HomePageController().port(), 8101);
}

void TestHomePageController::cannotStartWithoutItsState()
{
    HomePageController controller;
    QVERIFY(!controller.start());
    QVERIFY(!controller.isStarted());

    OrderNotifier store;
    NetworkNotifier network;
    controller.setStore(&store);
    controller.setNetwork(&network);
    // TCP ports end at 65535, so 70000 cannot be bound. The start must fail before it creates a
    // home state, even with store and network in place.
    controller.setPort(70000);
    QVERIFY(!controller.start());
    QVERIFY(!controller.homeState());
}

void TestHomePageController::startBindsTheServerAndStartsTheClearing()
{
    // Stored first so that the later check sees a change: without it, "horizontal" might simply
    // have been there already.
    StorageHelper::instance()->setHomeView(QStringLiteral("vertical"));
    OrderNotifier store;
    NetworkNotifier network;
    HomePageController controller;
    controller.setUseNetworkInformation(false);
    controller.setStore(&store);
    controller.setNetwork(&network);
    const quint16 port = freePort();
    controller.setPort(port);
    QSignalSpy started(&controller, &HomePageController::startedChanged);
    QVERIFY(controller.start());
    QCOMPARE(started.count(), 1);
    // A second start still reports true, but the signal count stays at 1: nothing is started
    // twice.
    QVERIFY(controller.start()); // once only
    QCOMPARE(started.count(), 1);

    QVERIFY(controller.homeState()->isShown());
    QVERIFY(controller.homeState()->connectivitySubscription()->isSubscribed());
    QVERIFY(controller.clearing()->isActive());
    // The start-up clearing stores the horizontal board again.
    QCOMPARE(StorageHelper::instance()->getHomeView(), QStringLiteral("horizontal"));

    // The subscription's first report binds the server shortly after.
    QTRY_VERIFY_WITH_TIMEOUT(network.isServerRunning(), 5000);
    QCOMPARE(controller.homeState()->intakeServer()->serverPort(), port);
    QCOMPARE(StorageHelper::instance()->getServerIp(), QStringLiteral("127.0.0.1"));
}

void TestHomePageController::disposeCancelsSubscriptionAndTimer()
{
    OrderNotifier store;
    NetworkNotifier network;
    HomePageController controller;
    controller.setUseNetworkInformation(false);
    controller.setStore(&store);
    controller.setNetwork(&network);
    controller.setPort(freePort());
    QVERIFY(controller.start());
    // The state and the clearing are read after this call, so dispose() must stop them without
    // deleting them.
    controller.dispose();
    QVERIFY(!controller.homeState()->connectivitySubscription()->isSubscribed());
    QVERIFY(!controller.homeState()->isShown());
    QVERIFY(!controller.clearing()->isActive());
}

void TestHomePageController::overlayGuardFollowsPageAndAlert()
{
    StorageHelper::instance()->setShowType(QStringLiteral("click"));
    StorageHelper::instance()->setNotificationSound(QString());
    AlertingHome started;
    QVERIFY(started.start());
    OrderNotifier &store = started.store;
    NotificationNotifier &notifier = started.notifier;
    HomePageController &controller = started.controller;
    MyHomePageState *home = controller.homeState();
    // Two things can hold the guard: the open page and the running alert. The steps below switch
    // them on and off one at a time: page on, alert on, page off (still guarded), alert off
    // (free).
    QVERIFY(!home->isNotificationOverlayVisible());

    // The page is pushed before its alert starts: the guard holds from the push.
    controller.setOverlayOpen(true);
    QVERIFY(home->isNotificationOverlayVisible());
    notifier.start(false);
    QVERIFY(home->isNotificationOverlayVisible());
    controller.setOverlayOpen(false);
    QVERIFY(home->isNotificationOverlayVisible()); // the alert still runs
    notifier.stop();
    QVERIFY(!home->isNotificationOverlayVisible());

    // While guarded, an accepted order asks for no second page.
    store.mergeOrder(noticeOrder(false));
    // Created after the merge, so it counts just what the two showNotification() calls ask for.
    QSignalSpy requested(&controller, &HomePageController::notifyPageRequested);
    controller.setOverlayOpen(true);
    home->showNotification();
    QCOMPARE(requested.count(), 0);
    controller.setOverlayOpen(false);
    home->showNotification();
    QCOMPARE(requested.count(), 1);
}

// A cancellation has to go through the same steps as a new order, with the same counts.
void TestHomePageController::noticeNamesWhatItAnnounces_data()
{
    QTest::addColumn<bool>("cancellation");
    QTest::newRow("new order") << false;
    QTest::newRow("cancellation") << true;
}

void TestHomePageController::noticeNamesWhatItAnnounces()
{
    QFETCH(bool, cancellation);
    StorageHelper::instance()->setShowType(QStringLiteral("click"));
    AlertingHome started;
    QVERIFY(started.start());
    OrderNotifier &store = started.store;
    HomePageController &controller = started.controller;
    QSignalSpy requested(&controller, &HomePageController::notifyPageRequested);

    // Merged, then the open notice closes (emptying the list) before the save is done: the
    // save's notice would name nothing.
    store.mergeOrder(noticeOrder(cancellation));
    // Empties the list a notice takes its stations from. With nothing to name, showNotification()
    // must not ask for a page, hence the count of 0.
    store.clearNotificationStations();
    controller.homeState()->showNotification();
    QCOMPARE(requested.count(), 0);

    // The next order's notice names its station.
    store.mergeOrder(noticeOrder(cancellation));
    controller.homeState()->showNotification();
    QCOMPARE(requested.count(), 1);
    // One, not two: the station of the first merge was cleared and did not come back with the
    // second merge of the same receipt.
    QCOMPARE(store.notificationStations().size(), 1);
}

QTEST_MAIN(TestHomePageController)

#include "tst_home_page_controller.moc"
