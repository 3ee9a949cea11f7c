/*
 * Runs one alert at a time: start() marks it visible, loops the sound and, with show type "auto",
 * starts the countdown. Views learn of everything through the single changed() signal, so fields
 * are set before the step that notifies. tick() only counts and notifies; ending the alert is left
 * to stop().
 */
#include "notification_notifier.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/storage_helper.h"
#include "messanger/sound_player.h"

NotificationNotifier::NotificationNotifier(QObject *parent)
    : QObject(parent), m_player(new SoundPlayer(this))
{
    m_countdownTimer.setInterval(TickMsecs);
    m_countdownTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_countdownTimer, &QTimer::timeout, this, &NotificationNotifier::tick);
    // The alert's play step ends when playback ends, by a stop or otherwise.
    connect(m_player, &SoundPlayer::playingChanged, this, [this](bool playing) {
        if (!playing)
            notify();
    });
    connect(m_player, &SoundPlayer::failed, this, [](const QString &error) {
        DebugLog::instance()->error(lcBoard, QStringLiteral("Alert sound: ") + error);
    });
}

NotificationNotifier::~NotificationNotifier()
{
    m_countdownTimer.stop();
    // The player is a child and outlives this body; once cut off, its signals cannot reach the
    // lambdas during teardown.
    disconnect(m_player, nullptr, this, nullptr);
}

bool NotificationNotifier::isPlaying() const
{
    return m_player->isPlaying();
}

void NotificationNotifier::start(bool isAbort)
{
    if (StorageHelper::instance()->getShowType() == QLatin1String("off"))
        return;
    m_isVisible = true;
    playNotification(isAbort);
    setTimer();
}

void NotificationNotifier::setTimer()
{
    if (StorageHelper::instance()->getShowType() != QLatin1String("auto")) {
        m_progress = 0.0;
        return;
    }
    m_countdownTimer.stop();
    m_totalMs = StorageHelper::instance()->getNotificationSeconds() * 1000;
    m_remainingMs = m_totalMs;
    m_countdownTimer.start();
}

void NotificationNotifier::tick()
{
    // With 5 seconds stored, the first tick leaves 4990 of 5000 ms, a progress of 0.998.
    m_remainingMs -= TickMsecs;
    // A stored time of zero would divide by zero; the bar is simply empty then.
    m_progress = m_totalMs > 0 ? double(m_remainingMs) / double(m_totalMs) : 0.0;
    notify();
}

void NotificationNotifier::playNotification(bool isAbort)
{
    // Comes first so the old sound ends even if the new one is empty or fails to load; its
    // notification also publishes the visibility start() has just set.
    stopPlayer();
    StorageHelper *storage = StorageHelper::instance();
    const QString asset = isAbort ? storage->getAbortSound() : storage->getNotificationSound();
    if (asset.isEmpty())
        return;
    if (!m_player->load(asset))
        return; // failed() is logged; the alert goes on without sound
    m_player->setLooping(true);
    m_player->setVolume(1.0);
    m_player->play();
    // The playingChanged handler notifies only when playback ends, so its beginning is announced
    // here.
    if (m_player->isPlaying())
        notify();
}

void NotificationNotifier::stop()
{
    // reset() is silent, so it must precede stopPlayer(), whose notification then shows the
    // cleared state.
    reset();
    m_countdownTimer.stop();
    stopPlayer();
}

void NotificationNotifier::stopPlayer()
{
    const bool wasPlaying = m_player->isPlaying();
    m_player->stop();
    // A player that was playing has notified through playingChanged already.
    if (!wasPlaying)
        notify();
}

void NotificationNotifier::reset()
{
    m_isVisible = false;
    m_remainingMs = -1;
    m_progress = 0.0;
}

void NotificationNotifier::notify()
{
    emit changed();
}
