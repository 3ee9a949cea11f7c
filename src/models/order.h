#pragma once

#include "station.h"

#include <QJsonObject>
#include <QByteArray>
#include <QList>
#include "json_numbers.h"

#include <QSet>
#include <QString>

#include <optional>

// One POS receipt.
struct Order
{
    QString id; // "receiptId"
    QString dailyId;
    QString orderNumber;
    QString cid; // "receiptCid"
    QString saleType;
    QString tableName;
    QString waiterName;
    QString brand;
    QString senderIp;
    qint64 guestCount = 0;
    qint64 stationId = 0;
    QList<Station> stations;
    qint64 index = 0;

    QJsonObject toJson() const;
    static Order fromJson(const QJsonObject &map);

    // Builds the order of a decoded "order" message. On failure returns std::nullopt and
    // sets *error; nothing else changes. numbers: what the message text said about its
    // numbers (JsonReader::Result::numbers()); QJsonValue keeps 1.0 as 1, so without them a
    // "count" of 1.0 passes as the integer 1, and 12345678901234567890 loses digits.
    static std::optional<Order> fromMessage(const QJsonObject &message, const QString &receiveType,
                                            QString *error = nullptr,
                                            const JsonNumbers &numbers = {});
    // Decodes the message text (JsonReader) and builds its order.
    static std::optional<Order> fromMessageText(const QByteArray &text, const QString &receiveType,
                                                QString *error = nullptr);

    // Header fields of the source, an empty station list of its own, index 0.
    static Order fromOrder(const Order &source);
    // A new order with the given id and, where given, cid, stations and tableName.
    Order copyWith(const QString &newId, const std::optional<QString> &newCid = std::nullopt,
                   const std::optional<QList<Station>> &newStations = std::nullopt,
                   const std::optional<QString> &newTableName = std::nullopt) const;

    // What lookups return when nothing matches: id and cid "-1".
    static Order notFound();
    bool isNotFound() const { return cid == QLatin1String("-1"); }
};
