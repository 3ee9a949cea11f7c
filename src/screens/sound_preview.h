#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class SoundPlayer;

// Plays a chosen sound once so the kitchen hears it before keeping it. It has a player of its
// own, apart from the alert sound, so a preview never cuts an alert short. Without an audio
// output device it stays silent and touches no audio backend.
class SoundPreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a screen's state")
    Q_PROPERTY(QString requested READ requested NOTIFY requestedChanged)
public:
    using OutputCheck = std::function<bool()>;

    explicit SoundPreview(QObject *parent = nullptr);

    // Tests stand in for the machine's audio outputs.
    void setOutputCheck(OutputCheck check);

    // Stops the preview, loads the asset and plays it once at full volume. "" (the silent
    // choice) plays nothing and leaves a running preview alone. True when playback started.
    Q_INVOKABLE bool play(const QString &path);
    Q_INVOKABLE void stop();

    // The last sound asked for, "" before the first one.
    QString requested() const { return m_requested; }
    SoundPlayer *player() const { return m_player; }

signals:
    void requestedChanged();

private:
    SoundPlayer *m_player;
    OutputCheck m_outputCheck;
    QString m_requested;
};
