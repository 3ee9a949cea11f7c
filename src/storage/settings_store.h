#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QTimer>

// The persistent key-value store behind StorageHelper: one JSON file holding five key
// spaces (settings, station colours, translation records, the settings of the features
// beyond the core set such as order aging, and the pickup page's own settings), so a station
// or translation key that happens to equal a setting key never reads or overwrites the
// setting.
//
// Reads are served from memory. A write changes memory at once and schedules a file write
// on a short single-shot timer, so a burst of writes becomes one file write. The file is
// replaced atomically (QSaveFile). A file that cannot be parsed is moved aside, never
// overwritten, and the store starts empty.
//
// A write that fails (disk full, folder read-only) is retried with a growing pause until one
// succeeds; writeFailing() is true meanwhile, so the board can say the settings are not kept.
class SettingsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool writeFailing READ isWriteFailing NOTIFY writeFailingChanged)
public:
    enum class Space { Settings, StationColors, Translations, Features, Pickup };
    Q_ENUM(Space)

    static constexpr int DefaultWriteDelayMsecs = 100;
    static constexpr int FirstRetryMsecs = 1000;
    static constexpr int LastRetryMsecs = 60000;

    explicit SettingsStore(QObject *parent = nullptr);
    ~SettingsStore() override; // writes pending changes

    // Loads filePath (creating its folder). A missing file starts empty. A corrupt file is
    // renamed to "<file>.corrupt-<timestamp>" and the store starts empty; if it cannot be
    // moved aside, open fails and nothing is ever written over it.
    // On failure the store stays usable in memory but writes nothing to disk.
    bool open(const QString &filePath, QString *error = nullptr);
    // Writes pending changes, then forgets every value.
    void close();
    bool isOpen() const { return !m_filePath.isEmpty(); }
    QString filePath() const { return m_filePath; }
    // Where the last corrupt file was moved to; empty when none was found.
    QString corruptBackupPath() const { return m_corruptBackupPath; }

    bool contains(Space space, const QString &key) const;
    // QJsonValue::Undefined while the key is absent.
    QJsonValue value(Space space, const QString &key) const;
    // Writing an undefined value removes the key.
    void setValue(Space space, const QString &key, const QJsonValue &value);
    void remove(Space space, const QString &key);
    QStringList keys(Space space) const;

    // Typed reads: the default while the key is absent or holds another kind of value.
    QString text(const QString &key, const QString &defaultValue = {}) const;
    bool boolean(const QString &key, bool defaultValue) const;
    qint64 integer(const QString &key, qint64 defaultValue) const;

    // Writes pending changes now. True when nothing was pending or the write succeeded.
    bool flush(QString *error = nullptr);
    bool hasPendingWrite() const { return m_dirty; }
    // Number of completed file writes since construction.
    int writeCount() const { return m_writeCount; }
    void setWriteDelay(int msecs);
    int writeDelay() const;

    // True from a failed file write until a write succeeds.
    bool isWriteFailing() const { return m_writeFailing; }
    // The pause before the next retry; doubles after each failure up to the last.
    int retryDelay() const { return m_retryTimer.interval(); }
    void setRetryDelays(int firstMsecs, int lastMsecs);

signals:
    void writeFailed(const QString &error);
    void writeFailingChanged();
    // Any value may have changed (a write, an open, a close).
    void valuesChanged();

private:
    using Map = QHash<QString, QJsonValue>;

    Map &map(Space space);
    const Map &map(Space space) const;
    void markDirty();
    QByteArray serialize() const;
    bool load(const QByteArray &data, QString *error);

    Map m_settings;
    Map m_stationColors;
    Map m_translations;
    Map m_features;
    Map m_pickup;
    QString m_filePath;
    QString m_corruptBackupPath;
    void setWriteFailing(bool failing);

    QTimer m_writeTimer;
    QTimer m_retryTimer;
    int m_firstRetryMsecs = FirstRetryMsecs;
    int m_lastRetryMsecs = LastRetryMsecs;
    bool m_writeFailing = false;
    bool m_dirty = false;
    int m_writeCount = 0;
};
