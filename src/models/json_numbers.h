#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// What the text of a POS message said about its numbers that QJsonValue forgets.
//
// decimals: the paths of whole numbers written with a fraction or an exponent ("1.0",
// "2e1"); QJsonValue keeps them as integers, but a field that needs an integer refuses them.
// texts: the digits as sent of the numbers whose QJsonValue would print differently
// ("12345678901234567890", "1e-7"), so a text field stores what the terminal wrote.
// Paths are built with JsonForm::keyPath() and JsonForm::indexPath().
//
// Empty when the caller has no message text (a message built in code): then every number
// is read from its QJsonValue.
class JsonNumbers
{
public:
    JsonNumbers() = default;
    // Only the decimals: what callers that predate the number texts pass.
    JsonNumbers(const QSet<QString> &decimals) : m_decimals(decimals) { } // NOLINT implicit
    JsonNumbers(QSet<QString> decimals, QHash<QString, QString> texts)
        : m_decimals(std::move(decimals)), m_texts(std::move(texts))
    {
    }

    bool isEmpty() const { return m_decimals.isEmpty() && m_texts.isEmpty(); }
    bool hasTexts() const { return !m_texts.isEmpty(); }
    // Only then does an integer read need its path: a message with fractions alone has none.
    bool hasDecimals() const { return !m_decimals.isEmpty(); }
    bool isDecimal(const QString &path) const
    {
        return !m_decimals.isEmpty() && m_decimals.contains(path);
    }
    std::optional<QString> text(const QString &path) const
    {
        const auto it = m_texts.constFind(path);
        if (it == m_texts.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    QSet<QString> m_decimals;
    QHash<QString, QString> m_texts;
};
