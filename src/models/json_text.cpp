/*
 * Turns a QJsonValue tree into UTF-8 bytes by recursion: writeValue() dispatches on the type, and
 * writeArray() and writeObject() call it back for their children, one indent level deeper. They
 * all append to one caller-owned QByteArray, so no level builds its own text. The constructor
 * condenses the key lists into one bit mask per key, and orderedKeys() intersects those masks to
 * pick a list for each object.
 */
#include "json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <bit>

namespace {

// Each list owns one bit of the quint64 masks in m_listsOfKey, so a larger limit needs a wider
// mask too: shifting by 64 or more is undefined.
constexpr qsizetype kMaxKeyOrders = 64;

char hexDigit(uint value)
{
    // Masking here lets callers pass a shifted unit as it is: 0xd83d >> 8 is 0xd8, which gives
    // '8'.
    value &= 0xf;
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendEscapedUnit(char16_t unit, QByteArray *out)
{
    out->append("\\u");
    out->append(hexDigit(unit >> 12));
    out->append(hexDigit(unit >> 8));
    out->append(hexDigit(unit >> 4));
    out->append(hexDigit(unit));
}

void appendIndent(int indent, QByteArray *out)
{
    out->append(QByteArray(4 * indent, ' '));
}

} // namespace

JsonText::JsonText(const QList<QStringList> &keyOrders)
    : m_keyOrders(keyOrders.mid(0, kMaxKeyOrders))
{
    for (qsizetype i = 0; i < m_keyOrders.size(); ++i) {
        // writeObject() looks up every name in the chosen list, so a name left in twice would
        // write its member twice.
        m_keyOrders[i].removeDuplicates();
        // A key named by lists 0 and 2 ends with mask 0b101. The one is shifted as quint64 because
        // an int could not reach the upper bits.
        for (const QString &key : std::as_const(m_keyOrders.at(i)))
            m_listsOfKey[key] |= quint64(1) << i;
    }
}

QByteArray JsonText::write(const QJsonValue &value, QJsonDocument::JsonFormat format) const
{
    QByteArray out;
    write(value, format, &out);
    return out;
}

void JsonText::write(const QJsonValue &value, QJsonDocument::JsonFormat format,
                     QByteArray *out) const
{
    const bool compact = format == QJsonDocument::Compact;
    writeValue(value, 0, compact, out);
    // QJsonDocument ends an indented document with a line break.
    if (!compact && (value.isObject() || value.isArray()))
        out->append('\n');
}

QByteArray JsonText::write(const QJsonValue &value, const QList<QStringList> &keyOrders,
                           QJsonDocument::JsonFormat format)
{
    return JsonText(keyOrders).write(value, format);
}

void JsonText::appendString(QStringView text, QByteArray *out)
{
    out->append('"');
    const char16_t *it = text.utf16();
    const char16_t *const end = it + text.size();
    while (it != end) {
        const char16_t unit = *it++;
        if (unit < 0x80) {
            // DEL (0x7f) and '/' pass through here unescaped.
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                out->append(char(unit));
                continue;
            }
            out->append('\\');
            switch (unit) {
            case u'"': out->append('"'); break;
            case u'\\': out->append('\\'); break;
            case u'\b': out->append('b'); break;
            case u'\f': out->append('f'); break;
            case u'\n': out->append('n'); break;
            case u'\r': out->append('r'); break;
            case u'\t': out->append('t'); break;
            default:
                out->append("u00");
                out->append(hexDigit(unit >> 4));
                out->append(hexDigit(unit));
                break;
            }
        } else if (unit < 0x800) {
            // Two bytes: U+00E9 becomes c3 a9.
            out->append(char(0xc0 | (unit >> 6)));
            out->append(char(0x80 | (unit & 0x3f)));
        } else if (QChar::isHighSurrogate(unit)) {
            // The iterator is already past the high surrogate, so the end check must come before
            // reading its partner. Taking the partner with *it++ keeps the loop from meeting it
            // again as a lone low surrogate. Example: d83d de00 is U+1F600, written f0 9f 98 80.
            if (it != end && QChar::isLowSurrogate(*it)) {
                const char32_t code = QChar::surrogateToUcs4(unit, *it++);
                out->append(char(0xf0 | (code >> 18)));
                out->append(char(0x80 | ((code >> 12) & 0x3f)));
                out->append(char(0x80 | ((code >> 6) & 0x3f)));
                out->append(char(0x80 | (code & 0x3f)));
            } else {
                appendEscapedUnit(unit, out); // not valid UTF-16: keep it as an escape
            }
        } else if (QChar::isLowSurrogate(unit)) {
            appendEscapedUnit(unit, out);
        } else {
            out->append(char(0xe0 | (unit >> 12)));
            out->append(char(0x80 | ((unit >> 6) & 0x3f)));
            out->append(char(0x80 | (unit & 0x3f)));
        }
    }
    out->append('"');
}

void JsonText::writeValue(const QJsonValue &value, int indent, bool compact, QByteArray *out) const
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out->append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double:
        if (value.toVariant().typeId() == QMetaType::LongLong) {
            out->append(QByteArray::number(value.toInteger()));
        } else {
            const double number = value.toDouble();
            // JSON has no literal for NaN or infinity.
            if (qIsFinite(number))
                out->append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
            else
                out->append("null");
        }
        break;
    case QJsonValue::String:
        appendString(value.toString(), out);
        break;
    case QJsonValue::Array:
        writeArray(value.toArray(), indent, compact, out);
        break;
    case QJsonValue::Object:
        writeObject(value.toObject(), indent, compact, out);
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out->append("null");
        break;
    }
}

void JsonText::writeArray(const QJsonArray &array, int indent, bool compact, QByteArray *out) const
{
    out->append(compact ? "[" : "[\n");
    const qsizetype size = array.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (!compact)
            appendIndent(indent + 1, out);
        writeValue(array.at(i), indent + 1, compact, out);
        if (i + 1 < size)
            out->append(compact ? "," : ",\n");
        else if (!compact)
            out->append('\n');
    }
    if (!compact)
        appendIndent(indent, out);
    out->append(']');
}

QStringList JsonText::orderedKeys(const QJsonObject &object) const
{
    const QStringList keys = object.keys(); // sorted
    if (m_keyOrders.isEmpty())
        return keys;

    // Starts with every bit set and keeps the lists that hold each key so far: masks 0b011 and
    // 0b110 leave 0b010, so list 1 is taken. The lowest bit left is the earliest list. An empty
    // object keeps all bits and gets list 0, which exists because of the check above.
    quint64 lists = ~quint64(0);
    for (const QString &key : keys) {
        lists &= m_listsOfKey.value(key, 0);
        if (!lists)
            break;
    }
    if (lists)
        return m_keyOrders.at(std::countr_zero(lists)); // may name keys the object lacks

    // No list holds them all: the one that holds most, then the rest sorted.
    qsizetype best = -1;
    qsizetype bestCount = 0;
    for (qsizetype i = 0; i < m_keyOrders.size(); ++i) {
        qsizetype count = 0;
        for (const QString &key : keys)
            count += (m_listsOfKey.value(key, 0) >> i) & 1;
        // The strict comparison lets the earlier list win a tie and leaves best at -1 when no list
        // shares a key.
        if (count > bestCount) {
            best = i;
            bestCount = count;
        }
    }
    if (best < 0)
        return keys;
    QStringList result = m_keyOrders.at(best);
    const QSet<QString> named(result.cbegin(), result.cend());
    // keys is sorted, so the appended rest is too: list (c, a) with object keys a, b, c, d gives
    // c, a, b, d.
    for (const QString &key : keys) {
        if (!named.contains(key))
            result.append(key);
    }
    return result;
}

void JsonText::writeObject(const QJsonObject &object, int indent, bool compact,
                           QByteArray *out) const
{
    out->append(compact ? "{" : "{\n");
    const QStringList keys = orderedKeys(object);
    // Counts members written, not names visited: with list (a, b) and an object holding only b,
    // the skipped a must not cause a comma before b.
    qsizetype written = 0;
    const qsizetype size = object.size();
    for (const QString &key : keys) {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        if (written > 0)
            out->append(compact ? "," : ",\n");
        if (!compact)
            appendIndent(indent + 1, out);
        appendString(key, out);
        out->append(compact ? ":" : ": ");
        writeValue(it.value(), indent + 1, compact, out);
        ++written;
    }
    // An empty object already has its line break from the opening "{\n".
    if (size > 0 && !compact)
        out->append('\n');
    if (!compact)
        appendIndent(indent, out);
    out->append('}');
}
