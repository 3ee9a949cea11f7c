/*
 * Maps key combinations to commands. The constructor binds the defaults, fromSettings() replaces
 * the keys of the commands it finds configured, and commandFor() looks up a pressed key. Binding
 * and lookup both pass the key through normalised(), and must keep doing so or bound keys would
 * not be found. The names accepted in the settings come from the enumerators, so renaming one
 * changes what a settings file may say.
 */
#include "key_map.h"

#include <QKeySequence>
#include <QMetaEnum>
#include <QSettings>

#include <utility>

namespace {

using Command = KeyMap::Command;

// commandByName() searches this list too, so a command without an entry here could not be named in
// the settings.
const QList<std::pair<Command, QStringList>> &defaultBindings()
{
    static const QList<std::pair<Command, QStringList>> bindings{
        { Command::PreviousOrder, { QStringLiteral("Left") } },
        { Command::NextOrder, { QStringLiteral("Right") } },
        { Command::PreviousStation, { QStringLiteral("Up") } },
        { Command::NextStation, { QStringLiteral("Down") } },
        { Command::FirstOrder, { QStringLiteral("Home") } },
        { Command::LastOrder, { QStringLiteral("End") } },
        { Command::Bump,
          { QStringLiteral("Return"), QStringLiteral("Enter"), QStringLiteral("Space") } },
        { Command::Product1, { QStringLiteral("1") } },
        { Command::Product2, { QStringLiteral("2") } },
        { Command::Product3, { QStringLiteral("3") } },
        { Command::Product4, { QStringLiteral("4") } },
        { Command::Product5, { QStringLiteral("5") } },
        { Command::Product6, { QStringLiteral("6") } },
        { Command::Product7, { QStringLiteral("7") } },
        { Command::Product8, { QStringLiteral("8") } },
        { Command::Product9, { QStringLiteral("9") } },
        { Command::TabAll, { QStringLiteral("F1") } },
        { Command::TabCooking, { QStringLiteral("F2") } },
        { Command::TabDelay, { QStringLiteral("F3") } },
        { Command::TabAbort, { QStringLiteral("F4") } },
        { Command::TabReady, { QStringLiteral("F5") } },
        { Command::Recall, { QStringLiteral("Backspace") } },
        { Command::Close, { QStringLiteral("Esc") } },
    };
    return bindings;
}

// One key per name: a sequence of several chords ("Ctrl+K, Ctrl+L") is not a key.
std::optional<QKeyCombination> parseKey(const QString &name)
{
    const QKeySequence sequence = QKeySequence::fromString(name.trimmed(),
                                                           QKeySequence::PortableText);
    // The count is tested first, as an empty name gives a sequence with no chord to read.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return std::nullopt;
    return sequence[0];
}

std::optional<Command> commandByName(const QString &name)
{
    for (const auto &[command, keys] : defaultBindings()) {
        Q_UNUSED(keys)
        if (KeyMap::nameOf(command).compare(name, Qt::CaseInsensitive) == 0)
            return command;
    }
    return std::nullopt;
}

} // namespace

KeyMap::KeyMap()
{
    for (const auto &[command, keys] : defaultBindings())
        bind(command, keys);
}

void KeyMap::bind(Command command, const QStringList &keys)
{
    for (const QString &name : keys) {
        // Unreadable names are passed over. Since insert() replaces, a key has one command at a
        // time and the last binding wins.
        if (const auto key = parseKey(name))
            m_commands.insert(normalised(*key).toCombined(), command);
    }
}

// Other modifiers stay, so Ctrl+1 is not 1. Return and Enter also keep separate codes, which is
// why the default keys for Bump list both.
QKeyCombination KeyMap::normalised(QKeyCombination key)
{
    Qt::Key code = key.key();
    // A bump bar's keys often sit on the keypad: keypad Enter is the Enter key.
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, code);
}

KeyMap KeyMap::fromSettings(const QSettings &settings, QStringList *problems)
{
    KeyMap map;
    const QString prefix = QStringLiteral("keys/");
    QList<std::pair<Command, QStringList>> configured;
    for (const QString &fullKey : settings.allKeys()) {
        if (!fullKey.startsWith(prefix))
            continue;
        const QString name = fullKey.mid(prefix.size());
        const auto command = commandByName(name);
        if (!command) {
            if (problems)
                problems->append(QStringLiteral("Unknown key command \"%1\"").arg(name));
            continue;
        }
        // QSettings splits an unquoted value at its commas.
        const QVariant value = settings.value(fullKey);
        // An unquoted "Return, Space" arrives as a list, a quoted one as a single string that is
        // split here. parseKey() trims the blanks left around each name.
        QStringList keys = value.typeId() == QMetaType::QStringList
                ? value.toStringList()
                : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList valid;
        for (const QString &key : std::as_const(keys)) {
            if (parseKey(key))
                valid.append(key);
            else if (problems)
                problems->append(QStringLiteral("Unknown key \"%1\" for %2").arg(key.trimmed(), name));
        }
        // Added even when no key was readable; the command then loses its defaults and ends up
        // with no key.
        configured.append({ *command, valid });
    }
    // All clearing is done before any binding. If the settings hold two spellings of one command,
    // such as "bump" and "Bump", their keys add up instead of the second wiping out the first.
    for (const auto &[command, keys] : std::as_const(configured))
        map.m_commands.removeIf([command](const auto &entry) { return entry.value() == command; });
    // With "nextOrder=Space", Right is already unbound and Space now moves from Bump to NextOrder,
    // leaving Bump with Return and Enter. If two configured commands name the same key, the later
    // one gets it.
    for (const auto &[command, keys] : std::as_const(configured))
        map.bind(command, keys);
    return map;
}

KeyMap::Command KeyMap::commandFor(QKeyCombination key) const
{
    return m_commands.value(normalised(key).toCombined(), Command::None);
}

QStringList KeyMap::keysOf(Command command) const
{
    QStringList keys;
    for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it) {
        if (it.value() == command)
            keys.append(QKeySequence(QKeyCombination::fromCombined(it.key()))
                                .toString(QKeySequence::PortableText));
    }
    // The hash has no fixed order, so sorting keeps the result the same from run to run.
    keys.sort();
    return keys;
}

QString KeyMap::nameOf(Command command)
{
    const char *key = QMetaEnum::fromType<Command>().valueToKey(int(command));
    // A value outside the enum has no name. Returning here also keeps name[0] from indexing an
    // empty string.
    if (!key)
        return {};
    QString name = QString::fromLatin1(key);
    name[0] = name[0].toLower();
    return name;
}

int KeyMap::productNumber(Command command)
{
    if (command < Command::Product1 || command > Command::Product9)
        return 0;
    // Relies on Product1 to Product9 standing next to each other in the enum: Product3 is two past
    // Product1, which gives 3.
    return int(command) - int(Command::Product1) + 1;
}

int KeyMap::tabIndex(Command command)
{
    if (command < Command::TabAll || command > Command::TabReady)
        return -1;
    // The tab commands must likewise stay consecutive and in tab order; TabDelay gives 2.
    return int(command) - int(Command::TabAll);
}
