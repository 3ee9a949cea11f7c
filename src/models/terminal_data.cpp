/*
 * Writes a terminal's id, cid and products as a JSON object, and reads an id from decimal text.
 */
#include "terminal_data.h"

#include <QJsonArray>
#include <QJsonValue>

std::optional<qint64> TerminalData::parseId(const QString &id)
{
    bool ok = false;
    const qint64 value = id.toLongLong(&ok, 10);
    // Tests the flag, not the value, since 0 is a valid id. Empty text and numbers beyond 64 bits
    // fail here.
    if (!ok)
        return std::nullopt;
    return value;
}

QJsonObject TerminalData::toJson() const
{
    QJsonArray list;
    for (const TerminalProduct &product : products)
        list.append(product.toJson());

    QJsonObject map;
    map.insert(QLatin1String("id"), id ? QJsonValue(*id) : QJsonValue());
    map.insert(QLatin1String("cid"), cid);
    map.insert(QLatin1String("products"), list);
    return map;
}

QStringList TerminalData::keyOrder()
{
    return {QStringLiteral("id"), QStringLiteral("cid"), QStringLiteral("products")};
}
