#include "json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>

#include <cmath>

namespace {

// Walks text that QJsonDocument has already accepted, so it never meets malformed input.
class DecimalScanner
{
public:
    explicit DecimalScanner(const QByteArray &text)
        : m_text(text.constData()), m_end(text.constData() + text.size())
    {
    }

    QSet<QString> scan()
    {
        skipSpace();
        if (m_text < m_end)
            value();
        return m_found;
    }

private:
    struct Segment
    {
        const char *keyBegin = nullptr; // key token with its quotes; null for an index
        const char *keyEnd = nullptr;
        qsizetype index = 0;
    };

    void skipSpace()
    {
        while (m_text < m_end
               && (*m_text == ' ' || *m_text == '\t' || *m_text == '\n' || *m_text == '\r'))
            ++m_text;
    }

    void value()
    {
        switch (*m_text) {
        case '{': object(); break;
        case '[': array(); break;
        case '"': skipString(); break;
        case 't': case 'n': m_text += 4; break; // true, null
        case 'f': m_text += 5; break;            // false
        default: number(); break;
        }
    }

    void object()
    {
        ++m_text;
        skipSpace();
        if (*m_text == '}') {
            ++m_text;
            return;
        }
        while (true) {
            Segment segment;
            segment.keyBegin = m_text;
            skipString();
            segment.keyEnd = m_text;
            skipSpace();
            ++m_text; // ':'
            skipSpace();
            m_path.append(segment);
            value();
            m_path.removeLast();
            skipSpace();
            if (*m_text++ == '}')
                return;
            skipSpace(); // after ','
        }
    }

    void array()
    {
        ++m_text;
        skipSpace();
        if (*m_text == ']') {
            ++m_text;
            return;
        }
        Segment segment;
        while (true) {
            m_path.append(segment);
            value();
            m_path.removeLast();
            ++segment.index;
            skipSpace();
            if (*m_text++ == ']')
                return;
            skipSpace();
        }
    }

    void skipString()
    {
        ++m_text; // opening quote
        while (*m_text != '"') {
            if (*m_text == '\\')
                ++m_text;
            ++m_text;
        }
        ++m_text;
    }

    void number()
    {
        const char *begin = m_text;
        bool decimal = false;
        while (m_text < m_end) {
            const char c = *m_text;
            if (c == '.' || c == 'e' || c == 'E')
                decimal = true;
            else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9')))
                break;
            ++m_text;
        }
        if (decimal) {
            const double number = QByteArrayView(begin, m_text - begin).toDouble();
            // Whole numbers in this range are the ones Qt turns into integers.
            if (std::isfinite(number) && std::trunc(number) == number
                && std::fabs(number) < 9.2233720368547758e18)
                m_found.insert(pathText());
        } else if (!m_found.isEmpty()) {
            // A repeated key: the last value wins, as in QJsonDocument.
            m_found.remove(pathText());
        }
    }

    QString pathText() const
    {
        QString path;
        for (const Segment &segment : m_path) {
            if (!segment.keyBegin) {
                path += QLatin1Char('[') + QString::number(segment.index) + QLatin1Char(']');
                continue;
            }
            if (!path.isEmpty())
                path += QLatin1Char('.');
            const QByteArrayView token(segment.keyBegin, segment.keyEnd - segment.keyBegin);
            if (token.contains('\\')) {
                const QByteArray wrapped = "[" + token.toByteArray() + "]";
                path += QJsonDocument::fromJson(wrapped).array().at(0).toString();
            } else {
                path += QString::fromUtf8(token.sliced(1, token.size() - 2));
            }
        }
        return path;
    }

    const char *m_text;
    const char *const m_end;
    QList<Segment> m_path;
    QSet<QString> m_found;
};

} // namespace

std::optional<QJsonDocument> JsonReader::parse(const QByteArray &text, QString *error)
{
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            *error = QStringLiteral("%1 at offset %2")
                             .arg(parseError.errorString())
                             .arg(parseError.offset);
        }
        return std::nullopt;
    }
    if (error)
        error->clear();
    return document;
}

std::optional<JsonReader::Result> JsonReader::read(const QByteArray &text, QString *error)
{
    const std::optional<QJsonDocument> document = parse(text, error);
    if (!document)
        return std::nullopt;
    Result result;
    result.value = document->isArray() ? QJsonValue(document->array()) : QJsonValue(document->object());
    result.decimalNumbers = decimalNumbers(text);
    return result;
}

QSet<QString> JsonReader::decimalNumbers(const QByteArray &text)
{
    return DecimalScanner(text).scan();
}
