/*
 * Defines the logging categories that the header declares, so each has exactly one definition.
 */
#include "debug/log_categories.h"

Q_LOGGING_CATEGORY(lcIntake, "kds.intake")
Q_LOGGING_CATEGORY(lcStorage, "kds.storage")
Q_LOGGING_CATEGORY(lcTerminal, "kds.terminal")
Q_LOGGING_CATEGORY(lcTranslations, "kds.translations")
Q_LOGGING_CATEGORY(lcBoard, "kds.board")
Q_LOGGING_CATEGORY(lcApp, "kds.app")
