#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QSoundEffect;

// Plays one of the application's sound assets ("assets/sounds/bell.wav"). WAV files go
// through a sound effect; other formats through a media player, which is only created when
// the machine has an audio output (the media backends crash without one).
//
// isPlaying() reads true from the play request until the sound is stopped or fails; a
// sound that cannot be loaded or played reports failed() and is simply not playing.
//
// A WAV effect is never deleted while Qt's loader thread still reads it in: Qt gives a sample
// back only from an effect that has finished loading it, so one deleted sooner leaves that
// load running with no owner, its sample held for good and the thread alive past the end of
// the application. Such an effect is let go to the application and deleted once its load ends.
class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    using OutputCheck = std::function<bool()>;

    explicit SoundPlayer(QObject *parent = nullptr);
    ~SoundPlayer() override;

    // The resource URL of an asset path; empty for anything that is not an existing
    // application sound.
    static QUrl assetUrl(const QString &asset);
    static bool hasAudioOutput();

    // Sounds still being read in, of every player, including the effects players let go.
    static int loadsRunning();
    // Runs the event loop until no sound is being read in, for at most `msecs`; true when
    // none is. The application calls it before it ends, so no load outlives it.
    static bool finishLoads(int msecs);

    // Tests stand in for the machine's audio outputs.
    void setOutputCheck(OutputCheck check) { m_outputCheck = std::move(check); }

    // Stops what plays and loads the asset; false (and failed()) when it cannot be played.
    bool load(const QString &asset);
    void setLooping(bool looping);
    void setVolume(qreal volume);
    void play();
    void stop();

    bool isPlaying() const { return m_playing; }
    bool isLoaded() const { return m_loaded; }
    // The WAV sound is still being read in.
    bool isLoading() const;
    bool isLooping() const { return m_looping; }
    qreal volume() const { return m_volume; }
    QString asset() const { return m_asset; }
    QString errorString() const { return m_error; }

signals:
    // isPlaying() changed; false means playback has ended, by a stop or otherwise.
    void playingChanged(bool playing);
    void failed(const QString &error);

private:
    void setPlaying(bool playing);
    void fail(const QString &error);
    void applySettings();
    void releaseBackends();

    QPointer<QSoundEffect> m_effect;
    QPointer<QMediaPlayer> m_media;
    QPointer<QAudioOutput> m_output;
    OutputCheck m_outputCheck;
    QString m_asset;
    QString m_error;
    qreal m_volume = 1.0;
    bool m_looping = false;
    bool m_loaded = false;
    bool m_playing = false;
};
