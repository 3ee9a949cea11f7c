#pragma once

#include "terminal_product.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The order part of a terminal status message.
struct TerminalData
{
    std::optional<qint64> id; // written as null when the receipt id is not an integer
    QString cid;
    QList<TerminalProduct> products;

    // The receipt id read as a decimal integer, or std::nullopt.
    static std::optional<qint64> parseId(const QString &id);

    QJsonObject toJson() const;
    static QStringList keyOrder();
};
