#pragma once

#include <QLoggingCategory>

// One category per area, so a site can switch one area's diagnostic output on or off with
// QT_LOGGING_RULES (for example "kds.intake.info=false"). The in-app console keeps every
// line whatever the rules say.
Q_DECLARE_LOGGING_CATEGORY(lcIntake)       // "kds.intake": the POS intake and the pickup page
Q_DECLARE_LOGGING_CATEGORY(lcStorage)      // "kds.storage": the order box and the settings file
Q_DECLARE_LOGGING_CATEGORY(lcTerminal)     // "kds.terminal": status posts to the POS terminals
Q_DECLARE_LOGGING_CATEGORY(lcTranslations) // "kds.translations": languages and texts
Q_DECLARE_LOGGING_CATEGORY(lcBoard)        // "kds.board": the store, the board and its alerts
Q_DECLARE_LOGGING_CATEGORY(lcApp)          // "kds.app": start-up, platform and crash reports
