/*
 * Builds the whole message from the inside out: toJson() nests the payload's object, and
 * toJsonText() hands the result to a JsonText writer together with the key lists of every level.
 */
#include "terminal_response.h"

#include "json_text.h"

QJsonObject TerminalResponse::toJson() const
{
    QJsonObject map;
    map.insert(QLatin1String("brand"), brand);
    map.insert(QLatin1String("fn"), fn);
    map.insert(QLatin1String("type"), type);
    map.insert(QLatin1String("ip"), ip);
    map.insert(QLatin1String("payload"), payload.toJson());
    return map;
}

QStringList TerminalResponse::keyOrder()
{
    return {QStringLiteral("brand"), QStringLiteral("fn"), QStringLiteral("type"),
            QStringLiteral("ip"), QStringLiteral("payload")};
}

QByteArray TerminalResponse::toJsonText(QJsonDocument::JsonFormat format) const
{
    // Built on the first call and reused afterwards, since the lists don't depend on the message.
    // The last two are spelled out here, so no keyOrder() keeps them current.
    static const JsonText writer({keyOrder(), TerminalPayload::keyOrder(),
                                  TerminalData::keyOrder(), TerminalProduct::keyOrder(),
                                  {QStringLiteral("id"), QStringLiteral("cid"),
                                   QStringLiteral("rpms")},
                                  {QStringLiteral("id"), QStringLiteral("cid"),
                                   QStringLiteral("isMain"), QStringLiteral("count")}});
    return writer.write(toJson(), format);
}
