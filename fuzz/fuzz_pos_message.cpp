// Feeds arbitrary bytes to the POS message reader: the strict JSON decoding, the check of
// whole decimals and the building of the order. Besides the sanitizers' own checks it holds
// the reader to two rules: what it accepts, Qt's decoder accepts with the same value, and an
// accepted order has at least one station with at least one line.
#include "models/json_reader.h"
#include "models/order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                    qsizetype(size));
    const std::optional<JsonReader::Result> decoded = JsonReader::read(text);
    if (decoded) {
        QByteArray body = text;
        if (body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            std::abort(); // strict JSON that Qt refuses
        // Compared as text: QJsonValue's == can tell apart equal strings that the two
        // decoders stored in different encodings.
        const QJsonDocument ours = decoded->value.isArray() ? QJsonDocument(decoded->value.toArray())
                                                            : QJsonDocument(decoded->value.toObject());
        // Qt's decoder drops U+FEFF at the start of some strings; this reader keeps it.
        if (!body.contains("\xEF\xBB\xBF")
            && ours.toJson(QJsonDocument::Compact) != document.toJson(QJsonDocument::Compact))
            std::abort(); // the two decoders disagree on the value
    }

    QString error;
    const std::optional<Order> order = Order::fromMessageText(text, QStringLiteral("manual"), &error);
    if (order) {
        if (!decoded || order->stations.isEmpty())
            std::abort();
        for (const Station &station : order->stations) {
            if (station.orderProducts.isEmpty())
                std::abort();
        }
    } else if (error.isEmpty()) {
        std::abort(); // a refusal always says why
    }
    return 0;
}
