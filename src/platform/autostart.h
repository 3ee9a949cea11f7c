#pragma once

#include <QString>
#include <QStringList>

// Launch at login the Linux desktop way: an XDG autostart entry in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart by default), written at every
// start so a moved program or a disabled entry is put right.
class Autostart
{
public:
    static QString autostartDir();
    static QString entryPath(const QString &applicationName);
    // The .desktop file text that starts executablePath with arguments. Each goes into the
    // Exec key quoted by the Desktop Entry rules, so any text (blanks, quotes, backslashes,
    // "%", line breaks) reaches the program unchanged.
    static QString desktopEntry(const QString &applicationName, const QString &executablePath,
                                const QStringList &arguments = {});
    // Writes (replacing) the entry; false with *error when it cannot be written.
    static bool enable(const QString &applicationName, const QString &executablePath,
                       QString *error = nullptr);
    static bool enable(const QString &applicationName, const QString &executablePath,
                       const QStringList &arguments, QString *error = nullptr);
};
