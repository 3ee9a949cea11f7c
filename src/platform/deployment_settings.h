#pragma once

#include "platform/key_map.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// Settings an installer decides, read once at start. Each comes from, in order of
// precedence: the command line, an environment variable, the INI file "kds.conf" in the
// user's config folder, the built-in default.
//
//   kds.conf key     environment           command line
//   dataDir          KDS_DATA_DIR          --data-dir DIR
//   bindAddress      KDS_BIND_ADDRESS      --bind ADDRESS
//   intakePort       KDS_INTAKE_PORT       --port N
//   terminalPort     KDS_TERMINAL_PORT     --terminal-port N
//   pickupPort       KDS_PICKUP_PORT       --pickup-port N   (0: no pickup page)
//   translationUrl   KDS_TRANSLATION_URL   --translations URL
//   crashReportUrl   KDS_CRASH_REPORT_URL  -
//   debugPassword    KDS_DEBUG_PASSWORD    -
//
// The "[keys]" group of kds.conf binds the board's keys (KeyMap).
//
// An empty environment variable counts as unset. In kds.conf, quote a value that holds a
// comma. --kit-name, --kit-language, --no-autostart, --export-orders and
// --export-service-times exist only on the command line.
class DeploymentSettings
{
public:
    static constexpr quint16 DefaultIntakePort = 8101;
    static constexpr quint16 DefaultTerminalPort = 8100;
    static constexpr quint16 DefaultPickupPort = 8102;

    static QString defaultTranslationUrl(); // the copy bundled in the program
    static QString defaultConfigPath();     // "kds.conf" in the user's config folder
    static QString defaultDataDir();        // the platform's application data folder

    DeploymentSettings(); // every default

    // arguments[0] is the program name. On invalid input returns std::nullopt and sets
    // *error to a message for the user (it never holds the password).
    static std::optional<DeploymentSettings> load(const QStringList &arguments,
                                                  const QProcessEnvironment &environment,
                                                  const QString &configPath,
                                                  QString *error = nullptr);
    // The running process: its arguments, its environment and defaultConfigPath().
    static std::optional<DeploymentSettings> fromProcess(QString *error = nullptr);

    static QString helpText();

    QString translationUrl() const { return m_translationUrl; }
    QString crashReportUrl() const { return m_crashReportUrl; }
    QString debugPassword() const { return m_debugPassword; }
    bool hasDebugPassword() const { return !m_debugPassword.isEmpty(); }
    QString dataDir() const { return m_dataDir; }
    QString bindAddress() const { return m_bindAddress; } // empty: discover one
    quint16 intakePort() const { return m_intakePort; }
    quint16 terminalPort() const { return m_terminalPort; }
    quint16 pickupPort() const { return m_pickupPort; } // 0: the pickup page is off

    std::optional<QString> kitName() const { return m_kitName; }
    std::optional<QString> kitLanguage() const { return m_kitLanguage; }
    bool autostart() const { return m_autostart; }
    // The file to export the stored orders to; "-" means standard output.
    std::optional<QString> exportOrders() const { return m_exportOrders; }
    // The file to export the speed-of-service records to, as CSV; "-" means standard output.
    std::optional<QString> exportServiceTimes() const { return m_exportServiceTimes; }
    bool helpRequested() const { return m_helpRequested; }
    // The deployment options given on the command line (--data-dir, --bind, --port,
    // --terminal-port, --pickup-port, --translations), each followed by its value, the data folder made
    // absolute: what the launch-at-login entry repeats so the display starts the same way.
    QStringList launchArguments() const { return m_launchArguments; }
    bool versionRequested() const { return m_versionRequested; }
    const KeyMap &keyMap() const { return m_keyMap; }
    // Key bindings of kds.conf that were skipped, one line each, for the log.
    QStringList keyProblems() const { return m_keyProblems; }

    void setTranslationUrl(const QString &value) { m_translationUrl = value; }
    void setCrashReportUrl(const QString &value) { m_crashReportUrl = value; }
    void setDebugPassword(const QString &value) { m_debugPassword = value; }
    void setDataDir(const QString &value) { m_dataDir = value; }
    void setBindAddress(const QString &value) { m_bindAddress = value; }
    void setIntakePort(quint16 value) { m_intakePort = value; }
    void setTerminalPort(quint16 value) { m_terminalPort = value; }
    void setPickupPort(quint16 value) { m_pickupPort = value; }

    // One line for the log; the password appears only as "set" or "not set".
    QString describe() const;

    friend bool operator==(const DeploymentSettings &, const DeploymentSettings &) = default;

private:
    QString m_translationUrl;
    QString m_crashReportUrl;
    QString m_debugPassword;
    QString m_dataDir;
    QString m_bindAddress;
    quint16 m_intakePort = DefaultIntakePort;
    quint16 m_terminalPort = DefaultTerminalPort;
    quint16 m_pickupPort = DefaultPickupPort;
    std::optional<QString> m_kitName;
    std::optional<QString> m_kitLanguage;
    bool m_autostart = true;
    std::optional<QString> m_exportOrders;
    std::optional<QString> m_exportServiceTimes;
    bool m_helpRequested = false;
    bool m_versionRequested = false;
    QStringList m_launchArguments;
    KeyMap m_keyMap;
    QStringList m_keyProblems;
};
