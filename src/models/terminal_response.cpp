#include "terminal_response.h"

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

#include <QJsonDocument>

QByteArray TerminalResponse::toJsonText() const
{
    // Interim: keys come out sorted until the ordered writer is in place.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

QByteArray TerminalResponse::toIndentedJsonText() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}
