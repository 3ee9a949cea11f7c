// The alert controller: show types, the 10 ms countdown, the looping sound (also where no
// sound can be played) and stopping.

#include "helper/storage_helper.h"
#include "messanger/sound_player.h"
#include "notifiers/notification_notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestNotificationNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startsIdle();
    void offStartsNothing();
    void clickPlaysWithoutCountdown();
    void autoCountsDownInTenMillisecondSteps();
    void countdownRunsPastZeroUntilStopped();
    void stopEndsEverythingBeforeNotifying();
    void stopOnAnIdleControllerIsHarmless();
    void soundFollowsTheAbortFlag_data();
    void soundFollowsTheAbortFlag();
    void soundThatCannotPlayLeavesTheAlertWorking_data();
    void soundThatCannotPlayLeavesTheAlertWorking();
    void secondStartRestartsSoundAndCountdown();
    void stopThenStartPlaysAgain();

private:
    QTemporaryDir m_dir;
};

void TestNotificationNotifier::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
}

// Runs before each test function and each data row. All tests share one store, so the settings
// they change, such as the show type or the seconds, are set back here to known values.
void TestNotificationNotifier::init()
{
    StorageHelper *storage = StorageHelper::instance();
    storage->setShowType(QStringLiteral("click"));
    storage->setNotificationSeconds(QStringLiteral("2"));
    storage->setNotificationSound(QStringLiteral("assets/sounds/bell.wav"));
    storage->setAbortSound(QStringLiteral("assets/sounds/back.wav"));
}

void TestNotificationNotifier::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

void TestNotificationNotifier::startsIdle()
{
    NotificationNotifier notifier;
    QCOMPARE(notifier.remainingMs(), 0);
    QCOMPARE(notifier.isVisible(), false);
    QCOMPARE(notifier.progress(), 0.0);
    QCOMPARE(notifier.isPlaying(), false);
    QVERIFY(!notifier.isCountdownActive());
    // The player exists before the first start, which lets tests attach a spy or an output check
    // to it beforehand.
    QVERIFY(notifier.player());
}

void TestNotificationNotifier::offStartsNothing()
{
    StorageHelper::instance()->setShowType(QStringLiteral("off"));
    NotificationNotifier notifier;
    QSignalSpy changed(&notifier, &NotificationNotifier::changed);
    notifier.start(false);
    QVERIFY(!notifier.isVisible());
    QVERIFY(!notifier.isPlaying());
    QVERIFY(!notifier.isCountdownActive());
    // Long enough for several 10 ms ticks, so a countdown started by mistake would be counted by
    // the spy.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
}

void TestNotificationNotifier::clickPlaysWithoutCountdown()
{
    NotificationNotifier notifier;
    notifier.start(false);
    QVERIFY(notifier.isVisible());
    QVERIFY(notifier.isPlaying());
    QCOMPARE(notifier.player()->asset(), QStringLiteral("assets/sounds/bell.wav"));
    QVERIFY(notifier.player()->isLooping());
    QCOMPARE(notifier.player()->volume(), 1.0);
    QVERIFY(!notifier.isCountdownActive());
    QCOMPARE(notifier.progress(), 0.0);
    // Nothing closes the alert by time: remainingMs stays where it was.
    QTest::qWait(200);
    // The stored 2 seconds play no part with the click type, so remainingMs keeps its initial 0.
    QCOMPARE(notifier.remainingMs(), 0);
    QVERIFY(notifier.isVisible());
    QVERIFY(notifier.isPlaying());
}

void TestNotificationNotifier::autoCountsDownInTenMillisecondSteps()
{
    StorageHelper::instance()->setShowType(QStringLiteral("auto"));
    StorageHelper::instance()->setNotificationSeconds(QStringLiteral("5"));
    NotificationNotifier notifier;
    notifier.start(false);
    QCOMPARE(notifier.remainingMs(), 5000);
    QVERIFY(notifier.isCountdownActive());

    // Every tick notifies with 10 ms less and the matching fraction.
    QList<std::pair<int, double>> seen;
    // Connected after start(), so anything start() itself emits is left out and the list begins
    // with the first tick.
    connect(&notifier, &NotificationNotifier::changed, this, [&] {
        // stop() also emits changed; by then the countdown is off, which keeps its -1 out of the
        // list.
        if (notifier.isCountdownActive())
            seen.append({ notifier.remainingMs(), notifier.progress() });
    });
    QTRY_VERIFY(seen.size() >= 5);
    for (qsizetype i = 0; i < seen.size(); ++i) {
        // The first tick leaves 4990 ms and the fifth 4950, with fractions of 0.998 and 0.99.
        // Checking the values and not the elapsed time keeps the test independent of how punctual
        // the timer is.
        QCOMPARE(seen.at(i).first, 5000 - 10 * int(i + 1));
        QCOMPARE(seen.at(i).second, seen.at(i).first / 5000.0);
    }
    notifier.stop();
}

void TestNotificationNotifier::countdownRunsPastZeroUntilStopped()
{
    StorageHelper::instance()->setShowType(QStringLiteral("auto"));
    StorageHelper::instance()->setNotificationSeconds(QStringLiteral("1"));
    NotificationNotifier notifier;
    notifier.start(false);
    // The overlay closes on the first value below -1: the tick after zero.
    QTRY_VERIFY_WITH_TIMEOUT(notifier.remainingMs() < -1, 5000);
    // From 1000 ms the ticks go down to 0 and then to -10, the first value below -1, with a
    // fraction of -0.01. The countdown does not end itself, so the alert stays visible until
    // stop() is called.
    QVERIFY(notifier.progress() < 0.0);
    QVERIFY(notifier.isCountdownActive());
    QVERIFY(notifier.isVisible());

    notifier.stop();
    // stop() sets exactly -1, which a listener waiting for values below -1 does not take for a
    // countdown that ran out.
    QCOMPARE(notifier.remainingMs(), -1);
    QVERIFY(!notifier.isCountdownActive());
    const int after = notifier.remainingMs();
    QTest::qWait(100);
    QCOMPARE(notifier.remainingMs(), after);
}

void TestNotificationNotifier::stopEndsEverythingBeforeNotifying()
{
    StorageHelper::instance()->setShowType(QStringLiteral("auto"));
    NotificationNotifier notifier;
    notifier.start(true);
    QVERIFY(notifier.isPlaying());

    // What the listeners see when they are told.
    bool told = false;
    // The checks sit in the slot and not after stop(), because they are about the moment of the
    // signal: sound and countdown have to be off before listeners hear of it. A failed check
    // leaves only the lambda, but the test is still marked as failed.
    connect(&notifier, &NotificationNotifier::changed, this, [&] {
        // Only the first notification is looked at; a later one could not show that everything had
        // ended beforehand.
        if (told)
            return;
        told = true;
        QCOMPARE(notifier.isVisible(), false);
        QCOMPARE(notifier.remainingMs(), -1);
        QCOMPARE(notifier.progress(), 0.0);
        QVERIFY(!notifier.isCountdownActive());
        QVERIFY(!notifier.isPlaying());
    });
    notifier.stop();
    QVERIFY(told);
    QVERIFY(!notifier.player()->isPlaying());
}

void TestNotificationNotifier::stopOnAnIdleControllerIsHarmless()
{
    NotificationNotifier notifier;
    QSignalSpy changed(&notifier, &NotificationNotifier::changed);
    notifier.stop();
    notifier.stop();
    // Each call notifies, though nothing was running, and remainingMs goes from 0 to -1.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(notifier.remainingMs(), -1);
    QVERIFY(!notifier.isVisible());
}

void TestNotificationNotifier::soundFollowsTheAbortFlag_data()
{
    QTest::addColumn<QString>("orderSound");
    QTest::addColumn<QString>("abortSound");
    QTest::addColumn<bool>("isAbort");
    QTest::addColumn<QString>("played"); // "" for a silent alert

    const QString bell = QStringLiteral("assets/sounds/bell.wav");
    const QString back = QStringLiteral("assets/sounds/back.wav");
    const QString door = QStringLiteral("assets/sounds/door_bell.wav");
    QTest::newRow("order") << bell << back << false << bell;
    QTest::newRow("abort") << bell << back << true << back;
    // A second abort sound makes sure that the stored choice is used and not a fixed back.wav.
    QTest::newRow("abort, other choice") << bell << door << true << door;
    QTest::newRow("silent order sound") << QString() << back << false << QString();
    QTest::newRow("silent abort sound") << bell << QString() << true << QString();
}

void TestNotificationNotifier::soundFollowsTheAbortFlag()
{
    QFETCH(QString, orderSound);
    QFETCH(QString, abortSound);
    QFETCH(bool, isAbort);
    QFETCH(QString, played);
    StorageHelper::instance()->setNotificationSound(orderSound);
    StorageHelper::instance()->setAbortSound(abortSound);

    NotificationNotifier notifier;
    notifier.start(isAbort);
    QVERIFY(notifier.isVisible());
    QCOMPARE(notifier.isPlaying(), !played.isEmpty());
    if (!played.isEmpty())
        QCOMPARE(notifier.player()->asset(), played);
}

void TestNotificationNotifier::soundThatCannotPlayLeavesTheAlertWorking_data()
{
    QTest::addColumn<QString>("sound");
    QTest::addColumn<bool>("noAudioOutput");

    QTest::newRow("missing file") << QStringLiteral("assets/sounds/missing.wav") << false;
    QTest::newRow("not a sound asset") << QStringLiteral("/etc/hostname") << false;
    // The path begins with the sound folder but leads out of it through the two dots, so a
    // matching prefix is not enough to accept it.
    QTest::newRow("outside the sound folder")
            << QStringLiteral("assets/sounds/../icons/info.svg") << false;
    // Here the failure comes from the output check, which the test replaces with one that returns
    // false.
    QTest::newRow("mp3 without an audio output") << QStringLiteral("assets/sounds/pop_alert.mp3")
                                                 << true;
}

void TestNotificationNotifier::soundThatCannotPlayLeavesTheAlertWorking()
{
    QFETCH(QString, sound);
    QFETCH(bool, noAudioOutput);
    StorageHelper::instance()->setShowType(QStringLiteral("auto"));
    StorageHelper::instance()->setNotificationSeconds(QStringLiteral("1"));
    StorageHelper::instance()->setNotificationSound(sound);

    NotificationNotifier notifier;
    if (noAudioOutput)
        notifier.player()->setOutputCheck([] { return false; });
    // Has to be in place before start(): the failure is reported during that call, and the count
    // below is read without waiting for events.
    QSignalSpy failed(notifier.player(), &SoundPlayer::failed);
    notifier.start(false);
    QVERIFY(notifier.isVisible());
    QVERIFY(!notifier.isPlaying());
    QCOMPARE(failed.count(), 1);
    // A failed sound must not hold up the countdown, which runs past zero as it does with sound.
    QVERIFY(notifier.isCountdownActive());
    QTRY_VERIFY_WITH_TIMEOUT(notifier.remainingMs() < -1, 5000);

    notifier.stop();
    QVERIFY(!notifier.isVisible());
    QVERIFY(!notifier.isCountdownActive());
}

void TestNotificationNotifier::secondStartRestartsSoundAndCountdown()
{
    StorageHelper::instance()->setShowType(QStringLiteral("auto"));
    StorageHelper::instance()->setNotificationSeconds(QStringLiteral("2"));
    NotificationNotifier notifier;
    notifier.start(false);
    // Lets at least ten ticks pass, so that 2000 after the second start can only come from a
    // restart.
    QTRY_VERIFY(notifier.remainingMs() <= 1900);

    // Created while the first sound is playing, so it records only what the second start does:
    // false for the bell ending, then true for back.wav.
    QSignalSpy playing(notifier.player(), &SoundPlayer::playingChanged);
    notifier.start(true);
    QCOMPARE(notifier.remainingMs(), 2000);
    QCOMPARE(notifier.player()->asset(), QStringLiteral("assets/sounds/back.wav"));
    QVERIFY(notifier.isPlaying());
    // The old sound stopped before the new one began.
    QCOMPARE(playing.count(), 2);
    QCOMPARE(playing.at(0).at(0).toBool(), false);
    QCOMPARE(playing.at(1).at(0).toBool(), true);
}

void TestNotificationNotifier::stopThenStartPlaysAgain()
{
    NotificationNotifier notifier;
    notifier.start(false);
    notifier.stop();
    // Checked between the two starts, so the later isPlaying() speaks for the second start and is
    // not left over from the first.
    QVERIFY(!notifier.isPlaying());
    notifier.start(false);
    QVERIFY(notifier.isVisible());
    QVERIFY(notifier.isPlaying());
    QCOMPARE(notifier.player()->asset(), QStringLiteral("assets/sounds/bell.wav"));
}

QTEST_MAIN(TestNotificationNotifier)

#include "tst_notification_notifier.moc"
