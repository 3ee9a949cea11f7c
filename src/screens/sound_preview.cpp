#include "sound_preview.h"

#include "helper/debug_log.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>

SoundPreview::SoundPreview(QObject *parent) : QObject(parent) { }

SoundPreview::~SoundPreview()
{
    stop();
}

QUrl SoundPreview::assetUrl(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QUrl(QStringLiteral("qrc:/") + path);
}

bool SoundPreview::hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool SoundPreview::play(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QUrl url = assetUrl(path);
    if (!QFile::exists(QLatin1Char(':') + url.path())) {
        DebugLog::instance()->error(QStringLiteral("Sound preview: no sound asset ") + path);
        return false;
    }
    stop();
    if (m_source != url) {
        m_source = url;
        emit sourceChanged();
    }
    // A kitchen PC without speakers still gets its setting stored; it just hears nothing.
    if (!hasAudioOutput())
        return false;
    return path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive) ? playEffect(url)
                                                                       : playMedia(url);
}

void SoundPreview::stop()
{
    if (m_effect)
        m_effect->stop();
    if (m_player)
        m_player->stop();
}

bool SoundPreview::playEffect(const QUrl &url)
{
    if (!m_effect)
        m_effect = new QSoundEffect(this);
    m_effect->setSource(url);
    m_effect->setLoopCount(1);
    m_effect->setVolume(1.0);
    m_effect->play();
    return true;
}

bool SoundPreview::playMedia(const QUrl &url)
{
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [](QMediaPlayer::Error, const QString &message) {
                    DebugLog::instance()->error(QStringLiteral("Sound preview: ") + message);
                });
    }
    // Media backends read resources through a device, not through a qrc: address.
    auto *stream = new QFile(QLatin1Char(':') + url.path(), this);
    if (!stream->open(QIODevice::ReadOnly)) {
        delete stream;
        return false;
    }
    m_player->setSourceDevice(stream, url);
    delete m_stream; // the player has let go of the previous one
    m_stream = stream;
    m_output->setVolume(1.0f);
    m_player->setLoops(1);
    m_player->play();
    return true;
}
