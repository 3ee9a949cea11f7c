#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// A status update that the display posted to this terminal, decoded for printing. Decoding is
// strict about the keys and types the display promises, but never gives up: whatever is
// readable is kept and every deviation is listed in problems.
class StatusUpdate
{
public:
    struct Product
    {
        qint64 productId = 0;
        QString productHash;
        QString receiptProductCid;
        int rpmGroupCount = 0;
        QString status;
        qint64 cookingTimeDiff = 0;
        qint64 cookingTime = 0;
        qint64 stationId = 0;
        qint64 count = 0;
        QString batchId;
    };

    static StatusUpdate fromBody(const QByteArray &body);

    // The body was a JSON object at all; false means nothing could be read.
    bool isReadable() const { return m_readable; }
    const QStringList &problems() const { return m_problems; }

    QString brand;
    QString fn;
    QString type;
    QString ip;
    QString orderId; // the decimal id, or "null" when the display sent null
    QString orderCid;
    QList<Product> products;

    // Filled in by whoever received the update.
    QHostAddress from;
    QDateTime receivedAt;

    // Several lines, each ending with a newline: a heading with the order and one line per
    // product with its hash, status, times and station, then any problems.
    QString toText() const;

private:
    QStringList m_problems;
    bool m_readable = false;
};
