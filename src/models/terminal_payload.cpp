/*
 * Nests the order data under the single key "data" for TerminalResponse to embed.
 */
#include "terminal_payload.h"

QJsonObject TerminalPayload::toJson() const
{
    QJsonObject map;
    map.insert(QLatin1String("data"), data.toJson());
    return map;
}

QStringList TerminalPayload::keyOrder()
{
    return {QStringLiteral("data")};
}
