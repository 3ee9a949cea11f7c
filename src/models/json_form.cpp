/*
 * Converts JSON values to text and reads typed fields, keeping no state between calls. The text
 * functions accept every kind of value, while the strict readers check the type first and end in
 * fail(), which throws with the value's path. Number reads also consult JsonNumbers by that path,
 * so a caller passing the wrong path silently loses the digits as sent and the mark of a decimal.
 */
#include "json_form.h"

#include "message_error.h"

#include <QJsonDocument>
#include <QLocale>
#include <QMetaType>
#include <QVariant>

QString JsonForm::text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers skip the double: 9007199254740993 keeps its last digit, where a double would
        // give 9007199254740992.
        if (const auto integer = toInteger(value))
            return QString::number(*integer);
        // The fewest digits that read back as the same double, so 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QString JsonForm::textAt(const QJsonValue &value, const QString &path, const JsonNumbers &numbers)
{
    // Only numbers can have a recorded text; one without falls through to the plain form.
    if (value.isDouble() && numbers.hasTexts()) {
        if (std::optional<QString> sent = numbers.text(path))
            return *std::move(sent);
    }
    return text(value);
}

QString JsonForm::text(const QJsonObject &object, QLatin1String key, const QString &path,
                       const JsonNumbers &numbers)
{
    const QJsonValue value = object.value(key);
    // Building the path costs string work, so it is skipped when there is nothing to look up.
    if (value.isDouble() && numbers.hasTexts())
        return textAt(value, keyPath(path, key), numbers);
    return text(value);
}

QString JsonForm::cleanText(const QJsonObject &object, QLatin1String key, const QString &path,
                            const JsonNumbers &numbers)
{
    return cleanQuotes(text(object, key, path, numbers));
}

QString JsonForm::cleanQuotes(QString text)
{
    return text.replace(QLatin1Char('"'), QLatin1Char('\''));
}

QString JsonForm::cleanText(const QJsonValue &value)
{
    // For an array the result is no longer JSON: ["a"] comes out as ['a'].
    return cleanQuotes(text(value));
}

bool JsonForm::isInteger(const QJsonValue &value)
{
    // QJsonValue reports integers and decimals alike as Double; the variant keeps them apart.
    return value.type() == QJsonValue::Double
            && value.toVariant().typeId() == QMetaType::LongLong;
}

std::optional<qint64> JsonForm::toInteger(const QJsonValue &value)
{
    if (!isInteger(value))
        return std::nullopt;
    return value.toInteger();
}

QString JsonForm::describe(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined: return QStringLiteral("nothing (the key is missing)");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return isInteger(value) ? QStringLiteral("an integer") : QStringLiteral("a decimal number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    }
    return QStringLiteral("an unknown value");
}

void JsonForm::fail(const QString &path, const QString &expected, const QString &got)
{
    // One arg() call fills all three places at once, so a "%1" inside a key or value is not taken
    // for a placeholder.
    throw MessageError(QStringLiteral("%1: expected %2, got %3")
                               .arg(path.isEmpty() ? QStringLiteral("message") : path, expected, got));
}

QString JsonForm::keyPath(const QString &path, QLatin1String key)
{
    // These strings are the lookup keys into JsonNumbers, so they must match what the message
    // reader builds: "payload[0]" and "count" give "payload[0].count".
    if (path.isEmpty())
        return QString(key);
    return path + QLatin1Char('.') + key;
}

QString JsonForm::indexPath(const QString &path, qsizetype index)
{
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

qint64 JsonForm::integer(const QJsonObject &object, QLatin1String key, const QString &path,
                         const JsonNumbers &numbers, qint64 min, qint64 max)
{
    const QJsonValue value = object.value(key);
    const auto expected = [min, max] {
        return QStringLiteral("an integer from %1 to %2").arg(min).arg(max);
    };
    if (!isInteger(value)) {
        // Digits past the 64-bit range: an integer all the same, only out of range.
        const std::optional<QString> sent = value.isDouble() && numbers.hasTexts()
                ? numbers.text(keyPath(path, key))
                : std::nullopt;
        // 12345678901234567890 has neither point nor exponent and gets the range error with its
        // digits; 1.5 goes on to the type error below.
        if (sent && !sent->contains(QLatin1Char('.')) && !sent->contains(QLatin1Char('e'))
            && !sent->contains(QLatin1Char('E')))
            fail(keyPath(path, key), expected(), *sent);
        fail(keyPath(path, key), QStringLiteral("an integer"), describe(value));
    }
    // A 1.0 in the text passes isInteger() as 1; only the recorded path gives it away.
    if (numbers.hasDecimals() && numbers.isDecimal(keyPath(path, key)))
        fail(keyPath(path, key), QStringLiteral("an integer"), QStringLiteral("a decimal number"));
    const qint64 integer = value.toInteger();
    // With the default bounds 9007199254740991 passes and 9007199254740992 is refused.
    if (integer < min || integer > max) {
        // The digits as sent: -2^63-1 reads as -2^63.
        const std::optional<QString> sent =
                numbers.hasTexts() ? numbers.text(keyPath(path, key)) : std::nullopt;
        fail(keyPath(path, key), expected(), sent.value_or(QString::number(integer)));
    }
    return integer;
}

std::optional<qint64> JsonForm::toInteger(const QJsonValue &value, const QString &path,
                                          const JsonNumbers &numbers)
{
    // Unlike the one-argument overload this also applies the range, and unlike integer() it never
    // throws.
    if (!isInteger(value) || numbers.isDecimal(path) || !inRange(value.toInteger()))
        return std::nullopt;
    return value.toInteger();
}

bool JsonForm::boolean(const QJsonObject &object, QLatin1String key, const QString &path)
{
    const QJsonValue value = object.value(key);
    // A missing key reads as Undefined, so it fails here as well, and describe() tells it from
    // null.
    if (!value.isBool())
        fail(keyPath(path, key), QStringLiteral("a boolean"), describe(value));
    return value.toBool();
}

QString JsonForm::string(const QJsonObject &object, QLatin1String key, const QString &path)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        fail(keyPath(path, key), QStringLiteral("a string"), describe(value));
    return value.toString();
}

QJsonArray JsonForm::array(const QJsonObject &object, QLatin1String key, const QString &path)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        fail(keyPath(path, key), QStringLiteral("an array"), describe(value));
    return value.toArray();
}

QJsonObject JsonForm::object(const QJsonValue &value, const QString &path)
{
    // The path already names the value itself, so no key is added.
    if (!value.isObject())
        fail(path, QStringLiteral("an object"), describe(value));
    return value.toObject();
}

QJsonArray JsonForm::array(const QJsonValue &value, const QString &path)
{
    // fail() does not return, so the conversion below never sees another type; an empty array is
    // accepted.
    if (!value.isArray())
        fail(path, QStringLiteral("an array"), describe(value));
    return value.toArray();
}
