#pragma once

#include <QString>
#include <QStringList>

// Launch at login the Linux desktop way: an XDG autostart entry in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart by default), written at every
// start so a moved program or a disabled entry is put right; but only by a program that runs
// from where it is installed, so a try from a build tree never becomes what starts at login.
class Autostart
{
public:
    static QString autostartDir();
    // Why an entry for the program at executablePath must not be written: "" when it lies in
    // one of the folders the program is installed to (links followed), else the reason.
    static QString whyNotInstalled(const QString &executablePath, const QStringList &installDirs);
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
