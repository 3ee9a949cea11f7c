/*
 * Waits until as many updates have finished as the log shows started, then turns each recorded
 * request body into one line of text. The number started is read once, before the wait, so updates
 * begun during it are not waited for.
 */
#include "status_messages.h"

#include "terminal_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

QStringList statusMessages(TerminalFixture *terminals)
{
    if (!terminals->waitForUpdates(TerminalFixture::startedUpdates()))
        return {QStringLiteral("timed out")};
    QStringList messages;
    for (const QJsonObject &body : terminals->bodies()) {
        const QJsonArray products =
                body[QStringLiteral("payload")][QStringLiteral("data")][QStringLiteral("products")]
                        .toArray();
        QStringList hashes;
        QString status;
        for (const QJsonValue &product : products) {
            hashes.append(product[QStringLiteral("product_hash")].toString());
            // The last product's status stands for the whole message.
            status = product[QStringLiteral("status")].toString();
        }
        messages.append(status + QLatin1Char(':') + hashes.join(QLatin1Char(',')));
    }
    messages.sort();
    return messages;
}
