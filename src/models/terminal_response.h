#pragma once

#include "terminal_payload.h"

#include <QByteArray>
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

    // The body sent: compact JSON text with every object's keys in their documented order.
    QByteArray toJsonText() const;
    // The same text indented by two spaces, for the network log.
    QByteArray toIndentedJsonText() const;
};
