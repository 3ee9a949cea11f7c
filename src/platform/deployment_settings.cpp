/*
 * Collects the start-up settings from the command line, the environment and an INI file, checks
 * them and hands back either a complete DeploymentSettings or an error text. load() wraps the
 * three in Sources, whose find() picks the winning value and keeps its origin for messages; what
 * none of them sets keeps its default. The command-line values a start at login has to repeat are
 * gathered in m_launchArguments. load() and helpText() share one option table, and describe() sums
 * up the result in one line without showing the debug password.
 */
#include "platform/deployment_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Where a value came from, for error messages.
struct Found
{
    QString value;
    // For example "--port", "KDS_INTAKE_PORT" or "intakePort in" followed by the config file's
    // path.
    QString origin;
};

// The option names are defined only here. load() and helpText() each build their own copy, and
// load() also tells options apart by the address of these members.
struct Options
{
    QCommandLineOption dataDir{ QStringLiteral("data-dir"),
                                QStringLiteral("Folder of the settings, orders and crash reports."),
                                QStringLiteral("DIR") };
    QCommandLineOption bind{ QStringLiteral("bind"),
                             QStringLiteral("Fixed address for the order intake server."),
                             QStringLiteral("ADDRESS") };
    QCommandLineOption port{ QStringLiteral("port"),
                             QStringLiteral("Port of the order intake server (default 8101)."),
                             QStringLiteral("N") };
    QCommandLineOption terminalPort{ QStringLiteral("terminal-port"),
                                     QStringLiteral("Port of the POS terminals (default 8100)."),
                                     QStringLiteral("N") };
    QCommandLineOption pickupPort{ QStringLiteral("pickup-port"),
                                   QStringLiteral("Port of the guests' pickup page (default "
                                                  "8102, 0 turns it off)."),
                                   QStringLiteral("N") };
    QCommandLineOption translations{ QStringLiteral("translations"),
                                     QStringLiteral("Base address of the translation files."),
                                     QStringLiteral("URL") };
    QCommandLineOption kitName{ QStringLiteral("kit-name"),
                                QStringLiteral("Store the kit's name before the first screen."),
                                QStringLiteral("NAME") };
    QCommandLineOption kitLanguage{ QStringLiteral("kit-language"),
                                    QStringLiteral("Store the kit's language code before the "
                                                   "first screen."),
                                    QStringLiteral("CODE") };
    QCommandLineOption noAutostart{ QStringLiteral("no-autostart"),
                                    QStringLiteral("Do not register the program to start at "
                                                   "login.") };
    QCommandLineOption exportOrders{ QStringLiteral("export-orders"),
                                     QStringLiteral("Write the stored orders as one JSON array to "
                                                    "FILE (- for standard output) and exit."),
                                     QStringLiteral("FILE") };
    QCommandLineOption exportServiceTimes{
        QStringLiteral("export-service-times"),
        QStringLiteral("Write the finished station blocks' speed of service as CSV to FILE (- for "
                       "standard output) and exit."),
        QStringLiteral("FILE") };
};

// Keeps references only, so the parser, environment and config must outlive it; load() holds all
// three as locals or parameters.
class Sources
{
public:
    Sources(const QCommandLineParser &parser, const QProcessEnvironment &environment,
            const QSettings &config)
        : m_parser(parser), m_environment(environment), m_config(config)
    {
    }

    // Command line, then environment, then config file; an empty value counts as unset.
    std::optional<Found> find(const QCommandLineOption *option, const QString &variable,
                              const QString &configKey) const
    {
        // option is null for a setting that has no command-line form. An option given with an
        // empty value falls through to the environment instead of clearing the setting.
        if (option && m_parser.isSet(*option)) {
            const QString value = m_parser.value(*option);
            if (!value.isEmpty())
                return Found{ value, QStringLiteral("--") + option->names().constFirst() };
        }
        const QString fromEnvironment = m_environment.value(variable);
        if (!fromEnvironment.isEmpty())
            return Found{ fromEnvironment, variable };
        const QVariant fromConfig = m_config.value(configKey);
        // An unquoted value with commas comes back as a list; put it back together.
        const QString configValue = fromConfig.typeId() == QMetaType::QStringList
                ? fromConfig.toStringList().join(QLatin1Char(','))
                : fromConfig.toString();
        // The origin names both key and file, so a message about a bad value leads to the place
        // where it has to be changed.
        if (!configValue.isEmpty())
            return Found{ configValue,
                          QStringLiteral("%1 in %2").arg(configKey, m_config.fileName()) };
        return std::nullopt;
    }

private:
    const QCommandLineParser &m_parser;
    const QProcessEnvironment &m_environment;
    const QSettings &m_config;
};

// lowest: 0 where 0 turns the listener off.
std::optional<quint16> parsePort(const Found &found, const QString &what, QString *error,
                                 uint lowest = 1)
{
    // error must not be null here. Blanks around the number are accepted, so " 8101 " gives 8101,
    // while "-1", "0x10" and "65536" are refused; "0" passes only where lowest is 0.
    bool ok = false;
    const uint port = found.value.trimmed().toUInt(&ok, 10);
    if (!ok || port < lowest || port > 65535) {
        *error = QStringLiteral("Invalid %1 \"%2\" (from %3): expected a whole number from %4 to "
                                "65535")
                         .arg(what, found.value, found.origin)
                         .arg(lowest);
        return std::nullopt;
    }
    // The range check above makes this narrowing lossless.
    return static_cast<quint16>(port);
}

// Help and version are not added here, because load() needs the option objects that
// addHelpOption() and addVersionOption() return.
void addOptions(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(QStringLiteral("Kitchen display"));
    parser.addOptions({ options.dataDir, options.bind, options.port, options.terminalPort,
                        options.pickupPort, options.translations, options.kitName, options.kitLanguage,
                        options.noAutostart, options.exportOrders });
    parser.addOption(options.exportServiceTimes);
}

// Drops a user name and password written into the address, so that describe() does not show them.
QString withoutUserInfo(const QString &url)
{
    return QUrl(url).toString(QUrl::RemoveUserInfo);
}

} // namespace

QString DeploymentSettings::defaultTranslationUrl()
{
    return QStringLiteral("qrc:/translations");
}

QString DeploymentSettings::defaultConfigPath()
{
    // The generic location contains no application name, so the file's path does not depend on how
    // the program is named.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/kds.conf");
}

QString DeploymentSettings::defaultDataDir()
{
    // This path is derived from the organization and application names, so they must be set before
    // a DeploymentSettings is constructed or loaded.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Starts from the defaults; load() then overwrites only what it finds.
DeploymentSettings::DeploymentSettings()
    : m_translationUrl(defaultTranslationUrl()), m_dataDir(defaultDataDir())
{
}

std::optional<DeploymentSettings> DeploymentSettings::load(const QStringList &arguments,
                                                           const QProcessEnvironment &environment,
                                                           const QString &configPath,
                                                           QString *error)
{
    // Gives parsePort() a place for its text even when the caller passed no error pointer.
    QString message;
    // Every failure in load() leaves through this, so the caller gets no half-filled settings.
    const auto fail = [&](const QString &text) -> std::optional<DeploymentSettings> {
        if (error)
            *error = text;
        return std::nullopt;
    };

    const Options options;
    QCommandLineParser parser;
    addOptions(parser, options);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // parse() only reports, where process() would print and exit by itself. The first element of
    // arguments is taken as the program name and skipped.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument \"%1\"")
                            .arg(parser.positionalArguments().constFirst()));

    // A missing file is no error and simply supplies no values; one that exists but cannot be read
    // must not pass for a missing one, or its settings would be dropped silently.
    if (!configPath.isEmpty() && QFileInfo::exists(configPath)
        && !QFileInfo(configPath).isReadable())
        return fail(QStringLiteral("Cannot read the configuration file %1").arg(configPath));
    const QSettings config(configPath, QSettings::IniFormat);
    // Also catches a file that can be opened but is not well-formed.
    if (config.status() != QSettings::NoError)
        return fail(QStringLiteral("Cannot read the configuration file %1").arg(configPath));

    const Sources sources(parser, environment, config);
    DeploymentSettings settings;
    // Help and version are only noted; acting on them is left to the caller. The checks below
    // still run, so a bad port fails the load even together with --help.
    settings.m_helpRequested = parser.isSet(help);
    settings.m_versionRequested = parser.isSet(version);
    // Problems with the keys are kept in the settings and do not fail the load, unlike a bad port
    // or address.
    settings.m_keyMap = KeyMap::fromSettings(config, &settings.m_keyProblems);

    if (const auto found = sources.find(&options.dataDir, QStringLiteral("KDS_DATA_DIR"),
                                        QStringLiteral("dataDir")))
        settings.m_dataDir = found->value;
    if (const auto found = sources.find(&options.bind, QStringLiteral("KDS_BIND_ADDRESS"),
                                        QStringLiteral("bindAddress"))) {
        // Only an address literal can be bound; a name would fail later and less clearly.
        if (QHostAddress(found->value).isNull())
            return fail(QStringLiteral("Invalid bind address \"%1\" (from %2): expected an IP "
                                       "address such as 127.0.0.1")
                                .arg(found->value, found->origin));
        // Stored as text. When no address is set, describe() calls it "(discovered)".
        settings.m_bindAddress = found->value;
    }
    if (const auto found = sources.find(&options.port, QStringLiteral("KDS_INTAKE_PORT"),
                                        QStringLiteral("intakePort"))) {
        // Only the outcome is tested; on failure message already names the value, its origin and
        // the allowed range.
        const auto port = parsePort(*found, QStringLiteral("intake port"), &message);
        if (!port)
            return fail(message);
        settings.m_intakePort = *port;
    }
    if (const auto found = sources.find(&options.terminalPort, QStringLiteral("KDS_TERMINAL_PORT"),
                                        QStringLiteral("terminalPort"))) {
        const auto port = parsePort(*found, QStringLiteral("terminal port"), &message);
        if (!port)
            return fail(message);
        settings.m_terminalPort = *port;
    }
    if (const auto found = sources.find(&options.pickupPort, QStringLiteral("KDS_PICKUP_PORT"),
                                        QStringLiteral("pickupPort"))) {
        // Here 0 is a valid value, the one that turns the pickup page off, so the lowest port
        // passed is 0 instead of the default 1.
        const auto port = parsePort(*found, QStringLiteral("pickup port"), &message, 0);
        if (!port)
            return fail(message);
        settings.m_pickupPort = *port;
    }
    if (const auto found = sources.find(&options.translations, QStringLiteral("KDS_TRANSLATION_URL"),
                                        QStringLiteral("translationUrl")))
        settings.m_translationUrl = found->value;
    // No option is passed, so this value and the debug password come from the environment or the
    // file alone and never enter m_launchArguments.
    if (const auto found = sources.find(nullptr, QStringLiteral("KDS_CRASH_REPORT_URL"),
                                        QStringLiteral("crashReportUrl")))
        settings.m_crashReportUrl = found->value;
    if (const auto found = sources.find(nullptr, QStringLiteral("KDS_DEBUG_PASSWORD"),
                                        QStringLiteral("debugPassword")))
        settings.m_debugPassword = found->value;

    // The kit form never stores an empty name or language; neither does the command line.
    if (parser.isSet(options.kitName)) {
        if (parser.value(options.kitName).isEmpty())
            return fail(QStringLiteral("--kit-name needs a non-empty name"));
        settings.m_kitName = parser.value(options.kitName);
    }
    if (parser.isSet(options.kitLanguage)) {
        if (parser.value(options.kitLanguage).isEmpty())
            return fail(QStringLiteral("--kit-language needs a language code"));
        settings.m_kitLanguage = parser.value(options.kitLanguage);
    }
    // On unless --no-autostart is given; neither the environment nor the config file is asked.
    settings.m_autostart = !parser.isSet(options.noAutostart);
    // Only values typed on the command line are repeated: the config file is read again at each
    // start, and values from the environment are not copied. The kit options and exports are left
    // out, so a login start neither stores the kit's name again nor exports and exits. The order
    // is that of this list, not the typed one.
    for (const QCommandLineOption *option : { &options.dataDir, &options.bind, &options.port,
                                              &options.terminalPort, &options.pickupPort,
                                              &options.translations }) {
        // An empty value counted as unset in find(), so it is not passed on either.
        if (!parser.isSet(*option) || parser.value(*option).isEmpty())
            continue;
        // Run in /srv/kds, "--port 8201 --data-dir orders" becomes the four entries "--data-dir",
        // "/srv/kds/orders", "--port", "8201".
        QString value = parser.value(*option);
        // Login starts the program elsewhere than the installer's shell did.
        if (option == &options.dataDir)
            value = QFileInfo(value).absoluteFilePath();
        // Name and value are separate entries, so a value with blanks needs no quoting here.
        settings.m_launchArguments << QStringLiteral("--") + option->names().constFirst() << value;
    }
    if (parser.isSet(options.exportOrders)) {
        // "-" passes as an ordinary value and is stored unchanged; only an empty name is refused.
        // The service-times export below follows the same rule.
        if (parser.value(options.exportOrders).isEmpty())
            return fail(QStringLiteral("--export-orders needs a file name or -"));
        settings.m_exportOrders = parser.value(options.exportOrders);
    }
    if (parser.isSet(options.exportServiceTimes)) {
        if (parser.value(options.exportServiceTimes).isEmpty())
            return fail(QStringLiteral("--export-service-times needs a file name or -"));
        settings.m_exportServiceTimes = parser.value(options.exportServiceTimes);
    }
    return settings;
}

std::optional<DeploymentSettings> DeploymentSettings::fromProcess(QString *error)
{
    // Needs an existing QCoreApplication, which supplies the arguments.
    return load(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment(),
                defaultConfigPath(), error);
}

QString DeploymentSettings::helpText()
{
    // Sets up the parser as load() does but parses nothing, so the text can be had even when the
    // arguments are faulty.
    const Options options;
    QCommandLineParser parser;
    addOptions(parser, options);
    parser.addHelpOption();
    parser.addVersionOption();
    return parser.helpText();
}

// Shows the values in effect, whatever source they came from. The debug password appears only as
// set or not set, and pickup port 0 reads as "off".
QString DeploymentSettings::describe() const
{
    // Built by joining, not arg(), so a "%1" inside a path is never substituted again.
    const QStringList parts = {
        QStringLiteral("data folder ") + m_dataDir,
        QStringLiteral("bind address ")
                + (m_bindAddress.isEmpty() ? QStringLiteral("(discovered)") : m_bindAddress),
        QStringLiteral("intake port ") + QString::number(m_intakePort),
        QStringLiteral("terminal port ") + QString::number(m_terminalPort),
        QStringLiteral("pickup port ")
                + (m_pickupPort == 0 ? QStringLiteral("off") : QString::number(m_pickupPort)),
        QStringLiteral("translations ") + withoutUserInfo(m_translationUrl),
        QStringLiteral("crash reports ")
                + (m_crashReportUrl.isEmpty() ? QStringLiteral("(kept in the data folder)")
                                              : withoutUserInfo(m_crashReportUrl)),
        QStringLiteral("debug password ")
                + (m_debugPassword.isEmpty() ? QStringLiteral("not set") : QStringLiteral("set")),
    };
    return parts.join(QStringLiteral(", "));
}
