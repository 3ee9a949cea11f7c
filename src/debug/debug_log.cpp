#include "debug/debug_log.h"

#include <QCoreApplication>
#include <QThread>

DebugLog *DebugLog::instance()
{
    static DebugLog log;
    return &log;
}

DebugLog::DebugLog(QObject *parent) : QObject(parent) { }

void DebugLog::info(Category category, const QString &text)
{
    qCInfo(category).noquote() << text;
    append(Kind::Info, text);
}

void DebugLog::error(Category category, const QString &text)
{
    qCWarning(category).noquote() << text;
    append(Kind::Error, text);
}

void DebugLog::network(Category category, const NetworkEntry &entry)
{
    qCInfo(category).noquote() << entry.method << entry.url << entry.statusCode;
    // The intake thread logs too: the lists are only touched on the log's own thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, entry] { keep(entry); }, Qt::QueuedConnection);
        return;
    }
    keep(entry);
}

void DebugLog::keep(const NetworkEntry &entry)
{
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
