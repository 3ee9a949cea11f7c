#pragma once

#include "json_numbers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QSet>
#include <QString>

#include <optional>

// Value conversions shared by the POS message reader and the stored order reader.
//
// Text form: a JSON string unchanged; an integer as decimal digits; a boolean as "true" or
// "false"; null or a missing value as "null". Quote-cleaned text: the text form with every
// '"' replaced by '\''.
//
// The strict readers (integer, boolean, string, array, object) are for POS messages: a
// missing key, null or a value of another type throws MessageError whose text names the
// value's path, e.g. "payload[0].list[2].count: expected an integer, got a decimal number".
// A path is built with keyPath() and indexPath(); the top level has the empty path.
//
// numbers: what the message text said about its numbers (JsonReader): an integer read
// refuses a whole number written as a decimal (QJsonValue keeps 1.0 as the integer 1, so
// only the text can tell), and a text read of a number gives its digits as sent. Empty
// when the caller has no text (e.g. a message built in code).
class JsonForm
{
public:
    static QString text(const QJsonValue &value);
    static QString cleanText(const QJsonValue &value);
    static QString cleanQuotes(QString text);
    // The text form of object[key] at path, a number as the message text wrote it.
    static QString text(const QJsonObject &object, QLatin1String key, const QString &path,
                        const JsonNumbers &numbers);
    static QString cleanText(const QJsonObject &object, QLatin1String key, const QString &path,
                             const JsonNumbers &numbers);
    // The same for a value whose path is known (an array element).
    static QString textAt(const QJsonValue &value, const QString &path, const JsonNumbers &numbers);

    // True only for numbers that were parsed or built as integers: 1 is one, 1.0 is not.
    static bool isInteger(const QJsonValue &value);
    // The integer, or std::nullopt for anything that is not an integer (1.0 included).
    static std::optional<qint64> toInteger(const QJsonValue &value);

    // The integers the display keeps and sends back: those a 64-bit floating-point number
    // holds exactly, so a POS that reads numbers as doubles (JavaScript) gets back what it
    // sent. A POS message with an integer beyond them is refused.
    static constexpr qint64 MaxInteger = (qint64(1) << 53) - 1;
    static constexpr bool inRange(qint64 value) { return value >= -MaxInteger && value <= MaxInteger; }

    // The integer at object[key], from min to max (by default every integer in range).
    static qint64 integer(const QJsonObject &object, QLatin1String key, const QString &path,
                          const JsonNumbers &numbers = {}, qint64 min = -MaxInteger,
                          qint64 max = MaxInteger);
    // The integer at path, or std::nullopt for anything else (a number written as a decimal,
    // or one out of range, included); the forgiving readers use it.
    static std::optional<qint64> toInteger(const QJsonValue &value, const QString &path,
                                           const JsonNumbers &numbers);
    static bool boolean(const QJsonObject &object, QLatin1String key, const QString &path);
    static QString string(const QJsonObject &object, QLatin1String key, const QString &path);
    static QJsonArray array(const QJsonObject &object, QLatin1String key, const QString &path);
    // An element that must be an object (e.g. one of "payload"); path names the element.
    static QJsonObject object(const QJsonValue &value, const QString &path);
    // An element that must be an array (e.g. one group of "rpmGroups").
    static QJsonArray array(const QJsonValue &value, const QString &path);

    static QString keyPath(const QString &path, QLatin1String key);
    static QString indexPath(const QString &path, qsizetype index);

    // "a string", "null", "nothing", "a decimal number", ... for error texts.
    static QString describe(const QJsonValue &value);

    // Throws MessageError "<path>: expected <what>, got <got>".
    [[noreturn]] static void fail(const QString &path, const QString &expected, const QString &got);
};
