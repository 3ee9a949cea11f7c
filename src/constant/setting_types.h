#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Enumerations whose values are stored (and compared) by member name. memberName() gives
// the exact stored text; fromMemberName() reads it back, std::nullopt for any other text.

enum class ReceiveTypes { automatic, manual };
enum class PositionTypes { left, right };
enum class ManagementTypes { single, bulk, singleBulk };
// "auto" is a C++ keyword, so its member is spelt auto_; the stored name stays "auto".
enum class ShowTypes { click, auto_, off };
enum class ScrollType { horizontal, vertical };
enum class SendNotfToTerminal { enabled, disabled };
// Not stored: the error kind of the splash screen.
enum class ErrorType { version, languages, translations };

QString memberName(ReceiveTypes value);
QString memberName(PositionTypes value);
QString memberName(ManagementTypes value);
QString memberName(ShowTypes value);
QString memberName(ScrollType value);
QString memberName(SendNotfToTerminal value);
QString memberName(ErrorType value);

// Every member in declaration order.
template<typename E>
struct EnumMembers;

template<>
struct EnumMembers<ReceiveTypes>
{
    static constexpr std::array values{ ReceiveTypes::automatic, ReceiveTypes::manual };
};

template<>
struct EnumMembers<PositionTypes>
{
    static constexpr std::array values{ PositionTypes::left, PositionTypes::right };
};

template<>
struct EnumMembers<ManagementTypes>
{
    static constexpr std::array values{ ManagementTypes::single, ManagementTypes::bulk,
                                        ManagementTypes::singleBulk };
};

template<>
struct EnumMembers<ShowTypes>
{
    static constexpr std::array values{ ShowTypes::click, ShowTypes::auto_, ShowTypes::off };
};

template<>
struct EnumMembers<ScrollType>
{
    static constexpr std::array values{ ScrollType::horizontal, ScrollType::vertical };
};

template<>
struct EnumMembers<SendNotfToTerminal>
{
    static constexpr std::array values{ SendNotfToTerminal::enabled,
                                        SendNotfToTerminal::disabled };
};

template<>
struct EnumMembers<ErrorType>
{
    static constexpr std::array values{ ErrorType::version, ErrorType::languages,
                                        ErrorType::translations };
};

// Exact, case-sensitive match: a stored text outside the member names matches none.
template<typename E>
std::optional<E> fromMemberName(QStringView name)
{
    for (E value : EnumMembers<E>::values) {
        if (memberName(value) == name)
            return value;
    }
    return std::nullopt;
}
