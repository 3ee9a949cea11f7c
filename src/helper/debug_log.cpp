/*
 * Keeps the latest log lines and network entries in memory, passes each to Qt's logging as well,
 * and announces it by signal. Both lists drop their oldest entry when full, so they stay bounded.
 */
#include "debug_log.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKds, "kds")

DebugLog *DebugLog::instance()
{
    static DebugLog log;
    return &log;
}

DebugLog::DebugLog(QObject *parent) : QObject(parent) { }

void DebugLog::info(const QString &text)
{
    qCInfo(lcKds).noquote() << text;
    append(Kind::Info, text);
}

void DebugLog::error(const QString &text)
{
    qCWarning(lcKds).noquote() << text;
    append(Kind::Error, text);
}

void DebugLog::network(const NetworkEntry &entry)
{
    qCInfo(lcKds).noquote() << entry.method << entry.url << entry.statusCode;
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
    Line line{QDateTime::currentDateTime(), kind, text};
    if (m_lines.size() >= MaxLines)
        m_lines.removeFirst();
    m_lines.append(line);
    // Emitted after storing, so a slot that reads the lines again already finds this one.
    emit lineAdded(line);
}
