#pragma once

#include "terminal_payload.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The status message one POS terminal receives; only "ip" differs between recipients.
struct TerminalResponse
{
    QString brand;
    QString fn = QStringLiteral("kds");
    QString type = QStringLiteral("order");
    QString ip;
    TerminalPayload payload;

    QJsonObject toJson() const;
    static QStringList keyOrder();

    // JSON text with every object's keys in their documented order; the body sent is the
    // compact form.
    QByteArray toJsonText(QJsonDocument::JsonFormat format = QJsonDocument::Compact) const;
};
