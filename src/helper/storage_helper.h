#pragma once

#include "models/language.h"
#include "models/order.h"
#include "translations/translation_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class OrderBox;
class SettingsStore;

// The program's accessor of the settings store and the order box. One instance, opened
// once at start on the data folder (tests open it on a temporary one).
// Getters read memory. Setters change memory at once (the next read sees the value) and
// schedule a coalesced, atomic write of the settings file.
class StorageHelper : public QObject, public TranslationRecords
{
    Q_OBJECT
public:
    static StorageHelper *instance();

    // Opens "settings.json" and "orders.sqlite" in dataDir (closing what was open).
    bool open(const QString &dataDir, QString *error = nullptr);
    void close(); // flushes the settings and waits for the order box
    // For a reader beside a running display: the settings of dataDir, read from a copy in
    // scratchDir, which takes whatever is written; no order box.
    bool openSettingsCopy(const QString &dataDir, const QString &scratchDir,
                          QString *error = nullptr);
    // Where open() moved a damaged order box before starting a new one; empty when it read.
    QString damagedBoxKeptAs() const;
    QString dataDir() const;

    SettingsStore *settings() const;
    OrderBox *orderBox() const;

    QString getKitName() const;
    QString getKitLanguage() const;
    QString getServerIp() const;
    QString getReceiveType() const;
    QString getPositionType() const;
    QString getManagementType() const;
    QString getShowType() const;
    int getNotificationSeconds() const;
    QString getNotificationSound() const;
    QString getAbortSound() const;
    QString getTextSize() const;
    QString getSendNotfToTerminal() const;
    QString getHomeView() const;
    QString getClearCacheValue() const;
    QString getCacheRestart() const;
    QString getTranslateVersion() const;
    QList<Language> getLanguages() const;
    QJsonArray getLanguagesJson() const;

    void setKitName(const QString &value);
    void setKitLanguage(const QString &value);
    void setServerIp(const QString &value);
    void setReceiveType(const QString &value);
    void setPositionType(const QString &value);
    void setManagementType(const QString &value);
    void setShowType(const QString &value);
    void setNotificationSeconds(const QString &value);
    void setNotificationSound(const QString &value);
    void setAbortSound(const QString &value);
    void setTextSize(const QString &value);
    void setSendNotfToTerminal(const QString &value);
    void setHomeView(const QString &value);
    void setClearCacheValue(const QString &value);
    void setCacheRestart(const QString &value);
    // Stores the clearing time and writes it at once, off this thread. done runs here with ""
    // once it is on disk, or with the reason it is not; a time that could not be written is
    // taken back to the last one that was (unless it was changed again since), so no later
    // write stores it, also when several arrive while the disk refuses them.
    void storeCacheRestart(const QString &value, std::function<void(const QString &error)> done);
    void setTranslateVersion(const QString &value) override;
    void setLanguages(const QJsonArray &value) override;
    void removeNotificationSeconds();

    // Used directly by the theme and track-height state objects.
    bool getIsDarkMode() const;
    void setIsDarkMode(bool value);
    bool getIsTrackExpanded() const;
    void setIsTrackExpanded(bool value);

    // Station colours live in a key space of their own (a station named "kitName" must
    // not touch the kit name). getNextColor is an increment that returns its own value.
    // A station is remembered by the first MaxStationNameLength characters of its name, and
    // at most MaxRememberedStations names are kept, so no POS can make the file grow.
    static constexpr int MaxStationNameLength = 64;
    static constexpr int MaxRememberedStations = 200;
    static QString stationKey(const QString &stationName);
    QString getNextColor();
    QString getStationColor(const QString &stationName) const;
    void setStationColor(const QString &stationName, const QString &colorKey);
    int rememberedStationCount() const;

    // The order-aging times, in whole minutes, in the features' key space: an order card's
    // header turns amber after the warning time and red after the late time.
    static constexpr int DefaultAgingWarningMinutes = 5;
    static constexpr int DefaultAgingLateMinutes = 10;
    int getAgingWarningMinutes() const;
    int getAgingLateMinutes() const;
    void setAgingWarningMinutes(int minutes);
    void setAgingLateMinutes(int minutes);

    // Translation records live in a key space of their own too.
    std::optional<QJsonObject> getTranslation(const QString &key) const override;
    void setTranslation(const QString &key, const QJsonObject &record) override;

    // The pickup page's settings live in a key space of their own: how many minutes an order
    // stays under "Ready" (1 to 120; 10 while unset or out of range).
    static constexpr int DefaultPickupReadyMinutes = 10;
    int getPickupReadyMinutes() const;
    void setPickupReadyMinutes(int minutes);
    // Where the pickup page is served now ("http://ADDRESS:PORT/"); empty while it is not
    // (off, or its port could not be opened). Kept by the home page as it binds.
    QString getPickupServedAt() const;
    void setPickupServedAt(const QString &url);
    // Why the pickup page is not served while the home page keeps trying its port; a null
    // value (port 0) while it is served or off.
    struct PickupFailure
    {
        enum class Reason { InUse, IntakePort, Other };
        quint16 port = 0;
        Reason reason = Reason::Other;
        QString detail; // the system's words, for Other
        bool isNull() const { return port == 0; }
        bool operator==(const PickupFailure &) const = default;
    };
    PickupFailure getPickupFailure() const;
    void setPickupFailure(const PickupFailure &failure);

    // The order box: box "orderBox", key "orders".
    quint64 setOrders(const QJsonArray &orders);
    // Loads the stored list; *ok is false when the stored value cannot be read.
    QList<Order> getLastOrders(bool *ok = nullptr);

    // Writes pending settings now (the window-close path and tests).
    void flush();

private:
    explicit StorageHelper(QObject *parent = nullptr);

    SettingsStore *m_settings = nullptr;
    OrderBox *m_orderBox = nullptr;
    QString m_dataDir;
    QString m_damagedBoxKeptAs;
    // The clearing time that a time answered "not saved" gives way to: the one before the
    // first request still waiting for the disk, or the last one written.
    QJsonValue m_cacheRestartKept;
    int m_cacheRestartWaiting = 0;
};
