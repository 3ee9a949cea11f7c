/*
 * Builds the fixed lists of text sizes, sounds and day counts. Each accessor keeps its list in a
 * function-local static, so the list is built on the first call and later calls return a reference
 * to the same const object.
 */
#include "choice_tables.h"

namespace Constant {

namespace {

// Runs once for each of the two sound tables, so an entry added here shows up in both, at the same
// place.
QList<Sound> soundChoices()
{
    return {
        { QStringLiteral("kds_silent"), QString() },
        { QStringLiteral("Back notification"), QStringLiteral("assets/sounds/back.wav") },
        { QStringLiteral("Bell alert"), QStringLiteral("assets/sounds/bell.wav") },
        { QStringLiteral("Door bell alert"), QStringLiteral("assets/sounds/door_bell.wav") },
        { QStringLiteral("Pop notification"), QStringLiteral("assets/sounds/pop_alert.mp3") },
        { QStringLiteral("Remove alert"), QStringLiteral("assets/sounds/remove.wav") },
    };
}

} // namespace

const QList<TextSize> &textSizes()
{
    static const QList<TextSize> table = {
        { QStringLiteral("kds_small"), -2 },
        { QStringLiteral("kds_medium"), 0 },
        { QStringLiteral("kds_large"), 2 },
        { QStringLiteral("kds_extra_large"), 4 },
    };
    return table;
}

const QList<Sound> &notificationSounds()
{
    static const QList<Sound> table = soundChoices();
    return table;
}

const QList<Sound> &abortSounds()
{
    static const QList<Sound> table = soundChoices();
    return table;
}

const QList<DateChoice> &dates()
{
    // The second text is the length in days: a week counts 7, so "3 week" gives 21, and a month is
    // a flat 30.
    static const QList<DateChoice> table = {
        { QStringLiteral("1 day"), QStringLiteral("1") },
        { QStringLiteral("2 day"), QStringLiteral("2") },
        { QStringLiteral("3 day"), QStringLiteral("3") },
        { QStringLiteral("4 day"), QStringLiteral("4") },
        { QStringLiteral("5 day"), QStringLiteral("5") },
        { QStringLiteral("6 day"), QStringLiteral("6") },
        { QStringLiteral("1 week"), QStringLiteral("7") },
        { QStringLiteral("2 week"), QStringLiteral("14") },
        { QStringLiteral("3 week"), QStringLiteral("21") },
        { QStringLiteral("1 month"), QStringLiteral("30") },
    };
    return table;
}

} // namespace Constant
