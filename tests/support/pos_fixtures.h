#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// POS "order" messages for tests: complete, valid messages that a test then bends one value
// at a time.
namespace PosFixtures {

// A JSON value from its text, as the intake server would decode it: "1" is an integer,
// "1.0" a decimal number.
QJsonValue json(const QString &text);

// A product object with every key the message needs.
QJsonObject line(const QString &productHash, qint64 position = 1, bool isAbort = false);
// A station object ("payload" element) with every receipt header key.
QJsonObject station(const QString &stationHash, const QJsonArray &lines, qint64 stationId = 1);
// A message of type "order" with the given station objects.
QJsonObject message(const QJsonArray &stations);
// One station with one line.
QJsonObject simpleMessage();

// The object with the value at path ("payload/0/list/1/count") set, or removed when
// value is std::nullopt. Array indexes must exist.
QJsonObject withValue(const QJsonObject &root, const QString &path,
                      const std::optional<QJsonValue> &value);

} // namespace PosFixtures
