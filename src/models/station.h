#pragma once

#include "order_product.h"
#include "order_status.h"

#include <QJsonObject>
#include <QList>
#include "json_numbers.h"

#include <QSet>
#include <QString>

// The part of a receipt that belongs to one kitchen station.
struct Station
{
    qint64 id = 0;
    QString stationHash;
    QString name;
    QString terminalName;
    QString comment;
    QList<OrderProductPtr> orderProducts;
    StationStatus status = StationStatus::new_;
    qint64 productCount = 0;
    quint32 colorCode = 0xFF000000; // ARGB
    qint64 index = 0;
    bool isAbort = false;
    bool thirdTagSet = false;  // only meaningful while built from a message; not stored
    bool secondTagSet = false;

    QJsonObject toJson() const;
    static Station fromJson(const QJsonObject &map);

    // Builds a block from one element of "payload". Throws MessageError; path names the
    // element in error texts (e.g. "payload[1]").
    // numbers: what the message text said about its numbers (JsonReader::Result::numbers).
    static Station fromMessage(const QJsonObject &object, const QString &receiveType,
                               const QString &path = QString(),
                               const JsonNumbers &numbers = {});

    // A copy with the header of the source, an empty line list and both tag flags false.
    static Station fromStation(const Station &source);

    // "manual" gives new_, any other receive type inProgress.
    static StationStatus getStatus(const QString &receiveType);
    // "new_" gives new_, "inProgress" inProgress, any other text ready.
    static StationStatus getStatusFromString(const QString &name);
};
