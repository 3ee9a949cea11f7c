/*
 * Checks the desktop entry that starts the program at login: where it is written, how path and
 * arguments are quoted, which input is refused and from which folders the program may register.
 * Each case points XDG_CONFIG_HOME at a temporary folder, calls Autostart and reads the file back.
 * The quoting is tested as a round trip through a small parser that acts as the launcher. The last
 * case runs the real program as a child process and checks its log and its configuration folder.
 */
#include "free_port.h"
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_Autostart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void folderFollowsXdgConfigHome();
    void writesTheEntry_data();
    void writesTheEntry();
    void rewrittenAtEveryStart();
    void refusesBadInput_data();
    void refusesBadInput();
    void argumentsSurviveTheExecLine_data();
    void argumentsSurviveTheExecLine();
    void onlyWhereTheProgramIsInstalled_data();
    void onlyWhereTheProgramIsInstalled();
    void aRunFromTheBuildTreeRegistersNothing();

private:
    // One folder serves all cases, so a file left by one would be seen by the next if init() did
    // not remove it.
    QTemporaryDir m_config;
};

void tst_Autostart::init()
{
    QVERIFY(m_config.isValid());
    // Set before anything asks for a path, because the entry's location is derived from this
    // variable. Without it the tests would write to the autostart folder of the user who runs
    // them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // Qt Test calls init() before every data row as well, so each row starts without an entry.
    QFile::remove(Autostart::entryPath(QStringLiteral("kds")));
}

void tst_Autostart::folderFollowsXdgConfigHome()
{
    QCOMPARE(Autostart::autostartDir(), m_config.path() + QStringLiteral("/autostart"));
    QCOMPARE(Autostart::entryPath(QStringLiteral("kds")),
             m_config.path() + QStringLiteral("/autostart/kds.desktop"));
}

void tst_Autostart::writesTheEntry_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("execLine");
    QTest::newRow("plain") << "/opt/kds/bin/kds" << R"(Exec="/opt/kds/bin/kds")";
    QTest::newRow("blank in the path") << "/home/chef/My Apps/kds"
                                       << R"(Exec="/home/chef/My Apps/kds")";
    // The Exec quoting escapes $ ` " \, then the string escaping doubles each backslash.
    QTest::newRow("dollar") << "/opt/$kds/kds" << R"(Exec="/opt/\\$kds/kds")";
    // Works in two steps: quoting the argument turns each inner quote into a backslash and a
    // quote, and escaping the string then doubles that backslash.
    QTest::newRow("quote") << R"(/opt/"k"/kds)" << R"(Exec="/opt/\\"k\\"/kds")";
    // A single percent sign starts a field code in an Exec line, so a literal one is written
    // twice.
    QTest::newRow("percent") << "/opt/100%/kds" << R"(Exec="/opt/100%%/kds")";
}

void tst_Autostart::writesTheEntry()
{
    QFETCH(QString, executable);
    QFETCH(QString, execLine);
    QString error;
    QVERIFY2(Autostart::enable(QStringLiteral("kds"), executable, &error), qPrintable(error));
    QFile file(Autostart::entryPath(QStringLiteral("kds")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting into lines lets the checks below match whole lines instead of text that merely
    // occurs somewhere. The group header has to be the very first line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=kds")));
    QVERIFY(lines.contains(QStringLiteral("Hidden=false")));
    QVERIFY(lines.contains(QStringLiteral("X-GNOME-Autostart-enabled=true")));
    QVERIFY2(lines.contains(execLine), qPrintable(lines.join(QLatin1Char('|'))));
}

void tst_Autostart::rewrittenAtEveryStart()
{
    // Opening a file for writing does not create its folder, and no entry has been written yet
    // when this case runs alone.
    QVERIFY(QDir().mkpath(Autostart::autostartDir()));
    QFile old(Autostart::entryPath(QStringLiteral("kds")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old entry differs in two ways, a path that is out of date and Hidden=true, which tells a
    // desktop to ignore the entry. The checks below want both gone, so the file has to be replaced
    // as a whole.
    old.write("[Desktop Entry]\nType=Application\nExec=/old/place/kds\nHidden=true\n");
    old.close();
    QVERIFY(Autostart::enable(QStringLiteral("kds"), QStringLiteral("/new/place/kds")));
    QFile file(Autostart::entryPath(QStringLiteral("kds")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("Exec=\"/new/place/kds\""));
    QVERIFY(!text.contains("Hidden=true"));
    QVERIFY(!text.contains("/old/place"));
}

void tst_Autostart::refusesBadInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("executable");
    QTest::newRow("empty name") << "" << "/opt/kds";
    // The name becomes part of the file's path, so this one would lead out of the autostart
    // folder.
    QTest::newRow("name with a slash") << "../kds" << "/opt/kds";
    QTest::newRow("empty path") << "kds" << "";
    // A line break would end the Exec value and turn the rest of the path into a key of its own.
    QTest::newRow("newline in the path") << "kds" << "/opt/kds\nExec=/bin/evil";
}

void tst_Autostart::refusesBadInput()
{
    QFETCH(QString, name);
    QFETCH(QString, executable);
    QString error;
    QVERIFY(!Autostart::enable(name, executable, &error));
    QVERIFY(!error.isEmpty());
    // A refusal leaves no file behind. This relies on init() having removed any earlier entry.
    QVERIFY(!QFile::exists(Autostart::entryPath(QStringLiteral("kds"))));
}

namespace {

// Reads an Exec value back as a desktop launcher does: the string escapes first, then the
// "%%" field code, then the quoting of arguments. Unquoted arguments end at a blank.
QStringList launcherArguments(const QString &value)
{
    // First pass: undoes the string escapes and the doubled percent signs. Two backslashes and a
    // dollar sign become one backslash and a dollar sign here, and the second pass reduces that to
    // the dollar sign.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += next == QLatin1Char('s') ? QLatin1Char(' ')
                    : next == QLatin1Char('n') ? QLatin1Char('\n')
                    : next == QLatin1Char('t') ? QLatin1Char('\t')
                    : next == QLatin1Char('r') ? QLatin1Char('\r')
                                               : next;
            continue;
        }
        if (c == QLatin1Char('%')) {
            // A lone percent sign would be a field code. The marker returned for it equals no
            // expected argument list, so the comparison fails and shows the cause.
            if (i + 1 >= value.size() || value.at(i + 1) != QLatin1Char('%'))
                return { QStringLiteral("<field code>") };
            ++i;
        }
        text += c;
    }

    QStringList arguments;
    QString current;
    // Tells an empty quoted argument from no argument at all: the opening quote already starts a
    // word, so a pair of quotes yields an empty string.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The closing quote ends the quoting but not the word; only a blank outside quotes
            // does that. Inside quotes a backslash escapes just four characters and otherwise
            // stays as it is.
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size()
                       && QStringLiteral("\"`$\\").contains(text.at(i + 1))) {
                current += text.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            // Several blanks in a row add nothing, because no word has begun between them.
            if (inWord)
                arguments.append(current);
            current.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                current += c;
        }
    }
    if (quoted)
        return { QStringLiteral("<open quote>") };
    // The last argument has no blank after it to end it, so it is added here.
    if (inWord)
        arguments.append(current);
    return arguments;
}

} // namespace

void tst_Autostart::argumentsSurviveTheExecLine_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("arguments");
    // Takes plain literals to keep the table short and reads them as UTF-8, which the non-ASCII
    // row needs.
    const auto row = [](const char *name, const char *executable,
                        std::initializer_list<const char *> arguments) {
        QStringList list;
        for (const char *argument : arguments)
            list.append(QString::fromUtf8(argument));
        QTest::newRow(name) << QString::fromUtf8(executable) << list;
    };
    row("no options", "/usr/bin/kds", {});
    row("every deployment option", "/usr/bin/kds",
        {"--data-dir", "/srv/kds", "--bind", "10.0.0.5", "--port", "9101", "--terminal-port",
         "9100", "--translations", "https://example.invalid/t?v=1&x=2"});
    row("blanks", "/home/chef/My Apps/kds", {"--data-dir", "/home/chef/Kitchen Data"});
    row("double quotes", "/opt/kds", {"--data-dir", "/srv/\"main\" kitchen"});
    row("single quote", "/opt/kds", {"--data-dir", "/srv/chef's"});
    // The second value is a backslash with s and a backslash with n, as typed characters. They
    // must not come back as a blank and a line break.
    row("backslashes", "/opt/kds", {"--data-dir", "C:\\kds\\data", "--translations", "\\s\\n"});
    row("percent", "/opt/kds", {"--translations", "http://h/%20a%%b%u", "--data-dir", "/100%"});
    row("dollar and backtick", "/opt/kds", {"--data-dir", "/srv/$HOME/`id`"});
    row("shell characters", "/opt/kds", {"--data-dir", "/srv/a;b|c&d<e>f~g*h?i#j(k)l"});
    // An argument may hold a line break, unlike the program's path. It has to be written as an
    // escape, or the entry would gain an extra line.
    row("line break and tab", "/opt/kds", {"--data-dir", "/srv/a\nb\tc\rd"});
    row("equals and brackets", "/opt/kds", {"--data-dir", "/srv/[x]=y{z}"});
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of the next piece is one.
    row("non-ASCII", "/opt/kds", {"--data-dir", "/srv/K\xc3\xbc" "che"});
    // The empty value has to survive as an argument of its own, or the option would be left
    // without its value.
    row("empty value", "/opt/kds", {"--data-dir", ""});
}

void tst_Autostart::argumentsSurviveTheExecLine()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, arguments);
    QString error;
    QVERIFY2(Autostart::enable(QStringLiteral("kds"), executable, arguments, &error),
             qPrintable(error));
    QFile file(Autostart::entryPath(QStringLiteral("kds")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString exec;
    int execLines = 0;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec="))) {
            exec = line.mid(5);
            ++execLines;
        }
    }
    QCOMPARE(execLines, 1);
    // Compares what a launcher would pass on, not the text of the line, so the case holds however
    // the writer chooses to quote.
    QCOMPARE(launcherArguments(exec), QStringList{ executable } + arguments);
}

void tst_Autostart::onlyWhereTheProgramIsInstalled_data()
{
    QTest::addColumn<QString>("program"); // under the test's own folder
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<bool>("writes");

    QTest::newRow("installed") << QStringLiteral("usr/local/bin/kds") << QStringList{ QStringLiteral("usr/local/bin") } << true;
    QTest::newRow("the package's folder") << QStringLiteral("usr/bin/kds")
                                          << QStringList{ QStringLiteral("usr/local/bin"), QStringLiteral("usr/bin") } << true;
    QTest::newRow("installed folder written with a trailing slash")
            << QStringLiteral("usr/bin/kds") << QStringList{ QStringLiteral("usr/bin/") } << true;
    // The link points to usr/bin, so links have to be resolved before the folders are compared.
    QTest::newRow("through a link to the installed folder")
            << QStringLiteral("link/kds") << QStringList{ QStringLiteral("usr/bin") } << true;
    QTest::newRow("a build tree") << QStringLiteral("work/kds/build/src/kds") << QStringList{ QStringLiteral("usr/bin") }
                                  << false;
    // The path begins with the same characters as usr/bin, so a plain text prefix test would
    // accept it wrongly.
    QTest::newRow("a folder whose name only starts like it")
            << QStringLiteral("usr/bin2/kds") << QStringList{ QStringLiteral("usr/bin") } << false;
    QTest::newRow("no installed folder known") << QStringLiteral("usr/bin/kds") << QStringList() << false;
}

// The entry names the program by its path: one in a build tree, or anywhere but where it
// is installed, would start whatever lies there at every login.
void tst_Autostart::onlyWhereTheProgramIsInstalled()
{
    QFETCH(QString, program);
    QFETCH(QStringList, installed);
    QFETCH(bool, writes);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Only the folders are created, never a program file, so the answer has to come from the
    // location alone.
    for (const QString &dir : { QStringLiteral("usr/local/bin"), QStringLiteral("usr/bin"),
                                QStringLiteral("usr/bin2"), QStringLiteral("work/kds/build/src") })
        QVERIFY(QDir(root.path()).mkpath(dir));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("usr/bin")), root.filePath(QStringLiteral("link"))));
    QStringList dirs;
    for (const QString &dir : installed)
        dirs.append(root.filePath(dir));
    // An empty reason means installed. Otherwise the text has to name the program's path, so that
    // a reader of the log can see which one was meant.
    const QString reason = Autostart::whyNotInstalled(root.filePath(program), dirs);
    QCOMPARE(reason.isEmpty(), writes);
    if (!writes)
        QVERIFY2(reason.contains(root.filePath(program)), qPrintable(reason));
}

// An installer runs the program from its build tree to try it: no entry for that path, and
// the log says why.
void tst_Autostart::aRunFromTheBuildTreeRegistersNothing()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets its own configuration folder, so an entry written by mistake would land under
    // root, where the last check looks for it.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KDS_HEADLESS"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // Both output channels arrive in one stream, so it does not matter which of them the log uses.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KDS_BINARY),
                  { QStringLiteral("--data-dir"), root.filePath(QStringLiteral("data")),
                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QString::number(freePort()), QStringLiteral("--pickup-port"), QStringLiteral("0"),
                    QStringLiteral("--kit-name"), QStringLiteral("Try"),
                    QStringLiteral("--kit-language"), QStringLiteral("en") });
    QVERIFY(program.waitForStarted(10000));
    // A failing QVERIFY returns from the function at once, so the program is stopped by a guard.
    // The guard is destroyed before the process object and the temporary folder, so the child has
    // ended by the time its files are deleted.
    const auto stop = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
    QByteArray output;
    // Launch at login is set up before the start's summary ("data folder ...") is logged.
    QVERIFY2(QTest::qWaitFor([&] {
                 // Output can arrive in pieces, so it is collected before it is searched. An early
                 // exit also ends the wait, and the checks below then fail with the output instead
                 // of after the full 20 seconds.
                 output += program.readAll();
                 return output.contains("data folder ") || program.state() == QProcess::NotRunning;
             }, 20000),
             output.constData());
    QVERIFY2(output.contains("Launch at login not set up"), output.constData());
    QVERIFY2(output.contains(QFile::encodeName(QStringLiteral(KDS_BINARY))), output.constData());
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("config/autostart/kds.desktop"))));
}

QTEST_GUILESS_MAIN(tst_Autostart)
#include "tst_autostart.moc"
