#pragma once

#include "order.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The stored order list as JSON text: a list of order maps, every record's keys in their
// documented order (order, station, line, modifier, ingredient, group, entry).
class StoredFormat
{
public:
    // The key orders of the stored records, in the order the writer tries them.
    static const QList<QStringList> &keyOrders();

    static QByteArray encode(const QJsonArray &orders,
                             QJsonDocument::JsonFormat format = QJsonDocument::Compact);
    static QByteArray encode(const QList<Order> &orders,
                             QJsonDocument::JsonFormat format = QJsonDocument::Compact);

    // The list of order maps; std::nullopt with *error when the text is not JSON, not a list,
    // or holds an element that is not a map.
    static std::optional<QJsonArray> decode(const QByteArray &text, QString *error = nullptr);

    static QJsonArray toJson(const QList<Order> &orders);
    // One order per map (every element must be a map; see decode).
    static QList<Order> fromJson(const QJsonArray &orders);
};
