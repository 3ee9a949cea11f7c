/*
 * Writes each entry to Qt's logging on the calling thread, then stores it in a list that drops its
 * oldest entry when full. Entries from other threads are queued to the log's own thread, so they
 * reach the lists and signals only once its event loop runs. clear() and the list getters make no
 * such hop and belong on that thread.
 */
#include "debug/debug_log.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

DebugLog *DebugLog::instance()
{
    // Built on the first call, and the calling thread becomes the log's own, so that thread needs
    // a running event loop.
    static DebugLog log;
    return &log;
}

DebugLog::DebugLog(QObject *parent) : QObject(parent) { }

QString DebugLog::oneLine(const QString &text)
{
    const auto escaped = [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                || c.category() == QChar::Separator_Paragraph;
    };
    if (std::none_of(text.cbegin(), text.cend(), escaped))
        return text;
    QString line;
    line.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!escaped(c))
            line.append(c);
        else if (c == QLatin1Char('\n'))
            line.append(QLatin1String("\\n"));
        else if (c == QLatin1Char('\r'))
            line.append(QLatin1String("\\r"));
        else if (c == QLatin1Char('\t'))
            line.append(QLatin1String("\\t"));
        else
            line.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
    return line;
}

void DebugLog::info(Category category, const QString &text)
{
    const QString line = oneLine(text);
    qCInfo(category).noquote() << line;
    append(Kind::Info, line);
}

void DebugLog::error(Category category, const QString &text)
{
    const QString line = oneLine(text);
    qCWarning(category).noquote() << line;
    append(Kind::Error, line);
}

void DebugLog::network(Category category, const NetworkEntry &entry)
{
    qCInfo(category).noquote() << entry.method << entry.url << entry.statusCode;
    // The intake thread logs too: the lists are only touched on the log's own thread.
    if (QThread::currentThread() != thread()) {
        // Captured by value, since the caller's entry may be gone when this runs.
        QMetaObject::invokeMethod(this, [this, entry] { keep(entry); }, Qt::QueuedConnection);
        return;
    }
    keep(entry);
}

void DebugLog::keep(const NetworkEntry &entry)
{
    // Makes room before appending, so the list never exceeds its bound, even while the signal's
    // receivers run.
    if (m_network.size() >= MaxNetworkEntries)
        m_network.removeFirst();
    m_network.append(entry);
    emit networkEntryAdded(entry);
}

void DebugLog::clear()
{
    m_lines.clear();
    m_network.clear();
}

void DebugLog::append(Kind kind, const QString &text)
{
    // Stamped before any queueing, so the time is that of the call, not of the storing.
    const Line line{QDateTime::currentDateTime(), kind, text};
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, line] { keep(line); }, Qt::QueuedConnection);
        return;
    }
    keep(line);
}

void DebugLog::keep(const Line &line)
{
    if (m_lines.size() >= MaxLines)
        m_lines.removeFirst();
    m_lines.append(line);
    emit lineAdded(line);
}
