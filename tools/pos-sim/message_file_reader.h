#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Reads messages to send from JSON files: each file holds one message object or an array of
// them, and every message must have a string "type". Nothing else is checked, so that files
// can hold deliberately broken orders to see the display's error reply.
class MessageFileReader
{
public:
    struct Result
    {
        QList<QJsonObject> messages;
        QString error; // empty when every file was read
    };

    static Result read(const QStringList &paths);
    static Result parse(const QByteArray &text, const QString &sourceName);
};
