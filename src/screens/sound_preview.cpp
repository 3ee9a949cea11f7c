/*
 * Hands a picked sound's path to a player it owns, publishes the path as requested, and sends the
 * player's failures to the debug log. One output check is kept here and in the player, so both are
 * set together.
 */
#include "sound_preview.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "messanger/sound_player.h"

SoundPreview::SoundPreview(QObject *parent)
    : QObject(parent), m_player(new SoundPlayer(this)), m_outputCheck(&SoundPlayer::hasAudioOutput)
{
    m_player->setOutputCheck(m_outputCheck);
    connect(m_player, &SoundPlayer::failed, this, [](const QString &error) {
        DebugLog::instance()->error(lcBoard, QStringLiteral("Sound preview: ") + error);
    });
}

void SoundPreview::setOutputCheck(OutputCheck check)
{
    m_outputCheck = std::move(check);
    m_player->setOutputCheck(m_outputCheck);
}

bool SoundPreview::play(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Updated before the output check and the load, so requested names the last non-empty choice
    // even when play() returns false.
    if (m_requested != path) {
        m_requested = path;
        emit requestedChanged();
    }
    // A kitchen PC without speakers still gets its choice stored; it just hears nothing.
    if (!m_outputCheck || !m_outputCheck())
        return false;
    if (!m_player->load(path))
        return false;
    m_player->setLooping(false);
    m_player->setVolume(1.0);
    m_player->play();
    return true;
}

void SoundPreview::stop()
{
    m_player->stop();
}
