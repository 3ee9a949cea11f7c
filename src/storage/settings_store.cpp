/*
 * Keeps five key spaces of JSON values in memory and mirrors them to one file. A change marks the
 * store dirty and starts a timer; startWrite then serialises the values on the store's thread and
 * hands the bytes to a writer thread, and finishWrite takes the result back, plans retries and
 * answers those who wait. One write is in flight at a time, and its generation number tells which
 * saveNow calls it satisfies. saveNow answers through a callback, while flush blocks. open has to
 * succeed before anything is written, and it moves a corrupt file aside before salvaging what it
 * can.
 */
#include "storage/settings_store.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace {

// These names are the keys of the file's top level. Renaming one makes load pass over the values
// stored under the old name, and the next write leaves them out.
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

// load, salvage and serialize walk this list, so a new key space needs an entry here as well as
// its cases in spaceName and map; without the entry its values would not reach the file.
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

// When the name with the time is taken, tries it with "-2", "-3" and so on, so an earlier backup
// is not overwritten.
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

// Both timers lead to startWrite: one gathers changes before a write, the other spaces the
// attempts after a failure.
SettingsStore::SettingsStore(QObject *parent)
    : QObject(parent), m_writeFunction(&SettingsStore::writeFile)
{
    m_writerThread.setObjectName(QStringLiteral("settings writer"));
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(DefaultWriteDelayMsecs);
    connect(&m_writeTimer, &QTimer::timeout, this, &SettingsStore::startWrite);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(m_firstRetryMsecs);
    connect(&m_retryTimer, &QTimer::timeout, this, &SettingsStore::startWrite);
}

SettingsStore::~SettingsStore()
{
    // The thread has to end before the members go, because a write running on it posts its result
    // to this object.
    if (isOpen())
        flush();
    stopWriter();
}

// Runs on the writer thread, so it works only on its arguments and touches no member of the store.
bool SettingsStore::writeFile(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // A short write makes commit() fail and leaves the old file in place.
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

void SettingsStore::setWriteFunction(WriteFunction write)
{
    // An empty function brings back the default. startWrite copies the function into each write,
    // so a change counts from the next write on.
    m_writeFunction = write ? std::move(write) : WriteFunction(&SettingsStore::writeFile);
}

void SettingsStore::startWriter()
{
    if (m_writer)
        return;
    // An empty object that lives on the writer thread: calls queued to it run there, one after the
    // other. It has no parent, since an object with a parent cannot be moved to another thread.
    m_writer = new QObject;
    m_writer->moveToThread(&m_writerThread);
    // The object belongs to the writer thread, so it is deleted there as the thread finishes, and
    // stopWriter only drops the pointer.
    connect(&m_writerThread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_writerThread.start();
}

void SettingsStore::stopWriter()
{
    if (!m_writer)
        return;
    m_writerThread.quit();
    // After this no write is running, so the result in m_inFlight can be read without a lock.
    m_writerThread.wait();
    m_writer = nullptr;
    // A report still queued for a write that was waited for is dropped with the thread.
    if (m_inFlight)
        finishWrite(m_inFlight);
}

void SettingsStore::waitForWriter()
{
    // The writer runs its writes in order: once this empty call has run, so has every write
    // handed to it before, and each has filled in its result.
    if (m_writer)
        QMetaObject::invokeMethod(m_writer, [] {}, Qt::BlockingQueuedConnection);
}

bool SettingsStore::open(const QString &filePath, QString *error)
{
    // Writes out the earlier file if one is open and empties the values, including any that were
    // set while the store was closed.
    close();
    // Emits on every way out, failures included, since close() has emptied the values by then.
    const auto announce = qScopeGuard([this] { emit valuesChanged(); });
    m_corruptBackupPath.clear();
    m_recoveredCount = 0;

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
    // A missing file is no error: the store starts empty and the first write creates the file.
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
            // If the file cannot be moved, open fails and the store stays closed, so no later
            // write can replace the only copy.
            if (!QFile::rename(filePath, backup))
                return fail(QStringLiteral("The settings file %1 is corrupt (%2) and cannot be "
                                           "moved aside to %3")
                                    .arg(filePath, parseError, backup));
            m_corruptBackupPath = backup;
            // Works on the bytes read before the rename and fills maps that close() left empty and
            // the failed load did not touch.
            m_recoveredCount = salvage(data);
            DebugLog::instance()->error(lcStorage,
                    QStringLiteral("The settings file %1 is corrupt (%2); kept as %3, %4 "
                                   "entries read back from it")
                            .arg(filePath, parseError, backup)
                            .arg(m_recoveredCount));
        }
    }
    // Absolute, so a later change of the working directory does not send the writes elsewhere.
    m_filePath = info.absoluteFilePath();
    startWriter();
    // What was read back is not on disk under the file's name any more.
    if (m_recoveredCount > 0)
        markDirty();
    return true;
}

void SettingsStore::close()
{
    // Comes first, because the path and the values it writes are cleared below.
    if (isOpen())
        flush();
    stopWriter();
    // Whoever still waits hears that nothing more will be written, while the values are
    // still there to answer with.
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    for (const Waiter &waiter : waiters)
        waiter.done(false, QStringLiteral("The settings store was closed"));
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

// Reads the whole file into local maps and moves them in only when every key space passed. A good
// "settings" next to a "features" that is a list gives false and leaves the store's values as they
// were.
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
        // A key space missing from the file is allowed and ends up empty.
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

// Adds what can be read from a file that load refused and returns the number of entries taken. The
// first way handles valid JSON of the wrong shape, the second goes through the text line by line.
int SettingsStore::salvage(const QByteArray &data)
{
    int recovered = 0;
    const auto take = [this, &recovered](Space space, const QJsonObject &entries) {
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            map(space).insert(it.key(), it.value());
            ++recovered;
        }
    };
    // Unknown names give no space, and entries found under them are skipped.
    const auto spaceNamed = [](QStringView name) -> std::optional<Space> {
        for (Space space : AllSpaces) {
            if (name == spaceName(space))
                return space;
        }
        return std::nullopt;
    };

    // Well-formed but of the wrong shape: every key space that is still an object.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isObject()) {
        const QJsonObject root = document.object();
        // toObject() gives an empty object for a value of another type, so a damaged key space
        // adds nothing.
        for (Space space : AllSpaces)
            take(space, root.value(spaceName(space)).toObject());
        return recovered;
    }

    // Cut short or with damaged bytes: the file is written one entry to a line (a list or
    // object value on the more deeply indented lines after it), so each entry that is still
    // whole reads back on its own, whatever happened to the others.
    static const QRegularExpression spaceHeader(QStringLiteral(R"re(^ {4}"(\w+)": \{$)re"));
    std::optional<Space> space;
    QByteArray entry;
    bool spoiled = false;
    // Wraps the collected lines in braces and parses them alone: the line "a": 1, becomes {"a":
    // 1}. Text that does not parse to exactly one key is dropped, as is a spoiled entry or one
    // outside a known key space.
    const auto finishEntry = [&] {
        if (space && !entry.isEmpty() && !spoiled) {
            QByteArray text = entry.trimmed();
            if (text.endsWith(','))
                text.chop(1);
            QJsonParseError error;
            const QJsonDocument one = QJsonDocument::fromJson('{' + text + '}', &error);
            if (error.error == QJsonParseError::NoError && one.object().size() == 1)
                take(*space, one.object());
        }
        entry.clear();
        spoiled = false;
    };
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // A last line without its newline was cut short: "12" may have been "125".
        const bool cut = i == lines.size() - 1 && !line.isEmpty();
        if (cut || !QByteArrayView(line).isValidUtf8() || line.contains('\0')) {
            // A damaged line spoils the entry it belongs to, not the one before or after it.
            if (!line.startsWith("         ")) {
                finishEntry();
                entry = line;
            }
            spoiled = true;
            continue;
        }
        // Exactly four spaces: a key space opens or closes, or another top-level key such as
        // "version" stands here. Only a known opening line sets space; the rest clear it.
        if (line.startsWith("    ") && !line.startsWith("     ")) {
            finishEntry();
            const QRegularExpressionMatch match =
                    spaceHeader.match(QString::fromUtf8(line));
            space = match.hasMatch() ? spaceNamed(match.capturedView(1)) : std::nullopt;
        } else if (line.startsWith("        \"")) {
            // Eight spaces and a quote begin an entry, so the one before it is complete.
            finishEntry();
            entry = line;
        } else if (line.startsWith("         ") || line.startsWith("        ]")
                   || line.startsWith("        }")) {
            // Further lines of a list or object value, with the closing bracket, belong to the
            // entry begun above them.
            if (!entry.isEmpty())
                entry += '\n' + line;
        } else {
            finishEntry();
            space.reset();
        }
    }
    // The last entry of a file that was cut short has no later line to finish it.
    finishEntry();
    return recovered;
}

// salvage depends on this layout: the indented form puts key spaces at four spaces and entries at
// eight, one to a line. Compact output would leave it nothing to take apart.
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
    // The cast is sound because the other overload only picks a member and changes nothing.
    return const_cast<SettingsStore *>(this)->map(space);
}

bool SettingsStore::contains(Space space, const QString &key) const
{
    return map(space).contains(key);
}

// A missing key gives Undefined, which callers can tell from a stored null.
QJsonValue SettingsStore::value(Space space, const QString &key) const
{
    const Map &m = map(space);
    const auto it = m.constFind(key);
    return it == m.constEnd() ? QJsonValue(QJsonValue::Undefined) : it.value();
}

void SettingsStore::setValue(Space space, const QString &key, const QJsonValue &value)
{
    // A JSON object cannot hold an undefined value, so setting one removes the key.
    if (value.isUndefined()) {
        remove(space, key);
        return;
    }
    Map &m = map(space);
    const auto it = m.find(key);
    if (it != m.end()) {
        // Setting the value already stored causes neither a write nor a signal.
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
    // In no fixed order, as the keys come from a hash.
    return map(space).keys();
}

QString SettingsStore::text(const QString &key, const QString &defaultValue) const
{
    const QJsonValue v = value(Space::Settings, key);
    // Values are not converted: a stored number 5 gives the default, not "5".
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
    // The range is tested first because converting a double too large for qint64 is undefined;
    // written as a negation, the test turns away NaN too. 42.0 gives 42, while 2.5 converts to 2,
    // differs from it and gives the default.
    if (!(d >= -Limit && d <= Limit) || d != static_cast<double>(static_cast<qint64>(d)))
        return defaultValue;
    return static_cast<qint64>(d);
}

void SettingsStore::markDirty()
{
    m_dirty = true;
    // A running timer is not restarted, so a steady stream of changes cannot put the write off: it
    // starts one delay after the first of them.
    if (isOpen() && !m_writeTimer.isActive())
        m_writeTimer.start();
    emit valuesChanged();
}

void SettingsStore::startWrite()
{
    // Other callers than the timer come here as well, and the write they start carries the pending
    // changes too.
    m_writeTimer.stop();
    if (m_inFlight || !m_dirty)
        return; // finishWrite starts the next one
    if (!isOpen() || !m_writer) {
        const QString message =
                QStringLiteral("The settings store is not open; changes stay in memory");
        DebugLog::instance()->error(lcStorage, message);
        emit writeFailed(message);
        const QList<Waiter> waiters = std::exchange(m_waiters, {});
        for (const Waiter &waiter : waiters)
            waiter.done(false, message);
        return;
    }
    auto write = std::make_shared<Write>();
    write->generation = ++m_generation;
    m_inFlight = write;
    // Cleared as the values are serialised, so a change made while the write runs sets it again
    // and leads to another write.
    m_dirty = false;
    // Serialised here, where the values live; only the bytes cross to the writer.
    QMetaObject::invokeMethod(
            m_writer,
            [this, write, path = m_filePath, data = serialize(), function = m_writeFunction] {
                QString error;
                // finishWrite takes an empty error for success, so a write function that fails
                // without a reason is given one.
                if (!function(path, data, &error) && error.isEmpty())
                    error = QStringLiteral("unknown error");
                write->error = error;
                // The store waits for this thread before it goes, so it is still there.
                QMetaObject::invokeMethod(this, [this, write] { finishWrite(write); },
                                          Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
}

// Ends a write on the store's thread and returns its error, or an empty string on success. It is
// reached by the queued report or directly after a wait for the writer; whichever comes first does
// the work, and handled turns the second into nothing.
QString SettingsStore::finishWrite(std::shared_ptr<Write> write)
{
    if (write->handled)
        return {};
    write->handled = true;
    if (m_inFlight == write)
        m_inFlight.reset();
    QString message;
    if (!write->error.isEmpty()) {
        message = QStringLiteral("Cannot write the settings file %1: %2").arg(m_filePath, write->error);
        // The values it carried are not on disk: the next write carries them again.
        m_dirty = true;
        DebugLog::instance()->error(lcStorage, message);
        if (isOpen()) {
            // A full disk or a read-only folder may recover: try again, less often each time.
            if (m_writeFailing)
                m_retryTimer.setInterval(qMin(m_retryTimer.interval() * 2, m_lastRetryMsecs));
            m_retryTimer.start();
        }
        setWriteFailing(true);
        emit writeFailed(message);
    } else {
        ++m_writeCount;
        m_retryTimer.stop();
        m_retryTimer.setInterval(m_firstRetryMsecs);
        setWriteFailing(false);
    }
    QList<Waiter> answered;
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        // A write carries all changes up to its start, so it also answers those who waited for an
        // earlier generation.
        if (it->generation <= write->generation) {
            answered.append(std::move(*it));
            it = m_waiters.erase(it);
        } else {
            ++it;
        }
    }
    // Called only after the loop over m_waiters, since a callback may call saveNow and append to
    // that list.
    for (const Waiter &waiter : std::as_const(answered))
        waiter.done(message.isEmpty(), message);
    // After a failure the retry timer is running and decides when to go on. m_inFlight is tested
    // because a callback above may have started a write already.
    if (m_dirty && !m_inFlight && isOpen() && !m_retryTimer.isActive()) {
        // Changes made while this write ran: at once when someone waits for them.
        if (!m_waiters.isEmpty())
            startWrite();
        else if (!m_writeTimer.isActive())
            m_writeTimer.start();
    }
    return message;
}

// Calls done at once when the store is closed or nothing is unsaved, otherwise when the write that
// carries the current values has ended, whether it worked or not.
void SettingsStore::saveNow(SaveDone done)
{
    if (!isOpen()) {
        done(false, QStringLiteral("The settings store is not open"));
        return;
    }
    if (!m_dirty && !m_inFlight) {
        done(true, QString());
        return;
    }
    // The running write carries the values unless they changed after it started.
    m_waiters.append(Waiter{ m_dirty ? m_generation + 1 : m_generation, std::move(done) });
    if (m_dirty && !m_inFlight) {
        // An explicit save does not sit out the retry delay. If a write is running, finishWrite
        // starts the next one, as it finds a waiter.
        m_retryTimer.stop();
        startWrite();
    }
}

// Blocks the calling thread until the values are written or the attempt has failed. Up to two
// writes are waited for: the one already running and one for what it did not carry.
bool SettingsStore::flush(QString *error)
{
    m_writeTimer.stop();
    const auto report = [error](const QString &message) {
        if (error)
            *error = message;
        return message.isEmpty();
    };
    if (!isOpen()) {
        if (!m_dirty)
            return true;
        const QString message =
                QStringLiteral("The settings store is not open; changes stay in memory");
        DebugLog::instance()->error(lcStorage, message);
        setWriteFailing(true);
        emit writeFailed(message);
        return report(message);
    }
    if (!m_dirty && !m_inFlight)
        return true;
    QString message;
    if (m_inFlight) {
        waitForWriter();
        // Takes the result here, since the queued report cannot arrive while this thread is
        // blocked; it finds the write handled later.
        if (m_inFlight)
            message = finishWrite(m_inFlight);
    }
    // What changed after the running write started, or what it failed to write.
    if (m_dirty || m_inFlight) {
        // finishWrite may itself have started the next write for a waiter; then only the wait is
        // left to do.
        if (!m_inFlight) {
            m_retryTimer.stop();
            startWrite();
        }
        waitForWriter();
        if (m_inFlight)
            message = finishWrite(m_inFlight);
    }
    // What counts is the end state: when the first write fails and the second succeeds, nothing is
    // dirty and the first error is not reported.
    return report(m_dirty ? message : QString());
}

void SettingsStore::setWriteFailing(bool failing)
{
    // Repeated failures emit nothing new; the signal marks only the change between working and
    // failing.
    if (m_writeFailing == failing)
        return;
    m_writeFailing = failing;
    emit writeFailingChanged();
}

void SettingsStore::setRetryDelays(int firstMsecs, int lastMsecs)
{
    // The first delay is at least 1 ms and the last no shorter than the first, so (0, 0) becomes
    // (1, 1).
    m_firstRetryMsecs = qMax(1, firstMsecs);
    m_lastRetryMsecs = qMax(m_firstRetryMsecs, lastMsecs);
    // During a failure the interval already reached stays; the new first delay applies after the
    // next success.
    if (!m_writeFailing)
        m_retryTimer.setInterval(m_firstRetryMsecs);
}

void SettingsStore::setWriteDelay(int msecs)
{
    // Negative values become 0, which writes on the next turn of the event loop.
    m_writeTimer.setInterval(qMax(0, msecs));
}

int SettingsStore::writeDelay() const
{
    return m_writeTimer.interval();
}
