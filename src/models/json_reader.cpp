#include "json_reader.h"

#include "json_form.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

namespace od = simdjson::ondemand;

constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF");

// Bodies up to this size reuse the thread's parser (an order is a few KiB).
constexpr size_t ReusedParserBytes = 256 * 1024;

// QString::fromUtf8 drops a byte order mark at the start of the text; a key or string
// that starts with U+FEFF must keep it.
QString toQString(std::string_view text)
{
    if (text.substr(0, kByteOrderMark.size()) != kByteOrderMark)
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

// Qt's reader drops a U+FEFF that starts a key or a string, which must stay: as an escape it
// does. Valid JSON has those bytes only inside strings once a mark before the whole text is
// gone.
QByteArray withEscapedMarks(const QByteArray &text)
{
    if (!text.contains(kByteOrderMark.data()))
        return text;
    return QByteArray(text).replace(kByteOrderMark.data(), "\\uFEFF");
}

// Whether text is a number by RFC 8259's grammar.
bool isNumberText(std::string_view text)
{
    size_t at = 0;
    const auto digit = [&] { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    const auto digits = [&] {
        if (!digit())
            return false;
        while (digit())
            ++at;
        return true;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (!digit())
        return false;
    if (text[at] == '0')
        ++at;
    else
        digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

// simdjson's own reading of a number is exact up to this many digits before the exponent.
constexpr qsizetype ExactDigits = 19;

qsizetype digitCount(std::string_view number)
{
    qsizetype count = 0;
    for (const char c : number) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '0' && c <= '9')
            ++count;
    }
    return count;
}

// Whether the digits before any exponent are not all zeros: the number sent is not 0.
bool hasNonZeroDigit(std::string_view number)
{
    for (const char c : number) {
        if (c == 'e' || c == 'E')
            return false;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

// Where a value sits: its path text is built only for the few values that are recorded
// (numbers), not for every value walked.
struct Place
{
    const Place *parent = nullptr; // none: the top level
    std::string_view key;          // a member's name (unescaped)
    bool isMember = false;         // else an element
    qsizetype index = 0;           // an element's index
    int depth = 0;                 // of the value: 0 at the top level

    QString path() const
    {
        if (!parent)
            return QString();
        const QString above = parent->path();
        if (!isMember)
            return JsonForm::indexPath(above, index);
        const QString name = toQString(key);
        return above.isEmpty() ? name : above + QLatin1Char('.') + name;
    }
};

// Walks every value, which is what makes simdjson's on-demand parser check all of the text,
// and records what QJsonValue forgets about numbers. It builds no values: Qt's own reader
// makes the tree afterwards, faster than one QJsonObject::insert per member.
class Walker
{
public:
    explicit Walker(JsonReader::Result *result) : m_result(result) { }

    // Levels below the top-level value: far deeper than any message nests (its deepest values
    // stand at 8). The walk recurses, so a body of brackets alone must not run it out of stack.
    static constexpr int MaxDepth = 64;

    // Where the number that made the walk fail starts; nullptr when it failed elsewhere.
    const char *failedAt() const { return m_failedAt; }

    simdjson::error_code value(od::value node, const Place &place)
    {
        if (place.depth > MaxDepth)
            return simdjson::DEPTH_ERROR;
        od::json_type type;
        if (const auto error = node.type().get(type))
            return error;
        switch (type) {
        case od::json_type::object: return object(node, place);
        case od::json_type::array: return array(node, place);
        case od::json_type::string: {
            // Unescaped, so a bad escape or a lone surrogate is refused.
            std::string_view text;
            return node.get_string().get(text);
        }
        case od::json_type::number: return number(node, place);
        case od::json_type::boolean: {
            bool flag = false;
            return node.get_bool().get(flag);
        }
        case od::json_type::null: {
            bool isNull = false;
            if (const auto error = node.is_null().get(isNull))
                return error;
            return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
        }
        }
        return simdjson::INCORRECT_TYPE;
    }

private:
    simdjson::error_code object(od::value node, const Place &place)
    {
        od::object object;
        if (const auto error = node.get_object().get(object))
            return error;
        // The names stay in the parser's string buffer for the whole walk.
        std::vector<std::string_view> names;
        for (auto field : object) {
            std::string_view key;
            if (const auto error = field.unescaped_key().get(key))
                return error;
            od::value child;
            if (const auto error = field.value().get(child))
                return error;
            const Place member{ &place, key, true, 0, place.depth + 1 };
            // The last of repeated keys wins; only what was recorded needs forgetting.
            if (hasRecords() && std::find(names.cbegin(), names.cend(), key) != names.cend())
                forget(member.path());
            names.push_back(key);
            if (const auto error = value(child, member))
                return error;
        }
        return simdjson::SUCCESS;
    }

    simdjson::error_code array(od::value node, const Place &place)
    {
        od::array array;
        if (const auto error = node.get_array().get(array))
            return error;
        qsizetype index = 0;
        for (auto element : array) {
            od::value child;
            if (const auto error = element.get(child))
                return error;
            if (const auto error = value(child, Place{ &place, {}, false, index++, place.depth + 1 }))
                return error;
        }
        return simdjson::SUCCESS;
    }

    simdjson::error_code number(od::value node, const Place &place)
    {
        std::string_view raw = node.raw_json_token();
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n'
                                || raw.back() == '\r'))
            raw.remove_suffix(1);
        double number = 0;
        // Also checks the number's grammar (no "01", "1.", "-"). A number no double can hold
        // is refused, as Qt's decoder does (RFC 8259 lets a reader limit the range): too
        // large, or not zero yet so close to it that it would read as 0.
        const simdjson::error_code error = node.get_double().get(number);
        if (error && !(error == simdjson::NUMBER_ERROR && isNumberText(raw))) {
            m_failedAt = raw.data();
            return error;
        }
        if (error || digitCount(raw) > ExactDigits) {
            // simdjson reads some numbers of more digits wrongly (0.0999... with 40 nines as
            // 1.3e-22); Qt's reader rounds them correctly.
            bool ok = false;
            number = QByteArray::fromRawData(raw.data(), qsizetype(raw.size())).toDouble(&ok);
            if (!ok) {
                m_failedAt = raw.data();
                return simdjson::NUMBER_OUT_OF_RANGE;
            }
        } else if (number == 0 && hasNonZeroDigit(raw)) {
            m_failedAt = raw.data();
            return simdjson::NUMBER_OUT_OF_RANGE;
        }


        const bool literalInteger = raw.find_first_of(".eE") == std::string_view::npos;
        int64_t integer = 0;
        if (literalInteger && !node.get_int64().get(integer)) {
            if (raw == "-0")
                m_result->numberTexts.insert(place.path(), toQString(raw));
            return simdjson::SUCCESS;
        }
        // Qt keeps a whole double in the 64-bit range as an integer.
        const QString path = place.path();
        if (!literalInteger && QJsonValue(number).toVariant().typeId() == QMetaType::LongLong)
            m_result->decimalNumbers.insert(path);
        m_result->numberTexts.insert(path, toQString(raw));
        return simdjson::SUCCESS;
    }

    bool hasRecords() const
    {
        return !m_result->decimalNumbers.isEmpty() || !m_result->numberTexts.isEmpty();
    }

    // Drops what an earlier value at path (and below it) left in the result.
    void forget(const QString &path)
    {
        const auto below = [&path](const QString &other) {
            return other.startsWith(path)
                    && (other.size() == path.size() || other.at(path.size()) == QLatin1Char('.')
                        || other.at(path.size()) == QLatin1Char('['));
        };
        m_result->decimalNumbers.removeIf(below);
        m_result->numberTexts.removeIf([&below](const auto &it) { return below(it.key()); });
    }

    JsonReader::Result *m_result;
    const char *m_failedAt = nullptr; // the start of a number refused
};

// The offset is left out where simdjson judged the text as a whole (UTF-8, raw controls).
QString describe(simdjson::error_code error, std::optional<qsizetype> offset)
{
    const QString reason = error == simdjson::DEPTH_ERROR
            ? QStringLiteral("arrays and objects nested more than %1 levels deep").arg(Walker::MaxDepth)
            : QString::fromUtf8(simdjson::error_message(error));
    if (!offset)
        return reason;
    return QStringLiteral("%1 at offset %2").arg(reason).arg(*offset);
}

} // namespace

std::optional<QJsonDocument> JsonReader::parse(const QByteArray &text, QString *error)
{
    const bool marked = text.startsWith(kByteOrderMark.data());
    const QByteArray body = marked ? text.sliced(kByteOrderMark.size()) : text;
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(withEscapedMarks(body), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            *error = QStringLiteral("%1 at offset %2")
                             .arg(parseError.errorString())
                             .arg(parseError.offset + (marked ? kByteOrderMark.size() : 0));
        }
        return std::nullopt;
    }
    if (error)
        error->clear();
    return document;
}

std::optional<JsonReader::Result> JsonReader::read(const QByteArray &text, QString *error)
{
    std::string_view input(text.constData(), size_t(text.size()));
    qsizetype skipped = 0;
    if (input.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        input.remove_prefix(kByteOrderMark.size());
        skipped = qsizetype(kByteOrderMark.size());
    }

    const auto refuse = [&](simdjson::error_code code,
                            std::optional<qsizetype> offset) -> std::optional<Result> {
        if (error)
            *error = describe(code, offset ? std::optional(skipped + *offset) : std::nullopt);
        return std::nullopt;
    };

    // A parser per thread keeps its buffers for the next body; a large body gets its own,
    // so the thread does not hold that much memory for good.
    thread_local od::parser reused;
    od::parser own;
    od::parser &parser = input.size() <= ReusedParserBytes ? reused : own;
    const simdjson::padded_string padded(input);
    od::document document;
    if (const auto code = parser.iterate(padded).get(document))
        return refuse(code, std::nullopt);

    const auto offsetNow = [&]() -> qsizetype {
        const char *at = nullptr;
        if (document.current_location().get(at))
            return qsizetype(input.size());
        return qsizetype(at - padded.data());
    };

    od::value root;
    if (const auto code = document.get_value().get(root))
        return refuse(code, offsetNow());
    od::json_type rootType;
    if (const auto code = root.type().get(rootType))
        return refuse(code, offsetNow());
    Result result;
    Walker walker(&result);
    if (const auto code = walker.value(root, Place())) {
        if (walker.failedAt())
            return refuse(code, qsizetype(walker.failedAt() - padded.data()));
        return refuse(code, offsetNow());
    }
    if (rootType != od::json_type::object && rootType != od::json_type::array)
        return refuse(simdjson::INCORRECT_TYPE, std::nullopt);
    // Anything after the top-level value ("{} x", "{}}") makes the text invalid.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return refuse(simdjson::TRAILING_CONTENT, offsetNow());

    // The text is strict JSON; Qt's reader builds its values.
    const QByteArray treeText =
            withEscapedMarks(QByteArray::fromRawData(input.data(), qsizetype(input.size())));
    QJsonParseError parseError;
    const QJsonDocument tree = QJsonDocument::fromJson(treeText, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            *error = QStringLiteral("%1 at offset %2")
                             .arg(parseError.errorString())
                             .arg(skipped + parseError.offset);
        }
        return std::nullopt;
    }
    if (tree.isObject())
        result.value = tree.object();
    else
        result.value = tree.array();
    if (error)
        error->clear();
    return result;
}

QSet<QString> JsonReader::decimalNumbers(const QByteArray &text)
{
    const std::optional<Result> result = read(text);
    return result ? result->decimalNumbers : QSet<QString>();
}
