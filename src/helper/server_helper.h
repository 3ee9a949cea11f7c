#pragma once

#include "net/server_reply.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// Writes every answer of the intake server: the cross-origin headers and the success, error,
// options and kit-name bodies. A reply is written at most once; a second attempt writes
// nothing and fails with "Header already sent".
class ServerHelper : public QObject
{
    Q_OBJECT
public:
    static ServerHelper *instance();

    static QString headerAlreadySent() { return QStringLiteral("Header already sent"); }

    // Adds the three access-control headers and sets Content-Type.
    void setHeaders(ServerReply &reply, bool withCharset) const;

    // Each returns false, writing nothing, when the reply was already written; *failure then
    // holds "Header already sent", which is also logged as an error.
    bool sendSuccessTableName(ServerReply &reply, QString *failure = nullptr) const;
    bool sendError(ServerReply &reply, const QString &text, QString *failure = nullptr) const;
    bool sendOptions(ServerReply &reply, QString *failure = nullptr) const;
    // A query on the address sets the daily clearing time: the query split at every "=", the
    // second piece stored as "cacheRestart". A query with no "=" stores nothing. A stored time
    // is answered once it is on disk (the reply is taken over and sent later), or with the
    // error reply and nothing kept when it cannot be written.
    bool sendKitName(ServerReply &reply, const QUrl &url, QString *failure = nullptr) const;
    // The kit-name reply from given values, touching no setting (for the intake thread).
    bool sendKitNameText(ServerReply &reply, const QString &kitName, const QString &fullVersion,
                         QString *failure = nullptr) const;
    // Logs "Error on receiveData: text" and sends the error reply.
    bool fail(ServerReply &reply, const QString &text) const;

    // The debug log belongs to the UI thread: these hand a line to it from any thread.
    static void logInfo(const QString &text);
    static void logError(const QString &text);

    static QByteArray successBody();
    static QByteArray errorBody(const QString &text);
    static QByteArray optionsBody();
    static QByteArray kitNameBody(const QString &kitName, const QString &fullVersion);

    // The contents of a JSON string literal for text: quote, backslash and control
    // characters escaped.
    static QString escapeJson(const QString &text);

    // The clearing time a GET query asks for, or std::nullopt when it holds no "=".
    static std::optional<QString> cacheRestartFromQuery(const QString &query);

private:
    explicit ServerHelper(QObject *parent = nullptr);

    bool send(ServerReply &reply, int status, const QByteArray &body, QString *failure) const;
};
