// The sound player over the application's sound assets, on machines with or without audio.

#include "messanger/sound_player.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTest>

#include <memory>

namespace {

constexpr int LoadWaitMsecs = 5000;
const QString Bell = QStringLiteral("assets/sounds/bell.wav");
const QString Remove = QStringLiteral("assets/sounds/remove.wav");

} // namespace

class TestSoundPlayer : public QObject
{
    Q_OBJECT

private slots:
    // No test leaves a sound loading: Qt's loader thread must not outlive the application.
    void cleanup();
    void assetUrl_data();
    void assetUrl();
    void playsAndStopsAWav();
    void settingsSurviveAReload();
    void refusesWhatItCannotPlay_data();
    void refusesWhatItCannotPlay();
    void playWithoutASoundFails();
    void aSoundLetGoWhileLoadingIsGivenBack_data();
    void aSoundLetGoWhileLoadingIsGivenBack();
};

void TestSoundPlayer::cleanup()
{
    QVERIFY(SoundPlayer::finishLoads(LoadWaitMsecs));
    QTRY_VERIFY(QCoreApplication::instance()->findChildren<QSoundEffect *>().isEmpty());
}

// An empty url in a row means that the asset is refused. Two rows name a real sound and expect the
// same path behind "qrc:/".
void TestSoundPlayer::assetUrl_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("url");

    QTest::newRow("wav") << QStringLiteral("assets/sounds/bell.wav")
                         << QStringLiteral("qrc:/assets/sounds/bell.wav");
    QTest::newRow("mp3") << QStringLiteral("assets/sounds/pop_alert.mp3")
                         << QStringLiteral("qrc:/assets/sounds/pop_alert.mp3");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("missing") << QStringLiteral("assets/sounds/nothing.wav") << QString();
    QTest::newRow("an icon") << QStringLiteral("assets/icons/info.svg") << QString();
    // The path starts with the sounds folder but leads out of it, so a check of the prefix alone
    // would let it through.
    QTest::newRow("climbing out") << QStringLiteral("assets/sounds/../icons/info.svg") << QString();
    QTest::newRow("a file of the machine") << QStringLiteral("/etc/hostname") << QString();
    QTest::newRow("a web address") << QStringLiteral("http://127.0.0.1/bell.wav") << QString();
}

void TestSoundPlayer::assetUrl()
{
    QFETCH(QString, asset);
    QFETCH(QString, url);
    // A refused asset gives an empty QUrl, whose text equals the empty string in the row.
    QCOMPARE(SoundPlayer::assetUrl(asset).toString(), url);
}

void TestSoundPlayer::playsAndStopsAWav()
{
    SoundPlayer player;
    // Both spies are attached before load(), so a failure while loading is counted too.
    QSignalSpy playing(&player, &SoundPlayer::playingChanged);
    QSignalSpy failed(&player, &SoundPlayer::failed);
    QVERIFY(player.load(QStringLiteral("assets/sounds/bell.wav")));
    // Without looping, a short sound could end during the wait below and the second isPlaying()
    // check would fail for no good reason.
    player.setLooping(true);
    player.play();
    QVERIFY(player.isPlaying());
    // A looping sound keeps playing, with or without an audio device.
    QTest::qWait(300);
    QVERIFY(player.isPlaying());
    QCOMPARE(failed.count(), 0);
    player.stop();
    QVERIFY(!player.isPlaying());
    // One signal for the start and one for the stop, each carrying the new state; the 300 ms of
    // looping in between add none.
    QCOMPARE(playing.count(), 2);
    QCOMPARE(playing.at(0).at(0).toBool(), true);
    QCOMPARE(playing.at(1).at(0).toBool(), false);
    // Stopping again says nothing new.
    player.stop();
    QCOMPARE(playing.count(), 2);
}

void TestSoundPlayer::settingsSurviveAReload()
{
    SoundPlayer player;
    // Volume and looping are set before anything is loaded, then have to hold through two loads,
    // the second of which replaces the first sound.
    player.setVolume(0.5);
    player.setLooping(true);
    QVERIFY(player.load(QStringLiteral("assets/sounds/bell.wav")));
    QVERIFY(player.load(QStringLiteral("assets/sounds/remove.wav")));
    QCOMPARE(player.asset(), QStringLiteral("assets/sounds/remove.wav"));
    QCOMPARE(player.volume(), 0.5);
    QVERIFY(player.isLooping());
    // A volume above the range is limited to 1.0 rather than refused.
    player.setVolume(3.0);
    QCOMPARE(player.volume(), 1.0);
}

// hasOutput is what the player is told about the machine. The first two rows set it to true, so
// their refusal can only come from the asset itself.
void TestSoundPlayer::refusesWhatItCannotPlay_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("hasOutput");

    QTest::newRow("missing") << QStringLiteral("assets/sounds/nothing.wav") << true;
    QTest::newRow("not a sound") << QStringLiteral("assets/icons/info.svg") << true;
    // The media backends crash without an audio output: none is made then.
    QTest::newRow("mp3, no audio output") << QStringLiteral("assets/sounds/pop_alert.mp3") << false;
}

void TestSoundPlayer::refusesWhatItCannotPlay()
{
    QFETCH(QString, asset);
    QFETCH(bool, hasOutput);
    SoundPlayer player;
    // The check is replaced before load(), so the rows give the same result whether or not the
    // test machine has audio.
    player.setOutputCheck([hasOutput] { return hasOutput; });
    QSignalSpy failed(&player, &SoundPlayer::failed);
    QVERIFY(!player.load(asset));
    // Counted before play() is called below, because play() with no sound loaded emits failed as
    // well, as playWithoutASoundFails() shows.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!player.isLoaded());
    QVERIFY(!player.errorString().isEmpty());
    // After a refused load, play() has to leave the player stopped.
    player.play();
    QVERIFY(!player.isPlaying());
}

void TestSoundPlayer::playWithoutASoundFails()
{
    SoundPlayer player;
    QSignalSpy failed(&player, &SoundPlayer::failed);
    player.play();
    QVERIFY(!player.isPlaying());
    // The call is not ignored silently: the caller learns through failed that there was nothing to
    // play.
    QCOMPARE(failed.count(), 1);
}

void TestSoundPlayer::aSoundLetGoWhileLoadingIsGivenBack_data()
{
    QTest::addColumn<bool>("switchSound");

    QTest::newRow("another sound loaded") << true;
    QTest::newRow("player deleted") << false;
}

// Qt keeps a sample while any effect holds it; an effect deleted before its sample is read in
// never gives it back, and its load runs on with no owner.
void TestSoundPlayer::aSoundLetGoWhileLoadingIsGivenBack()
{
    QFETCH(bool, switchSound);
    {
        auto player = std::make_unique<SoundPlayer>();
        QVERIFY(player->load(Bell));
        QVERIFY(player->isLoading());
        // Holds the bell's sample too, so it shows when the bell's load has ended.
        SoundPlayer watcher;
        QVERIFY(watcher.load(Bell));
        if (switchSound) {
            QVERIFY(player->load(Remove));
            QCOMPARE(player->asset(), Remove);
        }
        player.reset();
        QVERIFY(SoundPlayer::loadsRunning() > 0);
        QVERIFY(SoundPlayer::finishLoads(LoadWaitMsecs));
        QVERIFY(!watcher.isLoading());
        QTRY_VERIFY(QCoreApplication::instance()->findChildren<QSoundEffect *>().isEmpty());
    }
    // Given back by every holder, the bell is read in afresh rather than found still held.
    SoundPlayer again;
    QVERIFY(again.load(Bell));
    QVERIFY(again.isLoading());
}

QTEST_MAIN(TestSoundPlayer)

#include "tst_sound_player.moc"
