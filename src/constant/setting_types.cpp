/*
 * Turns each settings enumeration into its member name, one overload and one switch per type.
 * fromMemberName() in the header calls these overloads to read a text back, so both directions
 * share one spelling. Changing a text here makes values stored under the old one unreadable.
 */
#include "setting_types.h"

QString memberName(ReceiveTypes value)
{
    switch (value) {
    case ReceiveTypes::automatic:
        return QStringLiteral("automatic");
    case ReceiveTypes::manual:
        return QStringLiteral("manual");
    }
    // No switch has a default, so the compiler can warn about a member without a case. Getting
    // here with a value cast from outside the enumeration is undefined behaviour.
    Q_UNREACHABLE();
}

QString memberName(PositionTypes value)
{
    switch (value) {
    case PositionTypes::left:
        return QStringLiteral("left");
    case PositionTypes::right:
        return QStringLiteral("right");
    }
    Q_UNREACHABLE();
}

QString memberName(ManagementTypes value)
{
    switch (value) {
    case ManagementTypes::single:
        return QStringLiteral("single");
    case ManagementTypes::bulk:
        return QStringLiteral("bulk");
    case ManagementTypes::singleBulk:
        return QStringLiteral("singleBulk");
    }
    Q_UNREACHABLE();
}

QString memberName(ShowTypes value)
{
    switch (value) {
    case ShowTypes::click:
        return QStringLiteral("click");
    // The one member whose text differs from its C++ spelling: auto_ gives "auto".
    case ShowTypes::auto_:
        return QStringLiteral("auto");
    case ShowTypes::off:
        return QStringLiteral("off");
    }
    Q_UNREACHABLE();
}

QString memberName(ScrollType value)
{
    switch (value) {
    case ScrollType::horizontal:
        return QStringLiteral("horizontal");
    case ScrollType::vertical:
        return QStringLiteral("vertical");
    }
    Q_UNREACHABLE();
}

QString memberName(SendNotfToTerminal value)
{
    switch (value) {
    case SendNotfToTerminal::enabled:
        return QStringLiteral("enabled");
    case SendNotfToTerminal::disabled:
        return QStringLiteral("disabled");
    }
    Q_UNREACHABLE();
}

QString memberName(ErrorType value)
{
    switch (value) {
    case ErrorType::version:
        return QStringLiteral("version");
    case ErrorType::languages:
        return QStringLiteral("languages");
    case ErrorType::translations:
        return QStringLiteral("translations");
    }
    Q_UNREACHABLE();
}
