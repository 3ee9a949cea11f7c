#pragma once

#include <QString>
#include <QStringList>

// What a generated stream looks like. The shares are fractions (0..1) of the messages that
// add stations to an earlier receipt, cancel earlier lines, or rename a table; the rest are
// new receipts.
struct GeneratorSettings
{
    quint32 seed = 1;
    QString brand = QStringLiteral("Demo Bistro");
    QString senderIp = QStringLiteral("127.0.0.1");
    QStringList terminalNames
            = {QStringLiteral("POS 1"), QStringLiteral("POS 2"), QStringLiteral("Bar POS")};
    double repeatShare = 0.15;
    double abortShare = 0.08;
    double tableUpdateShare = 0.05;
};
