/*
 * Plays a short sound on a player made for one message and queues the text on a bar. The sound
 * comes first and its result is ignored, so a sound that fails still lets the message through.
 */
#include "messanger.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "messanger/snack_bar_queue.h"
#include "messanger/sound_player.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int MessageSoundMsecs = 1000;
constexpr qreal MessageSoundVolume = 0.5;

} // namespace

SoundPlayer *playNotificationSound(QObject *owner)
{
    if (!owner)
        owner = QCoreApplication::instance();
    auto *player = new SoundPlayer(owner);
    if (!player->load(QStringLiteral("assets/sounds/back.wav"))) {
        DebugLog::instance()->error(lcBoard, QStringLiteral("Message sound: ") + player->errorString());
        player->deleteLater();
        return nullptr;
    }
    player->setLooping(true);
    player->setVolume(MessageSoundVolume);
    // The player is also the timer's context: if its owner deletes it first, the callback never
    // runs.
    QTimer::singleShot(MessageSoundMsecs, player, [player] {
        player->stop();
        player->deleteLater();
    });
    player->play();
    return player;
}

void showStyledSnackBar(SnackBarQueue *bar, const QString &message, const QString &title)
{
    playNotificationSound(bar);
    if (bar)
        bar->enqueue(title, message);
}
