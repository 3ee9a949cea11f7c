/*
 * Keeps display-ready rows for one part of DebugLog and serves them to views by role. reload()
 * fills the rows from the log's stored entries when the model is made or its source changes; after
 * that the DebugLog signals feed append(), one row at a time. Both routes build rows with
 * fromLine() or fromEntry(), so an entry looks the same whichever way it came.
 */
#include "debug/debug_log_model.h"

namespace {

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
}

qsizetype limitOf(DebugLogModel::Source source)
{
    return source == DebugLogModel::Source::Network ? DebugLog::MaxNetworkEntries
                                                    : DebugLog::MaxLines;
}

} // namespace

DebugLogModel::DebugLogModel(QObject *parent) : QAbstractListModel(parent)
{
    DebugLog *log = DebugLog::instance();
    // Both connections stay in place whatever the source is; m_source is checked on each signal,
    // so setSource() has nothing to reconnect.
    connect(log, &DebugLog::lineAdded, this, [this](const DebugLog::Line &line) {
        const bool wanted = (m_source == Source::Info && line.kind == DebugLog::Kind::Info)
                || (m_source == Source::Error && line.kind == DebugLog::Kind::Error);
        if (wanted)
            append(fromLine(line));
    });
    connect(log, &DebugLog::networkEntryAdded, this, [this](const DebugLog::NetworkEntry &entry) {
        if (m_source == Source::Network)
            append(fromEntry(entry));
    });
    reload();
}

void DebugLogModel::setSource(Source source)
{
    if (source == m_source)
        return;
    // reload() reads m_source, so it must change first; sourceChanged goes out last, when the rows
    // already match the new source.
    m_source = source;
    reload();
    emit sourceChanged();
}

DebugLogModel::Row DebugLogModel::fromLine(const DebugLog::Line &line)
{
    Row row;
    row.time = timeText(line.time);
    row.text = line.text;
    return row;
}

DebugLogModel::Row DebugLogModel::fromEntry(const DebugLog::NetworkEntry &entry)
{
    Row row;
    row.time = timeText(entry.time);
    row.url = entry.url;
    row.method = entry.method;
    row.status = entry.statusCode;
    row.text = QStringLiteral("%1 %2 %3").arg(entry.method, entry.url).arg(entry.statusCode);
    row.request = entry.requestHeaders;
    // An empty line parts headers from body only when both exist: "A: 1" and "{}" are joined with
    // it, while a body alone gets no leading breaks.
    if (!entry.requestBody.isEmpty())
        row.request += (row.request.isEmpty() ? QString() : QStringLiteral("\n\n")) + entry.requestBody;
    row.response = entry.responseHeaders;
    if (!entry.responseBody.isEmpty())
        row.response +=
                (row.response.isEmpty() ? QString() : QStringLiteral("\n\n")) + entry.responseBody;
    return row;
}

void DebugLogModel::reload()
{
    beginResetModel();
    m_rows.clear();
    DebugLog *log = DebugLog::instance();
    if (m_source == Source::Network) {
        const auto entries = log->networkEntries();
        for (const auto &entry : entries)
            m_rows.append(fromEntry(entry));
    } else {
        const DebugLog::Kind kind =
                m_source == Source::Info ? DebugLog::Kind::Info : DebugLog::Kind::Error;
        const auto lines = log->lines();
        for (const auto &line : lines) {
            if (line.kind == kind)
                m_rows.append(fromLine(line));
        }
    }
    endResetModel();
    emit countChanged();
}

void DebugLogModel::append(const Row &row)
{
    // A full list drops its oldest row before it grows: with a limit of 3 and rows 0 to 2, row 0
    // goes and the new row lands at index 2.
    if (m_rows.size() >= limitOf(m_source)) {
        beginRemoveRows({}, 0, 0);
        m_rows.removeFirst();
        endRemoveRows();
    }
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
    emit countChanged();
}

void DebugLogModel::clear()
{
    // Only this model's rows are emptied; DebugLog keeps its entries, so the next reload() lists
    // them again.
    beginResetModel();
    m_rows.clear();
    endResetModel();
    emit countChanged();
}

int DebugLogModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DebugLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole: return row.text;
    case TimeRole: return row.time;
    case UrlRole: return row.url;
    case MethodRole: return row.method;
    case StatusRole: return row.status;
    case RequestRole: return row.request;
    case ResponseRole: return row.response;
    default: return {};
    }
}

QHash<int, QByteArray> DebugLogModel::roleNames() const
{
    return {{TimeRole, "time"},         {TextRole, "text"},       {UrlRole, "url"},
            {MethodRole, "method"},     {StatusRole, "status"},   {RequestRole, "request"},
            {ResponseRole, "response"}};
}
