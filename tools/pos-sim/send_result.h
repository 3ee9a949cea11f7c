#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What became of one message sent to the display.
struct SendResult
{
    int sequence = 0; // 1 for the first message of a run
    QJsonObject message;
    int httpStatus = 0; // 0: no HTTP reply at all
    QByteArray body;
    QString transportError; // why there was no reply (refused, timed out, ...)
    double latencyMs = 0;

    bool succeeded() const { return isSuccessReply(httpStatus, body); }
    // The reason for a failure in one line, empty on success.
    QString failureText() const;

    // The display acknowledges a message with status 200 and the body {"success" : true};
    // spacing aside, any other answer means the message was not taken.
    static bool isSuccessReply(int httpStatus, const QByteArray &body);
};
