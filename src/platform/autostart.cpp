/*
 * Writes a desktop entry that starts the program when the user's session begins. enable() checks
 * its input, creates the autostart directory, builds the text with desktopEntry() and saves it at
 * entryPath(). Command arguments pass through two layers, Exec quoting and then value escaping,
 * and the layers must stay in that order. whyNotInstalled() is a separate check that enable() does
 * not call.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The Exec key's own quoting: every argument in double quotes, with " ` $ \ escaped
// inside them, and "%" doubled so it is never read as a field code.
QString quoteExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Turns 50% into 50%%.
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString escapeValue(QString value)
{
    // Backslashes go first, otherwise those added for newlines, returns and tabs would be doubled
    // too. An argument a$b, quoted as a\$b, ends up as a\\$b in the file.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    value.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    value.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return value;
}

} // namespace

QString Autostart::autostartDir()
{
    // GenericConfigLocation honours XDG_CONFIG_HOME.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart");
}

// An empty result means the program's directory is one of installDirs, otherwise the text gives
// the reason.
QString Autostart::whyNotInstalled(const QString &executablePath, const QStringList &installDirs)
{
    // Resolves links so that two paths to one directory compare equal. canonicalFilePath() is
    // empty for a path that does not exist, hence the fall back to a cleaned path.
    const auto canonical = [](const QString &path) {
        const QString resolved = QFileInfo(path).canonicalFilePath();
        return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
    };
    const QString programDir = canonical(QFileInfo(executablePath).absolutePath());
    for (const QString &dir : installDirs) {
        // The directory must match exactly: a program in /opt/app/bin is not accepted for
        // /opt/app.
        if (!dir.isEmpty() && canonical(dir) == programDir)
            return QString();
    }
    return QStringLiteral("%1 is not where the program is installed (%2), so no entry was "
                          "written for it")
            .arg(executablePath, installDirs.join(QStringLiteral(", ")));
}

QString Autostart::entryPath(const QString &applicationName)
{
    // The name alone decides the file, so enabling again under the same name replaces the earlier
    // entry.
    return autostartDir() + QLatin1Char('/') + applicationName + QStringLiteral(".desktop");
}

QString Autostart::desktopEntry(const QString &applicationName, const QString &executablePath,
                                const QStringList &arguments)
{
    // Quoting each part before joining keeps an argument with spaces in one piece.
    QStringList command{ quoteExecArgument(executablePath) };
    for (const QString &argument : arguments)
        command.append(quoteExecArgument(argument));
    // Both values are filled in one pass, so a "%1" or "%%" within the command stays as it is.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=%1\n"
                          "Comment=Kitchen display\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "Hidden=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
            .arg(escapeValue(applicationName), escapeValue(command.join(QLatin1Char(' '))));
}

bool Autostart::enable(const QString &applicationName, const QString &executablePath,
                       QString *error)
{
    return enable(applicationName, executablePath, {}, error);
}

bool Autostart::enable(const QString &applicationName, const QString &executablePath,
                       const QStringList &arguments, QString *error)
{
    // error may be null. Returning false lets a failed step report and leave in one statement.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // A slash would make entryPath() point into another directory.
    if (applicationName.isEmpty() || applicationName.contains(QLatin1Char('/')))
        return fail(QStringLiteral("Invalid application name \"%1\"").arg(applicationName));
    if (executablePath.isEmpty() || executablePath.contains(QLatin1Char('\n')))
        return fail(QStringLiteral("Invalid executable path \"%1\"").arg(executablePath));
    if (!QDir().mkpath(autostartDir()))
        return fail(QStringLiteral("Cannot create %1").arg(autostartDir()));
    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves an
    // earlier entry intact.
    QSaveFile file(entryPath(applicationName));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(desktopEntry(applicationName, executablePath, arguments).toUtf8());
    // A failed write also surfaces here, since commit() returns false after a write error.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
