#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

// The in-app debug console's memory: info lines, error lines and network entries.
// Bounded, so weeks of traffic never grow it without end. Every line also goes to the
// plain diagnostic output, under its area's logging category (debug/log_categories.h).
// A line is one line: control characters and line separators in its text (a POS can send
// them in any value) are written as escapes, so no value can forge a line of its own.
class DebugLog : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Info, Error };

    struct Line
    {
        QDateTime time;
        Kind kind = Kind::Info;
        QString text;
    };

    struct NetworkEntry
    {
        QDateTime time;
        QString url;
        QString method;
        QString requestHeaders;
        QString requestBody;
        int statusCode = 0;
        QString responseHeaders;
        QString responseBody;
    };

    // An area's category, as Q_DECLARE_LOGGING_CATEGORY declares it.
    using Category = const QLoggingCategory &(*)();

    static DebugLog *instance();

    void info(Category category, const QString &text);
    void error(Category category, const QString &text);
    void network(Category category, const NetworkEntry &entry);

    // text with every control character and line separator as an escape: "\n", "\r", "\t",
    // else "\u" and four hexadecimal digits.
    static QString oneLine(const QString &text);

    QList<Line> lines() const { return m_lines; }
    QList<NetworkEntry> networkEntries() const { return m_network; }
    void clear();

    static constexpr qsizetype MaxLines = 2000;
    static constexpr qsizetype MaxNetworkEntries = 500;

signals:
    void lineAdded(const DebugLog::Line &line);
    void networkEntryAdded(const DebugLog::NetworkEntry &entry);

private:
    explicit DebugLog(QObject *parent = nullptr);
    void append(Kind kind, const QString &text);
    void keep(const Line &line);
    void keep(const NetworkEntry &entry);

    QList<Line> m_lines;
    QList<NetworkEntry> m_network;
};
