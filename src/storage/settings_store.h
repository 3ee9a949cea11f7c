#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QList>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

// The persistent key-value store behind StorageHelper: one JSON file holding five key
// spaces (settings, station colours, translation records, the settings of the features
// beyond the core set such as order aging, and the pickup page's own settings), so a station
// or translation key that happens to equal a setting key never reads or overwrites the
// setting.
//
// Reads are served from memory. A write changes memory at once and schedules a file write
// on a short single-shot timer, so a burst of writes becomes one file write. The file is
// replaced atomically (QSaveFile) on a thread of the store's own: a slow or frozen disk holds
// up that thread, never the one that reads and writes the values (the board's).
//
// A file that cannot be parsed is moved aside, never overwritten, and the store starts with
// every value that can still be read from it (wasDamaged() then says so).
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
    // renamed to "<file>.corrupt-<timestamp>" and the store starts with the entries that can
    // still be read from it; if it cannot be moved aside, open fails and nothing is ever
    // written over it.
    // On failure the store stays usable in memory but writes nothing to disk.
    bool open(const QString &filePath, QString *error = nullptr);
    // Writes pending changes, then forgets every value.
    void close();
    bool isOpen() const { return !m_filePath.isEmpty(); }
    QString filePath() const { return m_filePath; }
    // Where the last corrupt file was moved to; empty when none was found.
    QString corruptBackupPath() const { return m_corruptBackupPath; }
    // The file opened was damaged (and kept aside).
    bool wasDamaged() const { return !m_corruptBackupPath.isEmpty(); }
    // How many entries were read back from the damaged file.
    int recoveredCount() const { return m_recoveredCount; }

    bool contains(Space space, const QString &key) const;
    // QJsonValue::Undefined while the key is absent.
    QJsonValue value(Space space, const QString &key) const;
    // Writing an undefined value removes the key.
    void setValue(Space space, const QString &key, const QJsonValue &value);
    void remove(Space space, const QString &key);
    QStringList keys(Space space) const;
    qsizetype count(Space space) const { return map(space).size(); }

    // Typed reads: the default while the key is absent or holds another kind of value.
    QString text(const QString &key, const QString &defaultValue = {}) const;
    bool boolean(const QString &key, bool defaultValue) const;
    qint64 integer(const QString &key, qint64 defaultValue) const;

    // Writes pending changes now and waits for the disk (closing and tests only: a frozen
    // disk blocks the caller). True when nothing was pending or the write succeeded.
    bool flush(QString *error = nullptr);
    // Starts writing the current values without the coalescing pause and returns at once.
    // done runs on this object's thread once the write that carries them has finished: with
    // true, or with false and the reason. A store that is not open answers false at once.
    using SaveDone = std::function<void(bool ok, const QString &error)>;
    void saveNow(SaveDone done);
    // A change not yet on disk, or a write still running.
    bool hasPendingWrite() const { return m_dirty || m_inFlight != nullptr; }
    bool isWriting() const { return m_inFlight != nullptr; }
    // Number of completed file writes since construction.
    int writeCount() const { return m_writeCount; }
    void setWriteDelay(int msecs);
    int writeDelay() const;

    // True from a failed file write until a write succeeds.
    bool isWriteFailing() const { return m_writeFailing; }
    // The pause before the next retry; doubles after each failure up to the last.
    int retryDelay() const { return m_retryTimer.interval(); }
    void setRetryDelays(int firstMsecs, int lastMsecs);

    // What replaces the file; runs on the writer thread. Tests put a slow or failing disk in.
    using WriteFunction = std::function<bool(const QString &path, const QByteArray &data,
                                             QString *error)>;
    void setWriteFunction(WriteFunction write);
    static bool writeFile(const QString &path, const QByteArray &data, QString *error);

signals:
    void writeFailed(const QString &error);
    void writeFailingChanged();
    // Any value may have changed (a write, an open, a close).
    void valuesChanged();

private:
    using Map = QHash<QString, QJsonValue>;
    // One write handed to the writer thread; the thread fills error before it reports.
    struct Write
    {
        quint64 generation = 0;
        QString error;
        bool handled = false;
    };
    struct Waiter
    {
        quint64 generation = 0; // the write that carries the values the caller asked for
        SaveDone done;
    };

    Map &map(Space space);
    const Map &map(Space space) const;
    void markDirty();
    QByteArray serialize() const;
    bool load(const QByteArray &data, QString *error);
    int salvage(const QByteArray &data);
    void startWriter();
    void stopWriter();
    // Hands the current values to the writer unless a write is running.
    void startWrite();
    // Applies a write's result and answers its waiters; gives the error message, if any.
    QString finishWrite(std::shared_ptr<Write> write); // by value: it may clear m_inFlight
    void waitForWriter();

    Map m_settings;
    Map m_stationColors;
    Map m_translations;
    Map m_features;
    Map m_pickup;
    QString m_filePath;
    QString m_corruptBackupPath;
    void setWriteFailing(bool failing);

    QThread m_writerThread;
    QObject *m_writer = nullptr; // lives on m_writerThread
    WriteFunction m_writeFunction;
    std::shared_ptr<Write> m_inFlight;
    quint64 m_generation = 0;
    QList<Waiter> m_waiters;
    int m_recoveredCount = 0;

    QTimer m_writeTimer;
    QTimer m_retryTimer;
    int m_firstRetryMsecs = FirstRetryMsecs;
    int m_lastRetryMsecs = LastRetryMsecs;
    bool m_writeFailing = false;
    bool m_dirty = false;
    int m_writeCount = 0;
};
