#pragma once

#include <QHash>
#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QSettings;

// What each key of the keyboard (or a bump bar, which the PC sees as one) does on the board.
// The defaults suit a plain keyboard; the "[keys]" group of kds.conf rebinds any command by
// its name to one or more Qt key-sequence names ("bump=Return, Space"). A command named in
// kds.conf loses its default keys, and a key named there is taken from any default command
// that had it, so a bump bar can be mapped without clashes. Keypad keys count as the same key
// off the keypad.
class KeyMap
{
    Q_GADGET
public:
    enum class Command {
        None,
        PreviousOrder,
        NextOrder,
        PreviousStation,
        NextStation,
        FirstOrder,
        LastOrder,
        Bump,
        Product1,
        Product2,
        Product3,
        Product4,
        Product5,
        Product6,
        Product7,
        Product8,
        Product9,
        TabAll,
        TabCooking,
        TabDelay,
        TabAbort,
        TabReady,
        Recall,
        Close,
    };
    Q_ENUM(Command)

    KeyMap(); // the defaults

    // The defaults with the "keys" group of the settings applied. Names that are not
    // commands, and key names Qt cannot read, are skipped and described in *problems.
    static KeyMap fromSettings(const QSettings &settings, QStringList *problems = nullptr);

    Command commandFor(QKeyCombination key) const;
    // The keys of a command, in their portable names, for messages and the README.
    QStringList keysOf(Command command) const;

    // The command's name in kds.conf ("nextOrder", "product3").
    static QString nameOf(Command command);
    // 1 to 9 for a product command, 0 otherwise.
    static int productNumber(Command command);
    // 0 to 4 for a tab command, -1 otherwise.
    static int tabIndex(Command command);

    friend bool operator==(const KeyMap &, const KeyMap &) = default;

private:
    void bind(Command command, const QStringList &keys);
    static QKeyCombination normalised(QKeyCombination key);

    QHash<int, Command> m_commands; // by QKeyCombination::toCombined()
};

// QML's KeyMap: the commands only (KeyMap.Bump), for the board's key handling. KeyMap itself
// stays a plain value; registered as it is, QML would take it for a value type.
namespace KeyMapForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(KeyMap)
QML_NAMED_ELEMENT(KeyMap)
QML_UNCREATABLE("commands only")
} // namespace KeyMapForeign
