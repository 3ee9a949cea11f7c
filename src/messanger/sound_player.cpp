/*
 * Plays one sound at a time through one of two backends, an effect for .wav names and a media
 * player for the rest, and folds their signals into one playing flag and one error. load() must
 * succeed before play(); looping and volume may be set at any time, since they are kept here and
 * applied again to each new backend. Backends reach the outside only through setPlaying() and
 * fail(). A static list of effects, shared by all players, lets finishLoads() wait even for those
 * whose player is gone.
 */
#include "sound_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QTimer>

#include <algorithm>

namespace {

const QLatin1String SoundFolder("assets/sounds/");
constexpr int FinishLoadsPollMsecs = 5;

// Every effect the players made that still exists, their own and those let go.
QList<QPointer<QSoundEffect>> &knownEffects()
{
    // Deleted effects are dropped on each call, so callers may dereference the entries without a
    // null check.
    static QList<QPointer<QSoundEffect>> effects;
    effects.removeIf([](const QPointer<QSoundEffect> &effect) { return effect.isNull(); });
    return effects;
}

} // namespace

SoundPlayer::SoundPlayer(QObject *parent)
    : QObject(parent), m_outputCheck(&SoundPlayer::hasAudioOutput)
{
}

SoundPlayer::~SoundPlayer()
{
    // Left to QObject, which deletes its children, an effect still loading would be deleted
    // mid-load.
    releaseBackends();
}

QUrl SoundPlayer::assetUrl(const QString &asset)
{
    // The prefix alone would let "assets/sounds/../x.wav" leave the folder, hence the second test.
    if (!asset.startsWith(SoundFolder) || asset.contains(QLatin1String("..")))
        return {};
    if (!QFileInfo::exists(QStringLiteral(":/") + asset))
        return {};
    return QUrl(QStringLiteral("qrc:/") + asset);
}

bool SoundPlayer::hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

int SoundPlayer::loadsRunning()
{
    const QList<QPointer<QSoundEffect>> &effects = knownEffects();
    return int(std::count_if(effects.cbegin(), effects.cend(),
                             [](const QPointer<QSoundEffect> &effect) {
                                 return effect->status() == QSoundEffect::Loading;
                             }));
}

bool SoundPlayer::finishLoads(int msecs)
{
    if (loadsRunning() == 0)
        return true;
    // A load ends on the loader thread, but the effect hears of it through this thread's loop.
    const QDeadlineTimer deadline(msecs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(FinishLoadsPollMsecs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &deadline] {
        if (loadsRunning() == 0 || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    // The deadline is tested only when the poll fires, so the wait can overrun it by a tick; the
    // count below then decides the result.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return loadsRunning() == 0;
}

bool SoundPlayer::isLoading() const
{
    return m_effect && m_effect->status() == QSoundEffect::Loading;
}

bool SoundPlayer::load(const QString &asset)
{
    // Comes before the shortcut, so loading the same sound again also ends its playback.
    stop();
    // The same sound again (every alert loads its sound) keeps its decoded effect.
    if (asset == m_asset && m_loaded && m_effect && m_effect->status() != QSoundEffect::Error)
        return true;
    releaseBackends();
    m_asset = asset;
    m_loaded = false;
    m_error.clear();

    const QUrl url = assetUrl(asset);
    if (url.isEmpty()) {
        fail(QStringLiteral("Not an application sound: ") + asset);
        return false;
    }
    if (asset.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        m_effect = new QSoundEffect(this);
        knownEffects().append(m_effect);
        connect(m_effect, &QSoundEffect::statusChanged, this, [this] {
            if (m_effect && m_effect->status() == QSoundEffect::Error)
                fail(QStringLiteral("Cannot play the sound ") + m_asset);
        });
        connect(m_effect, &QSoundEffect::playingChanged, this, [this] {
            // A finite sound that has run out has ended by itself.
            if (m_effect && !m_effect->isPlaying() && m_effect->status() == QSoundEffect::Ready)
                setPlaying(false);
        });
        // Loading may go on after load() has returned true; a decoding error then arrives through
        // statusChanged and fail().
        m_effect->setSource(url);
    } else {
        // An empty check counts as no output.
        if (!m_outputCheck || !m_outputCheck()) {
            fail(QStringLiteral("No audio output for the sound ") + asset);
            return false;
        }
        m_media = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_media->setAudioOutput(m_output);
        connect(m_media, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) {
                    fail(QStringLiteral("Cannot play the sound %1: %2").arg(m_asset, text));
                });
        connect(m_media, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) {
                    if (state == QMediaPlayer::StoppedState)
                        setPlaying(false);
                });
        m_media->setSource(url);
    }
    m_loaded = true;
    applySettings();
    return true;
}

void SoundPlayer::setLooping(bool looping)
{
    m_looping = looping;
    applySettings();
}

void SoundPlayer::setVolume(qreal volume)
{
    m_volume = qBound(0.0, volume, 1.0);
    applySettings();
}

void SoundPlayer::play()
{
    if (!m_loaded) {
        fail(QStringLiteral("No sound loaded"));
        return;
    }
    // Set before the backend starts, so that an error it reports during play() comes last and
    // leaves the flag false.
    setPlaying(true);
    if (m_effect)
        m_effect->play();
    else if (m_media)
        m_media->play();
}

void SoundPlayer::stop()
{
    if (m_effect)
        m_effect->stop();
    if (m_media)
        m_media->stop();
    // The backend's own signal may have cleared the flag already; setPlaying() then emits nothing.
    setPlaying(false);
}

void SoundPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    // Stored before the signal, so a slot that asks isPlaying() gets the new state.
    m_playing = playing;
    emit playingChanged(playing);
}

void SoundPlayer::fail(const QString &error)
{
    m_error = error;
    // With the flag cleared, play() refuses and the next load() of the same asset starts afresh
    // instead of taking the shortcut.
    m_loaded = false;
    setPlaying(false);
    emit failed(error);
}

void SoundPlayer::applySettings()
{
    if (m_effect) {
        m_effect->setLoopCount(m_looping ? int(QSoundEffect::Infinite) : 1);
        m_effect->setVolume(float(m_volume));
    }
    if (m_media) {
        m_media->setLoops(m_looping ? int(QMediaPlayer::Infinite) : 1);
        if (m_output)
            m_output->setVolume(float(m_volume));
    }
}

void SoundPlayer::releaseBackends()
{
    // Disconnect first: a backend stopping on its way out must not report into a new load.
    if (m_effect) {
        disconnect(m_effect, nullptr, this, nullptr);
        m_effect->stop();
        if (m_effect->status() == QSoundEffect::Loading) {
            QSoundEffect *effect = m_effect;
            m_effect = nullptr;
            // Without a new parent the effect would still die with this player.
            effect->setParent(QCoreApplication::instance());
            // Leaves Loading once, for Ready or Error; deleted then it gives its sample back.
            connect(effect, &QSoundEffect::statusChanged, effect, &QObject::deleteLater);
        } else {
            delete m_effect;
        }
    }
    if (m_media) {
        disconnect(m_media, nullptr, this, nullptr);
        m_media->stop();
        // The QPointer turns null by itself here, which later tests of m_media rely on.
        delete m_media;
    }
    delete m_output;
}
