// The message sound and the message bar of a table rename.

#include "helper/storage_helper.h"
#include "messanger/messanger.h"
#include "messanger/snack_bar_queue.h"
#include "messanger/sound_player.h"
#include "notifiers/notification_notifier.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

class TestMessanger : public QObject
{
    Q_OBJECT

private slots:
    void messageSoundPlaysOneSecond();
    void messageBarComesWithItsSoundAndSparesTheAlert();
};

void TestMessanger::messageSoundPlaysOneSecond()
{
    QObject owner;
    QPointer<SoundPlayer> player = playNotificationSound(&owner);
    QVERIFY(player);
    QCOMPARE(player->parent(), &owner);
    QCOMPARE(player->asset(), QStringLiteral("assets/sounds/back.wav"));
    QCOMPARE(player->volume(), 0.5);
    QVERIFY(player->isLooping());
    QVERIFY(player->isPlaying());
    QTest::qWait(700);
    QVERIFY(player && player->isPlaying());
    // Stopped after its second and released.
    QTRY_VERIFY_WITH_TIMEOUT(!player, 2000);
}

void TestMessanger::messageBarComesWithItsSoundAndSparesTheAlert()
{
    QTemporaryDir dir;
    QVERIFY(StorageHelper::instance()->open(dir.path()));
    StorageHelper::instance()->setShowType(QStringLiteral("click"));
    NotificationNotifier alert;
    alert.start(false);
    QVERIFY(alert.isPlaying());

    SnackBarQueue bar;
    showStyledSnackBar(&bar, QStringLiteral("Order 12 is now at T4"), QStringLiteral("Table updated"));
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.title(), QStringLiteral("Table updated"));
    QCOMPARE(bar.message(), QStringLiteral("Order 12 is now at T4"));
    // The message sound plays on a player of its own, owned by the bar.
    const QList<SoundPlayer *> players = bar.findChildren<SoundPlayer *>();
    QCOMPARE(players.size(), 1);
    QVERIFY(players.constFirst()->isPlaying());
    QVERIFY(players.constFirst() != alert.player());
    QTRY_VERIFY_WITH_TIMEOUT(bar.findChildren<SoundPlayer *>().isEmpty(), 3000);
    // The alert went on all the while.
    QVERIFY(alert.isPlaying());
    alert.stop();
    StorageHelper::instance()->close();
}

QTEST_MAIN(TestMessanger)

#include "tst_messanger.moc"
