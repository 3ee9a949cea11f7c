/*
 * Declares a flat, read-only list model for QML: the source property picks what is listed, the
 * roles name the parts of a row, and count lets bindings follow its length. Rows are prepared when
 * they are stored, so data() only hands out finished fields.
 */
#pragma once

#include "debug/debug_log.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// One list of the debug console: the info lines, the error lines or the network entries of
// DebugLog, newest last, following the log as it grows.
class DebugLogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Source source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Source { Info, Error, Network };
    Q_ENUM(Source)

    enum Role {
        // Starts above Qt::UserRole so that the values stay clear of Qt's own roles.
        TimeRole = Qt::UserRole + 1,
        TextRole,
        UrlRole,
        MethodRole,
        StatusRole,
        RequestRole,
        ResponseRole,
    };

    explicit DebugLogModel(QObject *parent = nullptr);

    Source source() const { return m_source; }
    void setSource(Source source);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void clear();

signals:
    void sourceChanged();
    void countChanged();

private:
    // A row made from a log line fills time and text only; the other strings stay empty and status
    // stays 0.
    struct Row
    {
        QString time;
        QString text;
        QString url;
        QString method;
        int status = 0;
        QString request;
        QString response;
    };
    static Row fromLine(const DebugLog::Line &line);
    static Row fromEntry(const DebugLog::NetworkEntry &entry);
    void reload();
    void append(const Row &row);

    Source m_source = Source::Info;
    QList<Row> m_rows;
};
