/*
 * Judges one reply by its status and body, where a missing reply keeps status 0 and so counts as
 * failed, and words a failure from the transport error or from the HTTP answer.
 */
#include "send_result.h"

#include <QJsonDocument>
#include <QJsonParseError>

QString SendResult::failureText() const
{
    if (succeeded())
        return {};
    if (httpStatus == 0)
        return QStringLiteral("no reply: %1").arg(transportError);
    const QString shownBody = body.isEmpty() ? QStringLiteral("(empty body)")
                                             : QString::fromUtf8(body).simplified();
    return QStringLiteral("HTTP %1: %2").arg(httpStatus).arg(shownBody);
}

bool SendResult::isSuccessReply(int httpStatus, const QByteArray &body)
{
    if (httpStatus != 200)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject reply = document.object();
    // An extra key, the string "true" or the number 1 fails here.
    return reply.size() == 1 && reply.value(QStringLiteral("success")) == QJsonValue(true);
}
