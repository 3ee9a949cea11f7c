/*
 * Loads messages from files in the order of the paths and joins them into one list. read() opens
 * each file and hands its bytes to parse(), which accepts a single object or an array and checks
 * each entry. The first failure stops the work and is reported in the error field with the name of
 * the source.
 */
#include "message_file_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

MessageFileReader::Result MessageFileReader::read(const QStringList &paths)
{
    Result all;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            all.error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return all;
        }
        Result one = parse(file.readAll(), path);
        if (!one.error.isEmpty()) {
            // Messages of earlier files stay in the result here, so a caller has to look at error
            // before using the list.
            all.error = one.error;
            return all;
        }
        all.messages.append(one.messages);
    }
    return all;
}

MessageFileReader::Result MessageFileReader::parse(const QByteArray &text,
                                                   const QString &sourceName)
{
    Result result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("%1: not JSON at offset %2: %3")
                               .arg(sourceName, QString::number(parseError.offset),
                                    parseError.errorString());
        return result;
    }
    QJsonArray items;
    // A lone object is wrapped in an array so that one loop serves both forms.
    if (document.isObject())
        items.append(document.object());
    else
        items = document.array();
    if (items.isEmpty()) {
        result.error = QStringLiteral("%1: holds no message").arg(sourceName);
        return result;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject message = items.at(i).toObject();
        if (!items.at(i).isObject() || !message.value(QStringLiteral("type")).isString()) {
            result.error = QStringLiteral("%1: message %2 is not an object with a string \"type\"")
                                   .arg(sourceName, QString::number(i + 1));
            // One bad entry rejects the whole source, so no partial list leaves parse(). The
            // number in the error counts from 1.
            result.messages.clear();
            return result;
        }
        result.messages.append(message);
    }
    return result;
}
