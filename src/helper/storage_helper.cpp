/*
 * Gives typed access to what the application keeps on disk, through two stores: a SettingsStore
 * for keyed values and an OrderBox for the order list. open() closes what was open, then opens
 * both, and the getters and setters work on them until close(). Values are grouped in separate
 * spaces (settings, features, pickup, station colours, translations), and getters replace missing
 * or unusable values with defaults. Most setters just hand the value to the store;
 * storeCacheRestart() also waits for the write and puts the earlier value back if it fails, using
 * a counter and a remembered value shared by overlapping requests.
 */
#include "storage_helper.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "storage/order_box.h"
#include "storage/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

using Space = SettingsStore::Space;

// These texts are the names under which values are stored. Changing one leaves the value saved
// under the old name unread, and the getter falls back to its default.
const QString KeyKitName = QStringLiteral("kitName");
const QString KeyKitLanguage = QStringLiteral("kitLanguage");
const QString KeyServerIp = QStringLiteral("serverIp");
const QString KeyReceiveType = QStringLiteral("orderReceiveType");
const QString KeyPositionType = QStringLiteral("positionType");
const QString KeyManagementType = QStringLiteral("orderManagementType");
const QString KeyShowType = QStringLiteral("notificationShowType");
const QString KeyNotificationSeconds = QStringLiteral("showNotificationSeconds");
const QString KeyNotificationSound = QStringLiteral("notificationSound");
const QString KeyAbortSound = QStringLiteral("abortSound");
const QString KeyTextSize = QStringLiteral("textSize");
const QString KeySendNotfToTerminal = QStringLiteral("sendNotfToTerminal");
// Despite the key's text, this holds a word such as "horizontal", not a boolean.
const QString KeyHomeView = QStringLiteral("isHorizontalView");
const QString KeyClearCache = QStringLiteral("autoClearCache");
const QString KeyCacheRestart = QStringLiteral("cacheRestart");
const QString KeyTranslateVersion = QStringLiteral("translateVersion");
const QString KeyLanguages = QStringLiteral("languages");
const QString KeyIsDarkMode = QStringLiteral("isDarkMode");
const QString KeyIsTrackExpanded = QStringLiteral("isTrackExpanded");
const QString KeyColorIndex = QStringLiteral("colorIndex");
const QString KeyAgingWarning = QStringLiteral("agingWarningMinutes");
const QString KeyAgingLate = QStringLiteral("agingLateMinutes");

constexpr int DefaultNotificationSeconds = 2;

} // namespace

StorageHelper *StorageHelper::instance()
{
    static StorageHelper helper;
    return &helper;
}

// Both stores are created closed and live as long as this object, so pointers from settings() and
// orderBox() stay valid across close() and a new open().
StorageHelper::StorageHelper(QObject *parent)
    : QObject(parent), m_settings(new SettingsStore(this)), m_orderBox(new OrderBox(this))
{
}

// The two stores are opened independently: when one fails, the other is still opened and stays in
// use, although the result is false. Only a data folder that cannot be created stops before either
// is tried.
bool StorageHelper::open(const QString &dataDir, QString *error)
{
    close();
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Made absolute so that a later change of the working directory does not move the data.
    const QString dir = QDir(dataDir).absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("Cannot create the data folder %1").arg(dir));
    // Set before the stores are opened, so dataDir() names the folder even when one of them then
    // fails.
    m_dataDir = dir;

    // Written while the application can still run its event loop, not at static
    // destruction time.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &StorageHelper::flush,
                Qt::UniqueConnection);

    QString settingsError;
    const bool settingsOk =
            m_settings->open(dir + QStringLiteral("/settings.json"), &settingsError);
    // Names kept whole by earlier versions can never be looked up again; they only weigh.
    const QStringList stations = m_settings->keys(Space::StationColors);
    // Walks a separate list of the names, so removing entries inside the loop does not disturb it.
    for (const QString &station : stations) {
        // A name of exactly the maximum length stays, because stationKey() returns such a name
        // unchanged and can still find it.
        if (station.size() > MaxStationNameLength)
            m_settings->remove(Space::StationColors, station);
    }

    QString boxError;
    // A damaged box that could be replaced counts as success: open() can still return true, and
    // damagedBoxKeptAs() is then the way to learn that the stored orders were set aside.
    const bool boxOk = m_orderBox->openReplacingDamaged(dir + QStringLiteral("/orders.sqlite"),
                                                        &m_damagedBoxKeptAs, &boxError);
    if (!boxOk)
        DebugLog::instance()->error(lcStorage, QStringLiteral("Cannot open the order box: %1").arg(boxError));
    else if (!m_damagedBoxKeptAs.isEmpty())
        DebugLog::instance()->error(lcStorage,
                QStringLiteral("The order box was damaged: it is kept as %1, and a new one is in use")
                        .arg(m_damagedBoxKeptAs));

    if (!settingsOk || !boxOk) {
        QStringList messages;
        if (!settingsOk)
            messages << settingsError;
        if (!boxOk)
            messages << boxError;
        // When both stores failed, the caller gets both messages in one text, the settings one
        // first.
        return fail(messages.join(QStringLiteral("; ")));
    }
    return true;
}

// Works on a copy of the settings, so changes made afterwards go to the scratch folder and the
// original file stays as it was. The order box remains closed, while dataDir() still names the
// original folder.
bool StorageHelper::openSettingsCopy(const QString &dataDir, const QString &scratchDir,
                                     QString *error)
{
    close();
    const QString copy = QDir(scratchDir).filePath(QStringLiteral("settings.json"));
    const QString original = QDir(dataDir).filePath(QStringLiteral("settings.json"));
    // A missing original is no error; the store is then opened on the copy's path without a copy
    // being made. QFile::copy does not overwrite, so a settings.json already present in the
    // scratch folder makes this fail whenever an original exists.
    if (QFileInfo::exists(original) && !QFile::copy(original, copy)) {
        if (error)
            *error = QStringLiteral("cannot copy %1 to %2").arg(original, copy);
        return false;
    }
    m_dataDir = QDir(dataDir).absolutePath();
    return m_settings->open(copy, error);
}

QString StorageHelper::damagedBoxKeptAs() const
{
    return m_damagedBoxKeptAs;
}

// Closes the stores without destroying them, so open() or openSettingsCopy() can follow. Both call
// this first, which also clears the note about a damaged box left by an earlier open().
void StorageHelper::close()
{
    m_settings->close();
    m_orderBox->close();
    m_dataDir.clear();
    m_damagedBoxKeptAs.clear();
}

QString StorageHelper::dataDir() const
{
    return m_dataDir;
}

SettingsStore *StorageHelper::settings() const
{
    return m_settings;
}

OrderBox *StorageHelper::orderBox() const
{
    return m_orderBox;
}


// Covers the settings only. open() connects this to the application's aboutToQuit signal.
void StorageHelper::flush()
{
    m_settings->flush();
}

QString StorageHelper::getKitName() const
{
    return m_settings->text(KeyKitName, QString());
}

QString StorageHelper::getKitLanguage() const
{
    return m_settings->text(KeyKitLanguage, QStringLiteral("en"));
}

QString StorageHelper::getServerIp() const
{
    return m_settings->text(KeyServerIp, QString());
}

QString StorageHelper::getReceiveType() const
{
    return m_settings->text(KeyReceiveType, QStringLiteral("manual"));
}

QString StorageHelper::getPositionType() const
{
    return m_settings->text(KeyPositionType, QStringLiteral("right"));
}

QString StorageHelper::getManagementType() const
{
    return m_settings->text(KeyManagementType, QStringLiteral("singleBulk"));
}

QString StorageHelper::getShowType() const
{
    return m_settings->text(KeyShowType, QStringLiteral("click"));
}

// The number is kept as text, because the setter takes a QString: "5" gives 5, while "2.5" or a
// bare JSON number fails to convert and gives the default of 2.
int StorageHelper::getNotificationSeconds() const
{
    const QJsonValue stored = m_settings->value(Space::Settings, KeyNotificationSeconds);
    // Nothing stored is the normal first state, so the default is returned without an error in the
    // log.
    if (stored.isUndefined())
        return DefaultNotificationSeconds;
    bool ok = false;
    const int seconds = stored.toString().toInt(&ok);
    if (!ok) {
        // Unreadable stored text must not break every notice; use the default.
        DebugLog::instance()->error(lcStorage,
                QStringLiteral("\"%1\" does not hold a whole number; using %2 seconds")
                        .arg(KeyNotificationSeconds)
                        .arg(DefaultNotificationSeconds));
        return DefaultNotificationSeconds;
    }
    return seconds;
}

QString StorageHelper::getNotificationSound() const
{
    return m_settings->text(KeyNotificationSound, QStringLiteral("assets/sounds/bell.wav"));
}

QString StorageHelper::getAbortSound() const
{
    return m_settings->text(KeyAbortSound, QStringLiteral("assets/sounds/back.wav"));
}

QString StorageHelper::getTextSize() const
{
    return m_settings->text(KeyTextSize, QStringLiteral("0"));
}

QString StorageHelper::getSendNotfToTerminal() const
{
    return m_settings->text(KeySendNotfToTerminal, QStringLiteral("enabled"));
}

QString StorageHelper::getHomeView() const
{
    return m_settings->text(KeyHomeView, QStringLiteral("horizontal"));
}

QString StorageHelper::getClearCacheValue() const
{
    return m_settings->text(KeyClearCache, QStringLiteral("1"));
}

QString StorageHelper::getCacheRestart() const
{
    return m_settings->text(KeyCacheRestart, QStringLiteral("00:00"));
}

QString StorageHelper::getTranslateVersion() const
{
    return m_settings->text(KeyTranslateVersion, QStringLiteral("-2"));
}

// A missing value, or one that is not an array, comes back as an empty array.
QJsonArray StorageHelper::getLanguagesJson() const
{
    return m_settings->value(Space::Settings, KeyLanguages).toArray();
}

// Readable entries keep their stored order, but the list can be shorter than getLanguagesJson(),
// so an index in one need not match the other.
QList<Language> StorageHelper::getLanguages() const
{
    const QJsonArray stored = getLanguagesJson();
    QList<Language> languages;
    languages.reserve(stored.size());
    for (const QJsonValue &entry : stored) {
        const std::optional<Language> language =
                entry.isObject() ? Language::fromJson(entry.toObject()) : std::nullopt;
        if (!language) {
            // One malformed entry must not take the whole language choice away.
            DebugLog::instance()->error(lcStorage,
                    QStringLiteral("Skipping an unreadable entry of the stored language list"));
            continue;
        }
        languages.append(*language);
    }
    return languages;
}

void StorageHelper::setKitName(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyKitName, value);
}

void StorageHelper::setKitLanguage(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyKitLanguage, value);
}

void StorageHelper::setServerIp(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyServerIp, value);
}

void StorageHelper::setReceiveType(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyReceiveType, value);
}

void StorageHelper::setPositionType(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyPositionType, value);
}

void StorageHelper::setManagementType(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyManagementType, value);
}

void StorageHelper::setShowType(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyShowType, value);
}

void StorageHelper::setNotificationSeconds(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyNotificationSeconds, value);
}

void StorageHelper::setNotificationSound(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyNotificationSound, value);
}

void StorageHelper::setAbortSound(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyAbortSound, value);
}

void StorageHelper::setTextSize(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyTextSize, value);
}

void StorageHelper::setSendNotfToTerminal(const QString &value)
{
    m_settings->setValue(Space::Settings, KeySendNotfToTerminal, value);
}

void StorageHelper::setHomeView(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyHomeView, value);
}

void StorageHelper::setClearCacheValue(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyClearCache, value);
}

void StorageHelper::setCacheRestart(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyCacheRestart, value);
}

void StorageHelper::storeCacheRestart(const QString &value,
                                      std::function<void(const QString &error)> done)
{
    // A time still waiting may yet be refused: only what was there before the first of them
    // is known to stand.
    if (m_cacheRestartWaiting++ == 0)
        m_cacheRestartKept = m_settings->value(Space::Settings, KeyCacheRestart);
    // The new time is visible to getCacheRestart() from here on, before the write has ended.
    setCacheRestart(value);
    // The value is captured by copy since the callback can run after this function has returned.
    // Example: "00:00" is stored, then "04:30" and "05:00" are requested. If both fail, the first
    // callback finds "05:00" in place and leaves it, and the second restores "00:00". If only the
    // second fails, it restores "04:30".
    m_settings->saveNow([this, value, done = std::move(done)](bool ok, const QString &error) {
        // Lowered on success and failure alike; when it is back at zero, the next request takes a
        // fresh snapshot of the stored value.
        --m_cacheRestartWaiting;
        if (ok) {
            // This time has been written, so it becomes the one to return to if a later waiting
            // request fails.
            m_cacheRestartKept = value;
        } else if (m_settings->value(Space::Settings, KeyCacheRestart) == QJsonValue(value)) {
            // The sender hears "not saved": the time must not reach the disk with a later write.
            m_settings->setValue(Space::Settings, KeyCacheRestart, m_cacheRestartKept);
        }
        // Called last, after any restoring, so a getter used inside done sees the final value. An
        // empty text stands for success.
        done(ok ? QString() : error);
    });
}

void StorageHelper::setTranslateVersion(const QString &value)
{
    m_settings->setValue(Space::Settings, KeyTranslateVersion, value);
}

void StorageHelper::setLanguages(const QJsonArray &value)
{
    m_settings->setValue(Space::Settings, KeyLanguages, value);
}

void StorageHelper::removeNotificationSeconds()
{
    m_settings->remove(Space::Settings, KeyNotificationSeconds);
}

bool StorageHelper::getIsDarkMode() const
{
    return m_settings->boolean(KeyIsDarkMode, true);
}

void StorageHelper::setIsDarkMode(bool value)
{
    m_settings->setValue(Space::Settings, KeyIsDarkMode, value);
}

bool StorageHelper::getIsTrackExpanded() const
{
    return m_settings->boolean(KeyIsTrackExpanded, false);
}

void StorageHelper::setIsTrackExpanded(bool value)
{
    m_settings->setValue(Space::Settings, KeyIsTrackExpanded, value);
}

namespace {

// A stored time that is not a positive whole number (edited by hand) gives the default.
int storedMinutes(const SettingsStore *settings, const QString &key, int defaultMinutes)
{
    // Shared by both aging limits, which live in the Features space, apart from the other
    // settings.
    const QJsonValue stored = settings->value(SettingsStore::Space::Features, key);
    if (stored.isUndefined())
        return defaultMinutes;
    // Anything that is not a JSON number, including a text such as "10", becomes -1 and is turned
    // down by the range check below.
    const double minutes = stored.toDouble(-1);
    // Accepts whole minutes from 1 to 1440, one day. A value like 7.5 differs from its floor and
    // gives the default.
    if (minutes < 1 || minutes > 24 * 60 || minutes != std::floor(minutes)) {
        DebugLog::instance()->error(lcStorage, QStringLiteral("\"%1\" does not hold a number of minutes; "
                                                   "using %2")
                                            .arg(key)
                                            .arg(defaultMinutes));
        return defaultMinutes;
    }
    // The value is known to be whole and in range here, so the conversion loses nothing.
    return int(minutes);
}

} // namespace

int StorageHelper::getAgingWarningMinutes() const
{
    return storedMinutes(m_settings, KeyAgingWarning, DefaultAgingWarningMinutes);
}

int StorageHelper::getAgingLateMinutes() const
{
    return storedMinutes(m_settings, KeyAgingLate, DefaultAgingLateMinutes);
}

// The range is checked on reading, not here: a 0 stored by this setter reads back as the default.
void StorageHelper::setAgingWarningMinutes(int minutes)
{
    m_settings->setValue(Space::Features, KeyAgingWarning, minutes);
}

void StorageHelper::setAgingLateMinutes(int minutes)
{
    m_settings->setValue(Space::Features, KeyAgingLate, minutes);
}

// With nothing stored the counter starts at 0, so the first key is "color1". It only counts up and
// does not stop at the palette size; StationColors::colorForKey() does the wrapping. Each call
// uses up a number, even if the caller then drops the key.
QString StorageHelper::getNextColor()
{
    const qint64 next = m_settings->integer(KeyColorIndex, 0) + 1;
    m_settings->setValue(Space::Settings, KeyColorIndex, next);
    return QStringLiteral("color") + QString::number(m_settings->integer(KeyColorIndex, 0));
}

// Reading and writing a station's colour must both go through this, or a long name would be stored
// under one key and looked up under another. Two names that differ only after the cut share a key
// and therefore a colour.
QString StorageHelper::stationKey(const QString &stationName)
{
    if (stationName.size() <= MaxStationNameLength)
        return stationName;
    // Never half a surrogate pair.
    const bool splitsPair = stationName.at(MaxStationNameLength - 1).isHighSurrogate();
    // If the last unit kept is the first half of a pair, its other half would be cut off, so the
    // key ends one unit earlier.
    return stationName.left(MaxStationNameLength - (splitsPair ? 1 : 0));
}

// An empty result means no usable key. StationColors::colorForKey() rejects it, which makes
// setStationColor() there fetch a new key.
QString StorageHelper::getStationColor(const QString &stationName) const
{
    const QJsonValue stored = m_settings->value(Space::StationColors, stationKey(stationName));
    return stored.isString() ? stored.toString() : QString();
}

// The limit applies to new names only: a remembered name can still get another key when the store
// is full. A new name is then dropped without a message, so callers that need to know compare
// rememberedStationCount() first.
void StorageHelper::setStationColor(const QString &stationName, const QString &colorKey)
{
    const QString key = stationKey(stationName);
    if (!m_settings->contains(Space::StationColors, key)
        && rememberedStationCount() >= MaxRememberedStations)
        return;
    m_settings->setValue(Space::StationColors, key, colorKey);
}

int StorageHelper::rememberedStationCount() const
{
    return int(m_settings->count(Space::StationColors));
}

// Keeps "nothing stored" apart from a stored empty object; any value that is not an object counts
// as nothing stored.
std::optional<QJsonObject> StorageHelper::getTranslation(const QString &key) const
{
    const QJsonValue stored = m_settings->value(Space::Translations, key);
    if (!stored.isObject())
        return std::nullopt;
    return stored.toObject();
}

void StorageHelper::setTranslation(const QString &key, const QJsonObject &record)
{
    m_settings->setValue(Space::Translations, key, record);
}

namespace {
const QString PickupReadyMinutesKey = QStringLiteral("readyMinutes");
const QString PickupServedAtKey = QStringLiteral("servedAt");
const QString PickupFailureKey = QStringLiteral("notServed");
constexpr int MaxPickupReadyMinutes = 120;
} // namespace

int StorageHelper::getPickupReadyMinutes() const
{
    const QJsonValue stored = m_settings->value(Space::Pickup, PickupReadyMinutesKey);
    // A number with a fraction makes toInt() return its fallback 0, which the range check then
    // replaces with the default, as it does for a missing value or a text.
    const int minutes = stored.isDouble() ? stored.toInt(0) : 0;
    return minutes >= 1 && minutes <= MaxPickupReadyMinutes ? minutes : DefaultPickupReadyMinutes;
}

void StorageHelper::setPickupReadyMinutes(int minutes)
{
    // Out-of-range values are clamped, not refused: 0 is stored as 1 and 500 as 120. The getter
    // therefore accepts whatever is written here.
    m_settings->setValue(Space::Pickup, PickupReadyMinutesKey,
                         qBound(1, minutes, MaxPickupReadyMinutes));
}

quint64 StorageHelper::setOrders(const QJsonArray &orders)
{
    // A box that is not open still hands out a ticket; it just never becomes durable, so a
    // caller waiting for it is never told the list was stored.
    return m_orderBox->put(orders);
}

// All or nothing: one element that is not an object discards the whole list, unlike
// getLanguages(), which skips bad entries. An empty list is also a valid result, so only *ok tells
// it from a failure.
QList<Order> StorageHelper::getLastOrders(bool *ok)
{
    // Set to false up front so that each early return reports failure; it turns true only after
    // the last element has been converted.
    if (ok)
        *ok = false;
    QString error;
    const std::optional<QJsonArray> stored = m_orderBox->read(&error);
    if (!stored) {
        DebugLog::instance()->error(lcStorage, QStringLiteral("Cannot load the stored orders: %1").arg(error));
        return {};
    }
    QList<Order> orders;
    orders.reserve(stored->size());
    for (const QJsonValue &entry : *stored) {
        if (!entry.isObject()) {
            DebugLog::instance()->error(lcStorage,
                    QStringLiteral("Cannot load the stored orders: an element is not a map"));
            return {};
        }
        orders.append(Order::fromJson(entry.toObject()));
    }
    if (ok)
        *ok = true;
    return orders;
}

QString StorageHelper::getPickupServedAt() const
{
    return m_settings->value(Space::Pickup, PickupServedAtKey).toString();
}

void StorageHelper::setPickupServedAt(const QString &url)
{
    // An unchanged address causes no new write to the store.
    if (getPickupServedAt() == url)
        return;
    // An empty address is passed on as an undefined value, for which the getter returns an empty
    // text again.
    m_settings->setValue(Space::Pickup, PickupServedAtKey,
                         url.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(url));
}

// The port decides whether there is a record at all: a missing or non-object value yields port 0,
// and a port outside 1 to 65535 gives a default-constructed PickupFailure, whatever else is
// stored.
StorageHelper::PickupFailure StorageHelper::getPickupFailure() const
{
    const QJsonObject stored = m_settings->value(Space::Pickup, PickupFailureKey).toObject();
    PickupFailure failure;
    const int port = stored.value(QStringLiteral("port")).toInt(0);
    if (port <= 0 || port > 65535)
        return failure;
    failure.port = quint16(port);
    const QString reason = stored.value(QStringLiteral("reason")).toString();
    // Any text other than the two known words, including a missing one, is read as Other.
    failure.reason = reason == QLatin1String("inUse")        ? PickupFailure::Reason::InUse
            : reason == QLatin1String("intakePort") ? PickupFailure::Reason::IntakePort
                                                    : PickupFailure::Reason::Other;
    failure.detail = stored.value(QStringLiteral("detail")).toString();
    return failure;
}

void StorageHelper::setPickupFailure(const PickupFailure &failure)
{
    // Compares with what is stored now, so reporting the same failure again does not touch the
    // store.
    if (getPickupFailure() == failure)
        return;
    if (failure.isNull()) {
        m_settings->setValue(Space::Pickup, PickupFailureKey, QJsonValue(QJsonValue::Undefined));
        return;
    }
    // These words must match the ones getPickupFailure() looks for; a word changed on one side
    // only would be read back as Other.
    const QString reason = failure.reason == PickupFailure::Reason::InUse ? QStringLiteral("inUse")
            : failure.reason == PickupFailure::Reason::IntakePort   ? QStringLiteral("intakePort")
                                                                    : QStringLiteral("other");
    m_settings->setValue(Space::Pickup, PickupFailureKey,
                         QJsonObject{ { QStringLiteral("port"), int(failure.port) },
                                      { QStringLiteral("reason"), reason },
                                      { QStringLiteral("detail"), failure.detail } });
}
