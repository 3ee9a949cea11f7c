/*
 * Tests the preview that plays a sound once when it is chosen. A choice passes through play(),
 * which has to turn down an empty path, a machine without audio output and a path that is no sound
 * asset before the inner SoundPlayer loads anything. The refusals are tested with a replaced
 * output check, so they don't depend on the machine; the case that really plays is skipped where
 * there is no output.
 */
#include "messanger/sound_player.h"
#include "screens/sound_preview.h"

#include <QSignalSpy>
#include <QtTest>

class tst_SoundPreview : public QObject
{
    Q_OBJECT
private slots:
    void silentPlaysNothing();
    void withoutOutputStaysSilent_data();
    void withoutOutputStaysSilent();
    void unknownAssetIsRefused_data();
    void unknownAssetIsRefused();
    void playsOnceAtFullVolume();
};

void tst_SoundPreview::silentPlaysNothing()
{
    SoundPreview preview;
    int checks = 0;
    // The replaced check counts its calls, so the case can show that an empty path is turned down
    // before the output is even asked about.
    preview.setOutputCheck([&checks] {
        ++checks;
        return true;
    });
    QSignalSpy requested(&preview, &SoundPreview::requestedChanged);
    QVERIFY(!preview.play(QString()));
    // The requested path was empty before and stays so, hence no change signal.
    QCOMPARE(requested.count(), 0);
    QCOMPARE(preview.requested(), QString());
    QCOMPARE(checks, 0);
    QVERIFY(!preview.player()->isLoaded());
}

// Both formats are listed because the preview has to load neither of them when there is no output.
void tst_SoundPreview::withoutOutputStaysSilent_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("wav") << QStringLiteral("assets/sounds/bell.wav");
    QTest::newRow("mp3") << QStringLiteral("assets/sounds/pop_alert.mp3");
}

void tst_SoundPreview::withoutOutputStaysSilent()
{
    QFETCH(QString, path);
    SoundPreview preview;
    preview.setOutputCheck([] { return false; });
    QVERIFY(!preview.play(path));
    // The path is remembered although nothing plays, so requested() tells what was chosen, not
    // what is heard.
    QCOMPARE(preview.requested(), path);
    // No backend is loaded at all on a machine without an audio output.
    QVERIFY(!preview.player()->isLoaded());
    QVERIFY(!preview.player()->isPlaying());
}

void tst_SoundPreview::unknownAssetIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << QStringLiteral("assets/sounds/nothing.wav");
    QTest::newRow("outside the sounds") << QStringLiteral("assets/icons/back.svg");
    QTest::newRow("climbing out") << QStringLiteral("assets/sounds/../icons/back.svg");
}

void tst_SoundPreview::unknownAssetIsRefused()
{
    QFETCH(QString, path);
    SoundPreview preview;
    // The output is reported as present, so a refusal here can only come from the path.
    preview.setOutputCheck([] { return true; });
    QVERIFY(!preview.play(path));
    QVERIFY(!preview.player()->isLoaded());
    QVERIFY(!preview.player()->isPlaying());
}

void tst_SoundPreview::playsOnceAtFullVolume()
{
    // This case uses the real output check and loads a real sound, so it can run only where the
    // machine has audio.
    if (!SoundPlayer::hasAudioOutput())
        QSKIP("This machine has no audio output to play through");
    SoundPreview preview;
    // Both settings start out different from what a preview needs, so the checks below prove that
    // play() itself sets the volume to 1.0 and turns looping off.
    preview.player()->setVolume(0.2);
    preview.player()->setLooping(true);
    QVERIFY(preview.play(QStringLiteral("assets/sounds/bell.wav")));
    QCOMPARE(preview.player()->asset(), QStringLiteral("assets/sounds/bell.wav"));
    QCOMPARE(preview.player()->volume(), 1.0);
    QVERIFY(!preview.player()->isLooping());
    // A second choice replaces the first.
    QVERIFY(preview.play(QStringLiteral("assets/sounds/door_bell.wav")));
    QCOMPARE(preview.player()->asset(), QStringLiteral("assets/sounds/door_bell.wav"));
    preview.stop();
    QVERIFY(!preview.player()->isPlaying());
}

QTEST_MAIN(tst_SoundPreview)
#include "tst_sound_preview.moc"
