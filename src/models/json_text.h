#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Writes JSON text exactly as QJsonDocument::toJson does (same escaping, numbers, spacing
// and indentation, the same trailing newline after an indented top-level object or array),
// except that the keys of each object come in a chosen order instead of sorted.
//
// Key orders are lists of keys. For each object the writer takes the first list that
// contains all of the object's keys and writes the object's keys in that list's order.
// When no list contains them all, it takes the list that holds most of them (the first on
// a tie); the keys that list does not name follow, sorted. Objects that share no key with
// any list are written sorted, as QJsonDocument writes them. At most 64 lists are used.
//
// Example: a terminal message written with its keys in protocol order
//     JsonText::write(message, {{"brand", "fn", "type", "ip", "payload"}},
//                     QJsonDocument::Compact);
// Keep a JsonText instance when the same key orders serve many writes: the lists are
// indexed once when it is built.
class JsonText
{
public:
    explicit JsonText(const QList<QStringList> &keyOrders = {});

    QByteArray write(const QJsonValue &value,
                     QJsonDocument::JsonFormat format = QJsonDocument::Compact) const;
    // Appends to *out instead of returning a new array.
    void write(const QJsonValue &value, QJsonDocument::JsonFormat format, QByteArray *out) const;

    static QByteArray write(const QJsonValue &value, const QList<QStringList> &keyOrders,
                            QJsonDocument::JsonFormat format = QJsonDocument::Compact);

    // Appends text as a JSON string literal, quotes included.
    static void appendString(QStringView text, QByteArray *out);

    const QList<QStringList> &keyOrders() const { return m_keyOrders; }

private:
    void writeValue(const QJsonValue &value, int indent, bool compact, QByteArray *out) const;
    void writeObject(const QJsonObject &object, int indent, bool compact, QByteArray *out) const;
    void writeArray(const QJsonArray &array, int indent, bool compact, QByteArray *out) const;
    QStringList orderedKeys(const QJsonObject &object) const;

    QList<QStringList> m_keyOrders;
    // Key -> bit i set when key order i names it.
    QHash<QString, quint64> m_listsOfKey;
};
