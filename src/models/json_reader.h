#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <optional>

// Decodes JSON text like QJsonDocument::fromJson and also reports which numbers the text
// wrote with a fraction or an exponent although their value is whole ("1.0", "2e1").
//
// QJsonValue cannot tell those apart from integers: Qt stores 1.0 as the integer 1. A POS
// message must carry integers where it needs them, so the message reader takes these
// paths and refuses such a number where an integer is required.
//
// A path names a value the way message errors do: object keys joined by '.', array
// indexes in brackets, e.g. "payload[0].list[2].count"; the top-level value has the
// empty path.
class JsonReader
{
public:
    struct Result
    {
        QJsonValue value;              // an object or an array
        QSet<QString> decimalNumbers;  // paths of whole numbers written as decimals
    };

    // std::nullopt with *error when the text is not a JSON object or array (malformed UTF-8
    // included).
    static std::optional<Result> read(const QByteArray &text, QString *error = nullptr);

    // The paths of whole numbers written as decimals in text, which must be valid JSON.
    static QSet<QString> decimalNumbers(const QByteArray &text);

    // QJsonDocument::fromJson with its error as one text ("<reason> at offset <n>").
    static std::optional<QJsonDocument> parse(const QByteArray &text, QString *error = nullptr);
};
