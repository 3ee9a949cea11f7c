#pragma once

#include "terminal_data.h"

#include <QJsonObject>
#include <QStringList>

// The "payload" wrapper of a terminal status message.
struct TerminalPayload
{
    TerminalData data;

    QJsonObject toJson() const;
    static QStringList keyOrder();
};
