#pragma once

#include <QString>

#include <stdexcept>

// Raised while a POS message is turned into records; its text becomes the error reply.
class MessageError : public std::runtime_error
{
public:
    explicit MessageError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }

    QString text() const { return m_text; }

private:
    QString m_text;
};
