#include "storage/settings_store.h"

#include <QScopeGuard>

#include "debug/debug_log.h"
#include "debug/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>

namespace {

QString spaceName(SettingsStore::Space space)
{
    switch (space) {
    case SettingsStore::Space::Settings:
        return QStringLiteral("settings");
    case SettingsStore::Space::StationColors:
        return QStringLiteral("stationColors");
    case SettingsStore::Space::Translations:
        return QStringLiteral("translations");
    case SettingsStore::Space::Features:
        return QStringLiteral("features");
    case SettingsStore::Space::Pickup:
        return QStringLiteral("pickup");
    }
    Q_UNREACHABLE();
}

constexpr SettingsStore::Space AllSpaces[] = { SettingsStore::Space::Settings,
                                               SettingsStore::Space::StationColors,
                                               SettingsStore::Space::Translations,
                                               SettingsStore::Space::Features,
                                               SettingsStore::Space::Pickup };

constexpr int FileFormatVersion = 1;

// Inserting keys in sorted order keeps QJsonObject's sorted storage append-only.
QJsonObject toObject(const QHash<QString, QJsonValue> &map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    QJsonObject object;
    for (const QString &key : std::as_const(keys))
        object.insert(key, map.value(key));
    return object;
}

QString unusedBackupPath(const QString &filePath)
{
    const QString base = filePath + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

} // namespace

SettingsStore::SettingsStore(QObject *parent) : QObject(parent)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(DefaultWriteDelayMsecs);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { flush(); });
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(m_firstRetryMsecs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { flush(); });
}

SettingsStore::~SettingsStore()
{
    if (isOpen())
        flush();
}

bool SettingsStore::open(const QString &filePath, QString *error)
{
    close();
    const auto announce = qScopeGuard([this] { emit valuesChanged(); });
    m_corruptBackupPath.clear();

    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        DebugLog::instance()->error(lcStorage, message);
        return false;
    };

    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("Cannot create the settings folder %1").arg(info.absolutePath()));

    QFile file(filePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read the settings file %1: %2")
                                .arg(filePath, file.errorString()));
        const QByteArray data = file.readAll();
        file.close();
        QString parseError;
        if (!load(data, &parseError)) {
            // Keep the unreadable file for inspection; the next write must not replace it.
            const QString backup = unusedBackupPath(filePath);
            if (!QFile::rename(filePath, backup))
                return fail(QStringLiteral("The settings file %1 is corrupt (%2) and cannot be "
                                           "moved aside to %3")
                                    .arg(filePath, parseError, backup));
            m_corruptBackupPath = backup;
            DebugLog::instance()->error(lcStorage,
                    QStringLiteral("The settings file %1 is corrupt (%2); kept as %3, starting "
                                   "with empty settings")
                            .arg(filePath, parseError, backup));
        }
    }
    m_filePath = info.absoluteFilePath();
    return true;
}

void SettingsStore::close()
{
    if (isOpen())
        flush();
    m_writeTimer.stop();
    m_retryTimer.stop();
    m_retryTimer.setInterval(m_firstRetryMsecs);
    setWriteFailing(false);
    m_settings.clear();
    m_stationColors.clear();
    m_translations.clear();
    m_features.clear();
    m_pickup.clear();
    m_dirty = false;
    m_filePath.clear();
    emit valuesChanged();
}

bool SettingsStore::load(const QByteArray &data, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the top level is not an object");
        return false;
    }
    const QJsonObject root = document.object();
    Map loaded[std::size(AllSpaces)];
    for (std::size_t i = 0; i < std::size(AllSpaces); ++i) {
        const QString name = spaceName(AllSpaces[i]);
        const QJsonValue spaceValue = root.value(name);
        if (spaceValue.isUndefined())
            continue;
        if (!spaceValue.isObject()) {
            *error = QStringLiteral("\"%1\" is not an object").arg(name);
            return false;
        }
        const QJsonObject object = spaceValue.toObject();
        loaded[i].reserve(object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            loaded[i].insert(it.key(), it.value());
    }
    for (std::size_t i = 0; i < std::size(AllSpaces); ++i)
        map(AllSpaces[i]) = std::move(loaded[i]);
    return true;
}

QByteArray SettingsStore::serialize() const
{
    QJsonObject root;
    root.insert(QStringLiteral("version"), FileFormatVersion);
    for (Space space : AllSpaces)
        root.insert(spaceName(space), toObject(map(space)));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

SettingsStore::Map &SettingsStore::map(Space space)
{
    switch (space) {
    case Space::Settings:
        return m_settings;
    case Space::StationColors:
        return m_stationColors;
    case Space::Translations:
        return m_translations;
    case Space::Features:
        return m_features;
    case Space::Pickup:
        return m_pickup;
    }
    Q_UNREACHABLE();
}

const SettingsStore::Map &SettingsStore::map(Space space) const
{
    return const_cast<SettingsStore *>(this)->map(space);
}

bool SettingsStore::contains(Space space, const QString &key) const
{
    return map(space).contains(key);
}

QJsonValue SettingsStore::value(Space space, const QString &key) const
{
    const Map &m = map(space);
    const auto it = m.constFind(key);
    return it == m.constEnd() ? QJsonValue(QJsonValue::Undefined) : it.value();
}

void SettingsStore::setValue(Space space, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined()) {
        remove(space, key);
        return;
    }
    Map &m = map(space);
    const auto it = m.find(key);
    if (it != m.end()) {
        if (it.value() == value)
            return;
        it.value() = value;
    } else {
        m.insert(key, value);
    }
    markDirty();
}

void SettingsStore::remove(Space space, const QString &key)
{
    if (map(space).remove(key))
        markDirty();
}

QStringList SettingsStore::keys(Space space) const
{
    return map(space).keys();
}

QString SettingsStore::text(const QString &key, const QString &defaultValue) const
{
    const QJsonValue v = value(Space::Settings, key);
    return v.isString() ? v.toString() : defaultValue;
}

bool SettingsStore::boolean(const QString &key, bool defaultValue) const
{
    const QJsonValue v = value(Space::Settings, key);
    return v.isBool() ? v.toBool() : defaultValue;
}

qint64 SettingsStore::integer(const QString &key, qint64 defaultValue) const
{
    const QJsonValue v = value(Space::Settings, key);
    if (!v.isDouble())
        return defaultValue;
    const double d = v.toDouble();
    // Only a whole number that a double holds exactly counts; 2.5 or 1e300 is not one.
    constexpr double Limit = 9007199254740992.0; // 2^53
    if (!(d >= -Limit && d <= Limit) || d != static_cast<double>(static_cast<qint64>(d)))
        return defaultValue;
    return static_cast<qint64>(d);
}

void SettingsStore::markDirty()
{
    m_dirty = true;
    if (isOpen() && !m_writeTimer.isActive())
        m_writeTimer.start();
    emit valuesChanged();
}

bool SettingsStore::flush(QString *error)
{
    m_writeTimer.stop();
    if (!m_dirty)
        return true;
    QString message;
    if (!isOpen()) {
        message = QStringLiteral("The settings store is not open; changes stay in memory");
    } else {
        QSaveFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly)) {
            message = QStringLiteral("Cannot write the settings file %1: %2")
                              .arg(m_filePath, file.errorString());
        } else {
            // A short write makes commit() fail and leaves the old file in place.
            file.write(serialize());
            if (!file.commit())
                message = QStringLiteral("Cannot write the settings file %1: %2")
                                  .arg(m_filePath, file.errorString());
        }
    }
    if (!message.isEmpty()) {
        // Stays dirty: the next change, flush or retry writes everything again.
        if (error)
            *error = message;
        DebugLog::instance()->error(lcStorage, message);
        if (isOpen()) {
            // A full disk or a read-only folder may recover: try again, less often each time.
            if (m_writeFailing)
                m_retryTimer.setInterval(qMin(m_retryTimer.interval() * 2, m_lastRetryMsecs));
            m_retryTimer.start();
        }
        setWriteFailing(true);
        emit writeFailed(message);
        return false;
    }
    m_dirty = false;
    ++m_writeCount;
    m_retryTimer.stop();
    m_retryTimer.setInterval(m_firstRetryMsecs);
    setWriteFailing(false);
    return true;
}

void SettingsStore::setWriteFailing(bool failing)
{
    if (m_writeFailing == failing)
        return;
    m_writeFailing = failing;
    emit writeFailingChanged();
}

void SettingsStore::setRetryDelays(int firstMsecs, int lastMsecs)
{
    m_firstRetryMsecs = qMax(1, firstMsecs);
    m_lastRetryMsecs = qMax(m_firstRetryMsecs, lastMsecs);
    if (!m_writeFailing)
        m_retryTimer.setInterval(m_firstRetryMsecs);
}

void SettingsStore::setWriteDelay(int msecs)
{
    m_writeTimer.setInterval(qMax(0, msecs));
}

int SettingsStore::writeDelay() const
{
    return m_writeTimer.interval();
}
