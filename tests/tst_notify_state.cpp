// The notify overlay's logic: its tiles, the sound it starts, closing by time and by tap.

#include "helper/storage_helper.h"
#include "messanger/sound_player.h"
#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"
#include "screens/notify_state.h"

#include "store_fixtures.h"

#include <QColor>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace StoreFixtures;

namespace {

// The product's hash comes from the station's ("s1" gives "s1-p"), so stations with different
// hashes get different products. abortLine goes both to the product and to the fixture, so a test
// gets a whole cancellation or a whole order.
Station named(const QString &hash, const QString &name, quint32 color, bool abortLine = false)
{
    OrderProductPtr product = line(hash + QStringLiteral("-p"), ProductStatus::new_);
    product->isAbort = abortLine;
    Station station = StoreFixtures::station(hash, { product }, StationStatus::new_, abortLine);
    station.name = name;
    station.colorCode = color;
    return station;
}

// Order "1" with the given stations in a store, and a notice wired to it, not yet open.
struct WiredNotice
{
    // The order is merged before setStore, so the notice finds its stations waiting and a test can
    // call startAlert straight away.
    explicit WiredNotice(const QList<Station> &stations)
    {
        store.mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"), stations));
        state.setStore(&store);
        state.setNotifier(&notifier);
    }

    // Members are destroyed in reverse order: state goes first, while the store and the notifier
    // it was given still exist. Keep state last.
    OrderNotifier store;
    NotificationNotifier notifier;
    NotifyState state;
};

} // namespace

// Qt Test runs the private slots in the order declared here, with init before each test and a
// _data slot feeding rows to the test of the same name.
class TestNotifyState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void tileHeight_data();
    void tileHeight();
    void newestIsAbort_data();
    void newestIsAbort();
    void tilesFollowTheNotifiedStations();
    void startAlertPlaysTheNewestStationsSound();
    void cancellationWhileOpenPlaysTheAbortSound();
    void stopAndExitEmptiesTheListOnce();
    void closesByItselfWhenTheCountdownRunsOut();
    void staysOpenWithClick();

private:
    QTemporaryDir m_dir;
};

void TestNotifyState::initTestCase()
{
    // The settings live in one shared StorageHelper, so it is opened on a temporary directory that
    // goes away with this object.
    QVERIFY(m_dir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
}

// Runs before each test and each data row. It puts the show type back to "click", which
// closesByItselfWhenTheCountdownRunsOut changes to "auto"; the tests share one storage.
void TestNotifyState::init()
{
    StorageHelper *storage = StorageHelper::instance();
    storage->setShowType(QStringLiteral("click"));
    storage->setNotificationSound(QStringLiteral("assets/sounds/bell.wav"));
    storage->setAbortSound(QStringLiteral("assets/sounds/remove.wav"));
}

void TestNotifyState::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

void TestNotifyState::tileHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("height");

    // Up to three tiles take a quarter of the height, 1080 / 4 = 270. From four on they share it
    // and give up 20 each: four get 250, five 196, eight 115. A count of 0 must give 270 too, not
    // a division by zero.
    QTest::newRow("one") << 1 << 1080.0 / 4;
    QTest::newRow("three") << 3 << 1080.0 / 4;
    QTest::newRow("four") << 4 << 1080.0 / 4 - 20;
    QTest::newRow("five") << 5 << 1080.0 / 5 - 20;
    QTest::newRow("eight") << 8 << 1080.0 / 8 - 20;
    QTest::newRow("none") << 0 << 1080.0 / 4;
}

void TestNotifyState::tileHeight()
{
    QFETCH(int, count);
    QFETCH(double, height);
    QCOMPARE(NotifyState::tileHeight(count, 1080.0), height);
}

void TestNotifyState::newestIsAbort_data()
{
    QTest::addColumn<QList<Station>>("stations");
    QTest::addColumn<bool>("abort");

    // With its products cleared, this station can still count as a cancellation only if the answer
    // does not depend on finding an aborted product line.
    Station empty = named(QStringLiteral("e"), QStringLiteral("Empty"), 0xFF000000, true);
    empty.orderProducts.clear();
    QTest::newRow("no station") << QList<Station>() << false;
    // The last station in the list is the newest. Here the older one is a cancellation and must
    // not decide the answer; the next row swaps the two.
    QTest::newRow("newest is an order") << QList<Station>{ named(QStringLiteral("a"), QStringLiteral("A"), 0, true),
                                                           named(QStringLiteral("b"), QStringLiteral("B"), 0) }
                                        << false;
    QTest::newRow("newest is a cancellation")
            << QList<Station>{ named(QStringLiteral("a"), QStringLiteral("A"), 0),
                               named(QStringLiteral("b"), QStringLiteral("B"), 0, true) }
            << true;
    QTest::newRow("newest has no products") << QList<Station>{ empty } << true;
}

void TestNotifyState::newestIsAbort()
{
    QFETCH(QList<Station>, stations);
    QFETCH(bool, abort);
    QCOMPARE(NotifyState::newestIsAbort(stations), abort);
}

void TestNotifyState::tilesFollowTheNotifiedStations()
{
    // No notifier is set in this test: the tiles need only the store.
    OrderNotifier store;
    store.mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"),
                           { named(QStringLiteral("s1"), QStringLiteral("Grill"), 0xFF3F8DFD),
                             named(QStringLiteral("s2"), QStringLiteral("Bar"), 0xFFFD9C3F) }));
    NotifyState state;
    state.setStore(&store);
    QCOMPARE(state.stations().size(), 2);
    const QVariantMap grill = state.stations().at(0).toMap();
    // The tile shows the name in capitals, while the station keeps "Grill".
    QCOMPARE(grill.value(QStringLiteral("name")).toString(), QStringLiteral("GRILL"));
    QCOMPARE(grill.value(QStringLiteral("color")).value<QColor>(), QColor::fromRgba(0xFF3F8DFD));
    QCOMPARE(state.stations().at(1).toMap().value(QStringLiteral("name")).toString(),
             QStringLiteral("BAR"));

    // An order merged while the overlay is open adds its new station at once.
    QSignalSpy changed(&state, &NotifyState::stationsChanged);
    store.mergeOrder(order(QStringLiteral("2"), QStringLiteral("c2"),
                           { named(QStringLiteral("s3"), QStringLiteral("Grill"), 0xFF3F8DFD),
                             named(QStringLiteral("s4"), QStringLiteral("Pizza"), 0xFF9E6A47) }));
    // Two stations arrived in one merge, but the signal comes once. Grill has a tile already, so
    // s3 joins it despite its different hash, and only Pizza adds one: 2 + 1 = 3.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.stations().size(), 3);
    QCOMPARE(state.stations().at(2).toMap().value(QStringLiteral("name")).toString(),
             QStringLiteral("PIZZA"));
}

void TestNotifyState::startAlertPlaysTheNewestStationsSound()
{
    // Bar is last in the list and so the newest; its cancellation picks the abort sound although
    // Grill is an ordinary order.
    WiredNotice notice({ named(QStringLiteral("s1"), QStringLiteral("Grill"), 0),
                         named(QStringLiteral("s2"), QStringLiteral("Bar"), 0, true) });
    NotificationNotifier &notifier = notice.notifier;
    NotifyState &state = notice.state;
    state.startAlert();
    QVERIFY(notifier.isVisible());
    QCOMPARE(notifier.player()->asset(), QStringLiteral("assets/sounds/remove.wav"));

    // Opening once starts the alert once.
    QSignalSpy playing(notifier.player(), &SoundPlayer::playingChanged);
    // A second startAlert on an open notice must not restart the sound. The spy was attached after
    // the first call, so it would count any change made by this one.
    state.startAlert();
    QCOMPARE(playing.count(), 0);
    notifier.stop();
}

void TestNotifyState::cancellationWhileOpenPlaysTheAbortSound()
{
    WiredNotice notice({ named(QStringLiteral("s1"), QStringLiteral("Grill"), 0) });
    OrderNotifier &store = notice.store;
    NotificationNotifier &notifier = notice.notifier;
    NotifyState &state = notice.state;
    state.startAlert();
    QCOMPARE(notifier.player()->asset(), QStringLiteral("assets/sounds/bell.wav"));

    // The receipt's cancellation arrives while the notice is open.
    store.mergeOrder(order(QStringLiteral("1"), QStringLiteral("c1"),
                           { named(QStringLiteral("s2"), QStringLiteral("Grill"), 0, true) }));
    // Both stations are called Grill and have the same colour, yet there are two tiles: a
    // cancellation does not disappear into the tile of the order it cancels.
    QCOMPARE(state.stations().size(), 2);
    QCOMPARE(notifier.player()->asset(), QStringLiteral("assets/sounds/remove.wav"));
    QVERIFY(notifier.isVisible());

    // A later new order does not take the abort sound back.
    store.mergeOrder(order(QStringLiteral("2"), QStringLiteral("c2"),
                           { named(QStringLiteral("s3"), QStringLiteral("Bar"), 0) }));
    // Bar, merged last, is no cancellation, so choosing again by the newest station would bring
    // back the bell. Once the abort sound has started, it stays for this notice.
    QCOMPARE(notifier.player()->asset(), QStringLiteral("assets/sounds/remove.wav"));
    notifier.stop();
}

void TestNotifyState::stopAndExitEmptiesTheListOnce()
{
    WiredNotice notice({ named(QStringLiteral("s1"), QStringLiteral("Grill"), 0) });
    OrderNotifier &store = notice.store;
    NotificationNotifier &notifier = notice.notifier;
    NotifyState &state = notice.state;
    state.startAlert();
    QSignalSpy exit(&state, &NotifyState::exitRequested);
    state.stopAndExit();
    // A second call, such as a tap right after the first, must do nothing more: the exit signal is
    // counted below and has to stay at one.
    state.stopAndExit();
    QCOMPARE(exit.count(), 1);
    QVERIFY(state.isClosing());
    QVERIFY(store.notificationStations().isEmpty());
    QVERIFY(!notifier.isVisible());
    QVERIFY(!notifier.isPlaying());
    // -1 is the reading when no countdown is running.
    QCOMPARE(notifier.remainingMs(), -1);
}

void TestNotifyState::closesByItselfWhenTheCountdownRunsOut()
{
    // Both settings are written before startAlert, so that the alert starts with a countdown of
    // one second.
    StorageHelper::instance()->setShowType(QStringLiteral("auto"));
    StorageHelper::instance()->setNotificationSeconds(QStringLiteral("1"));
    WiredNotice notice({ named(QStringLiteral("s1"), QStringLiteral("Grill"), 0) });
    OrderNotifier &store = notice.store;
    NotificationNotifier &notifier = notice.notifier;
    NotifyState &state = notice.state;
    QSignalSpy exit(&state, &NotifyState::exitRequested);
    state.startAlert();
    // 600 ms is well inside the one second, so an exit by now would be too early. The wait after
    // it allows up to 3 s, to keep a slow machine from failing the test.
    QTest::qWait(600);
    QCOMPARE(exit.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(exit.count(), 1, 3000);
    QVERIFY(store.notificationStations().isEmpty());
    QVERIFY(!notifier.isCountdownActive());
    // Gives a second exit signal time to show up after the first.
    QTest::qWait(100);
    QCOMPARE(exit.count(), 1);
}

void TestNotifyState::staysOpenWithClick()
{
    WiredNotice notice({ named(QStringLiteral("s1"), QStringLiteral("Grill"), 0) });
    OrderNotifier &store = notice.store;
    NotificationNotifier &notifier = notice.notifier;
    NotifyState &state = notice.state;
    QSignalSpy exit(&state, &NotifyState::exitRequested);
    state.startAlert();
    // Longer than the one second used in the countdown test, so a countdown wrongly started in
    // click mode would have closed the notice by now.
    QTest::qWait(1200);
    QCOMPARE(exit.count(), 0);
    QCOMPARE(store.notificationStations().size(), 1);
    QVERIFY(notifier.isPlaying());
    // Nothing closes this notice by itself, so the test ends the sound.
    notifier.stop();
}

// Supplies main with an application object, whose event loop the timers and qWait depend on. The
// .moc include has to follow because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestNotifyState)

#include "tst_notify_state.moc"
