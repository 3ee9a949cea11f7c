#pragma once

#include "json_numbers.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <optional>

// Decodes a POS message strictly into QJsonValue and keeps what QJsonValue forgets about its
// numbers: simdjson checks the text (RFC 8259) and notes the numbers, then Qt's own reader
// builds the values, so they are always the ones QJsonDocument gives; a text that Qt's
// reader refuses is refused with its reason.
//
// Refused: anything that is not one JSON object or array, malformed UTF-8, raw control
// characters inside strings, unknown escapes, lone surrogate escapes, leading zeros,
// trailing text. One leading UTF-8 byte order mark is dropped first, so a body with a mark
// is judged exactly like the same body without it.
//
// A path names a value the way message errors do: object keys joined by '.', array
// indexes in brackets, e.g. "payload[0].list[2].count"; the top-level value has the
// empty path. A repeated key keeps its last value, as QJsonDocument does.
class JsonReader
{
public:
    struct Result
    {
        QJsonValue value;              // an object or an array
        QSet<QString> decimalNumbers;  // paths of whole numbers written as decimals
        // Digits as sent of the numbers that QJsonValue would print otherwise (too long for
        // a 64-bit integer, fractions, exponents), by path.
        QHash<QString, QString> numberTexts;

        JsonNumbers numbers() const { return JsonNumbers(decimalNumbers, numberTexts); }
    };

    // std::nullopt with *error ("<reason> at offset <n>") when the text is not a strict
    // JSON object or array.
    static std::optional<Result> read(const QByteArray &text, QString *error = nullptr);

    // The paths of whole numbers written as decimals in text; empty when text is not
    // valid JSON.
    static QSet<QString> decimalNumbers(const QByteArray &text);

    // QJsonDocument::fromJson with its error as one text ("<reason> at offset <n>"), keeping
    // a U+FEFF that starts a key or a string (Qt's reader drops it); for the program's own
    // stored files. A mark before the whole text is dropped.
    static std::optional<QJsonDocument> parse(const QByteArray &text, QString *error = nullptr);
};
