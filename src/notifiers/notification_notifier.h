#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class SoundPlayer;

// The alert behind the notify overlay: whether one runs, its looping sound and the countdown
// that closes the overlay by itself with show type "auto". Every tick of that countdown
// notifies (every 10 ms). A sound that cannot be loaded or played leaves the alert silent;
// the overlay, the countdown and stop() work the same.
class NotificationNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int remainingMs READ remainingMs NOTIFY changed)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // The alert sound is playing: the tab bar's silence button shows only then.
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
public:
    static constexpr int TickMsecs = 10;

    explicit NotificationNotifier(QObject *parent = nullptr);
    ~NotificationNotifier() override;

    int remainingMs() const { return m_remainingMs; }
    bool isVisible() const { return m_isVisible; }
    double progress() const { return m_progress; }
    bool isPlaying() const;
    bool isCountdownActive() const { return m_countdownTimer.isActive(); }
    SoundPlayer *player() const { return m_player; }

    // Begins an alert with the abort sound or the order sound; nothing with show type "off".
    Q_INVOKABLE void start(bool isAbort);
    // The countdown of show type "auto"; for any other type only the progress goes to 0.
    Q_INVOKABLE void setTimer();
    // Stops the current sound and loops the chosen one; "" is a silent alert.
    Q_INVOKABLE void playNotification(bool isAbort);
    // Ends the alert: reset, countdown cancelled, sound stopped, then notifies.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void stopPlayer();
    // Not visible, remainingMs -1, progress 0; does not notify.
    void reset();

signals:
    void changed();

private:
    void tick();
    void notify();

    SoundPlayer *m_player = nullptr;
    QTimer m_countdownTimer;
    int m_totalMs = 0;
    int m_remainingMs = 0;
    double m_progress = 0.0;
    bool m_isVisible = false;
};
