#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QAudioOutput;
class QFile;
class QMediaPlayer;
class QSoundEffect;

// Plays a chosen sound once so the kitchen hears it before keeping it. Its players are its
// own, apart from the notification sound, so a preview never cuts an alert short. Without an
// audio output device it stays silent.
class SoundPreview : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)
public:
    explicit SoundPreview(QObject *parent = nullptr);
    ~SoundPreview() override;

    // An asset path as stored ("assets/sounds/bell.wav") as the resource URL it is built in as.
    static QUrl assetUrl(const QString &path);
    static bool hasAudioOutput();

    // Stops the preview, loads the asset and plays it once at full volume. "" (the silent
    // choice) and an unknown asset play nothing. True when playback was started.
    Q_INVOKABLE bool play(const QString &path);
    Q_INVOKABLE void stop();

    // The asset last loaded, empty before the first sound.
    QUrl source() const { return m_source; }

signals:
    void sourceChanged();

private:
    bool playEffect(const QUrl &url);
    bool playMedia(const QUrl &url);

    QUrl m_source;
    QSoundEffect *m_effect = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QFile *m_stream = nullptr;
};
