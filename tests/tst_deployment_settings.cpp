#include "platform/deployment_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QProcessEnvironment environmentOf(const QStringList &assignments)
{
    QProcessEnvironment environment;
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        environment.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    return environment;
}

QStringList commandLine(const QStringList &arguments)
{
    return QStringList{ QStringLiteral("kds") } + arguments;
}

// The setting under test, as text.
QString field(const DeploymentSettings &settings, const QString &name)
{
    if (name == QLatin1String("dataDir"))
        return settings.dataDir();
    if (name == QLatin1String("bindAddress"))
        return settings.bindAddress();
    if (name == QLatin1String("intakePort"))
        return QString::number(settings.intakePort());
    if (name == QLatin1String("terminalPort"))
        return QString::number(settings.terminalPort());
    if (name == QLatin1String("pickupPort"))
        return QString::number(settings.pickupPort());
    if (name == QLatin1String("translationUrl"))
        return settings.translationUrl();
    if (name == QLatin1String("crashReportUrl"))
        return settings.crashReportUrl();
    if (name == QLatin1String("debugPassword"))
        return settings.debugPassword();
    qFatal("unknown setting %s", qPrintable(name));
}

} // namespace

class tst_DeploymentSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaults();
    void precedence_data();
    void precedence();
    void invalidValues_data();
    void invalidValues();
    void commandLineOnlyOptions();
    void helpAndVersionAreReported();
    void configValueWithComma();
    void passwordIsNeverDescribed();
    void launchArguments_data();
    void launchArguments();

private:
    QString writeConfig(const QByteArray &contents);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DeploymentSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString tst_DeploymentSettings::writeConfig(const QByteArray &contents)
{
    const QString path = m_dir->filePath(QStringLiteral("kds.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(contents);
    return path;
}

void tst_DeploymentSettings::defaults()
{
    QString error;
    const auto settings = DeploymentSettings::load(commandLine({}), QProcessEnvironment(),
                                                   m_dir->filePath(QStringLiteral("absent.conf")),
                                                   &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->translationUrl(), QStringLiteral("qrc:/translations"));
    QCOMPARE(settings->crashReportUrl(), QString());
    QCOMPARE(settings->debugPassword(), QString());
    QVERIFY(!settings->hasDebugPassword());
    QCOMPARE(settings->dataDir(), DeploymentSettings::defaultDataDir());
    QCOMPARE(settings->bindAddress(), QString());
    QCOMPARE(settings->intakePort(), quint16(8101));
    QCOMPARE(settings->terminalPort(), quint16(8100));
    QVERIFY(!settings->kitName());
    QVERIFY(!settings->kitLanguage());
    QVERIFY(settings->autostart());
    QVERIFY(!settings->exportOrders());
    QVERIFY(!settings->helpRequested());
    QVERIFY(*settings == DeploymentSettings());
    QVERIFY(DeploymentSettings::defaultConfigPath().endsWith(QStringLiteral("/kds.conf")));
}

void tst_DeploymentSettings::precedence_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("expected");

    struct Setting
    {
        const char *name;
        const char *option; // nullptr: no command-line option
        const char *variable;
        const char *configValue;
        const char *environmentValue;
        const char *optionValue;
        const char *defaultValue;
    };
    const Setting settings[] = {
        { "dataDir", "--data-dir", "KDS_DATA_DIR", "/srv/conf", "/srv/env", "/srv/cli", nullptr },
        { "bindAddress", "--bind", "KDS_BIND_ADDRESS", "10.0.0.1", "127.0.0.2", "127.0.0.3", "" },
        { "intakePort", "--port", "KDS_INTAKE_PORT", "9001", "9002", "9003", "8101" },
        { "terminalPort", "--terminal-port", "KDS_TERMINAL_PORT", "7001", "7002", "7003", "8100" },
        { "pickupPort", "--pickup-port", "KDS_PICKUP_PORT", "6001", "6002", "6003", "8102" },
        { "translationUrl", "--translations", "KDS_TRANSLATION_URL", "https://conf.example/t",
          "https://env.example/t", "http://127.0.0.1:9/t", "qrc:/translations" },
        { "crashReportUrl", nullptr, "KDS_CRASH_REPORT_URL", "https://conf.example/crash",
          "https://env.example/crash", nullptr, "" },
        { "debugPassword", nullptr, "KDS_DEBUG_PASSWORD", "conf-secret", "env-secret", nullptr, "" },
    };

    for (const Setting &s : settings) {
        const QString name = QString::fromLatin1(s.name);
        const QByteArray configLine = QByteArray(s.name) + '=' + s.configValue + '\n';
        const QString environmentLine =
                QString::fromLatin1(s.variable) + QLatin1Char('=') + QString::fromLatin1(s.environmentValue);
        const QString defaultValue = s.defaultValue ? QString::fromLatin1(s.defaultValue)
                                                    : DeploymentSettings::defaultDataDir();
        const QStringList cli = s.option ? QStringList{ QString::fromLatin1(s.option),
                                                        QString::fromLatin1(s.optionValue) }
                                         : QStringList{};

        QTest::addRow("%s: default", s.name) << name << QStringList() << QStringList()
                                             << QByteArray() << defaultValue;
        QTest::addRow("%s: config file", s.name) << name << QStringList() << QStringList()
                                                 << configLine << QString::fromLatin1(s.configValue);
        QTest::addRow("%s: environment beats config", s.name)
                << name << QStringList() << QStringList{ environmentLine } << configLine
                << QString::fromLatin1(s.environmentValue);
        QTest::addRow("%s: empty environment counts as unset", s.name)
                << name << QStringList() << QStringList{ QString::fromLatin1(s.variable) + QLatin1Char('=') }
                << configLine << QString::fromLatin1(s.configValue);
        if (s.option) {
            QTest::addRow("%s: command line beats everything", s.name)
                    << name << cli << QStringList{ environmentLine } << configLine
                    << QString::fromLatin1(s.optionValue);
            QTest::addRow("%s: command line beats default", s.name)
                    << name << cli << QStringList() << QByteArray() << QString::fromLatin1(s.optionValue);
        }
    }
    // Only the winning value is read: a bad port hidden by the command line is harmless.
    QTest::newRow("intakePort: command line hides a bad environment value")
            << QStringLiteral("intakePort") << QStringList{ QStringLiteral("--port"), QStringLiteral("9100") }
            << QStringList{ QStringLiteral("KDS_INTAKE_PORT=junk") } << QByteArray() << QStringLiteral("9100");
    QTest::newRow("intakePort: --port=N form")
            << QStringLiteral("intakePort") << QStringList{ QStringLiteral("--port=65535") }
            << QStringList() << QByteArray() << QStringLiteral("65535");
    // 0 turns the pickup page off, from any source.
    QTest::newRow("pickupPort: 0 on the command line")
            << QStringLiteral("pickupPort") << QStringList{ QStringLiteral("--pickup-port"), QStringLiteral("0") }
            << QStringList{ QStringLiteral("KDS_PICKUP_PORT=6002") } << QByteArray() << QStringLiteral("0");
    QTest::newRow("pickupPort: 0 in the config file")
            << QStringLiteral("pickupPort") << QStringList() << QStringList()
            << QByteArray("pickupPort=0\n") << QStringLiteral("0");
    QTest::newRow("bindAddress: IPv6 literal")
            << QStringLiteral("bindAddress") << QStringList{ QStringLiteral("--bind"), QStringLiteral("::1") }
            << QStringList() << QByteArray() << QStringLiteral("::1");
    QTest::newRow("intakePort: config in [General] section")
            << QStringLiteral("intakePort") << QStringList() << QStringList()
            << QByteArray("[General]\nintakePort=9009\n") << QStringLiteral("9009");
}

void tst_DeploymentSettings::precedence()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, config);
    QFETCH(QString, expected);

    const QString configPath = writeConfig(config);
    QVERIFY(!configPath.isEmpty());
    QString error;
    const auto settings = DeploymentSettings::load(commandLine(arguments), environmentOf(environment),
                                                   configPath, &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(field(*settings, setting), expected);
}

void tst_DeploymentSettings::invalidValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("errorMentions");

    const auto args = [](std::initializer_list<const char *> list) {
        QStringList result;
        for (const char *a : list)
            result << QString::fromLatin1(a);
        return result;
    };

    QTest::newRow("port zero") << args({ "--port", "0" }) << QStringList() << QByteArray()
                               << args({ "intake port", "\"0\"", "--port" });
    QTest::newRow("port too large") << args({ "--port", "65536" }) << QStringList() << QByteArray()
                                    << args({ "intake port", "\"65536\"", "--port" });
    QTest::newRow("port negative") << args({ "--port=-1" }) << QStringList() << QByteArray()
                                   << args({ "intake port", "\"-1\"" });
    QTest::newRow("port not a number") << QStringList() << args({ "KDS_INTAKE_PORT=80x" }) << QByteArray()
                                       << args({ "intake port", "\"80x\"", "KDS_INTAKE_PORT" });
    QTest::newRow("port fraction") << QStringList() << QStringList() << QByteArray("intakePort=80.5\n")
                                   << args({ "intake port", "\"80.5\"", "intakePort in", "kds.conf" });
    QTest::newRow("terminal port") << args({ "--terminal-port", "70000" }) << QStringList() << QByteArray()
                                   << args({ "terminal port", "\"70000\"", "--terminal-port" });
    QTest::newRow("terminal port from environment")
            << QStringList() << args({ "KDS_TERMINAL_PORT=abc" }) << QByteArray()
            << args({ "terminal port", "KDS_TERMINAL_PORT" });
    QTest::newRow("pickup port too large") << args({ "--pickup-port", "65536" }) << QStringList()
                                           << QByteArray()
                                           << args({ "pickup port", "\"65536\"", "--pickup-port", "from 0" });
    QTest::newRow("pickup port not a number")
            << QStringList() << args({ "KDS_PICKUP_PORT=off" }) << QByteArray()
            << args({ "pickup port", "\"off\"", "KDS_PICKUP_PORT" });
    QTest::newRow("bind address not a literal") << args({ "--bind", "kitchen.local" }) << QStringList()
                                                << QByteArray() << args({ "bind address", "kitchen.local" });
    QTest::newRow("missing option value") << args({ "--port" }) << QStringList() << QByteArray()
                                          << args({ "port" });
    QTest::newRow("unknown option") << args({ "--colour", "red" }) << QStringList() << QByteArray()
                                    << args({ "colour" });
    QTest::newRow("stray argument") << args({ "orders.json" }) << QStringList() << QByteArray()
                                    << args({ "orders.json" });
    QTest::newRow("empty kit name") << args({ "--kit-name", "" }) << QStringList() << QByteArray()
                                    << args({ "--kit-name" });
    QTest::newRow("empty kit language") << args({ "--kit-language=" }) << QStringList() << QByteArray()
                                        << args({ "--kit-language" });
    QTest::newRow("empty export target") << args({ "--export-orders", "" }) << QStringList() << QByteArray()
                                         << args({ "--export-orders" });
}

void tst_DeploymentSettings::invalidValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, config);
    QFETCH(QStringList, errorMentions);

    QString error;
    const auto settings = DeploymentSettings::load(commandLine(arguments), environmentOf(environment),
                                                   writeConfig(config), &error);
    QVERIFY(!settings);
    for (const QString &part : errorMentions)
        QVERIFY2(error.contains(part), qPrintable(QStringLiteral("\"%1\" lacks \"%2\"").arg(error, part)));
}

void tst_DeploymentSettings::commandLineOnlyOptions()
{
    QString error;
    auto settings = DeploymentSettings::load(
            commandLine({ QStringLiteral("--kit-name"), QStringLiteral("Pizza station"),
                          QStringLiteral("--kit-language"), QStringLiteral("az"),
                          QStringLiteral("--no-autostart"), QStringLiteral("--export-orders"),
                          QStringLiteral("-") }),
            QProcessEnvironment(), writeConfig(QByteArray("kitName=Ignored\n")), &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->kitName(), std::optional(QStringLiteral("Pizza station")));
    QCOMPARE(settings->kitLanguage(), std::optional(QStringLiteral("az")));
    QVERIFY(!settings->autostart());
    QCOMPARE(settings->exportOrders(), std::optional(QStringLiteral("-")));

    const QString target = m_dir->filePath(QStringLiteral("out.json"));
    settings = DeploymentSettings::load(commandLine({ QStringLiteral("--export-orders=") + target }),
                                        environmentOf({ QStringLiteral("KDS_KIT_NAME=Nope") }),
                                        QString(), &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->exportOrders(), std::optional(target));
    QVERIFY(!settings->kitName());
    QVERIFY(settings->autostart());
}

void tst_DeploymentSettings::helpAndVersionAreReported()
{
    auto settings = DeploymentSettings::load(commandLine({ QStringLiteral("--help") }),
                                             QProcessEnvironment(), QString());
    QVERIFY(settings);
    QVERIFY(settings->helpRequested());
    settings = DeploymentSettings::load(commandLine({ QStringLiteral("--version") }),
                                        QProcessEnvironment(), QString());
    QVERIFY(settings);
    QVERIFY(settings->versionRequested());

    const QString help = DeploymentSettings::helpText();
    for (const char *option : { "--data-dir", "--bind", "--port", "--terminal-port", "--pickup-port",
                                "--translations", "--kit-name", "--kit-language", "--no-autostart", "--export-orders" })
        QVERIFY2(help.contains(QString::fromLatin1(option)), option);
}

void tst_DeploymentSettings::configValueWithComma()
{
    QString error;
    const auto settings = DeploymentSettings::load(
            commandLine({}), QProcessEnvironment(),
            writeConfig(QByteArray("debugPassword=a,b,c\ntranslationUrl=\"https://x.example/t?a=1,2\"\n")),
            &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->debugPassword(), QStringLiteral("a,b,c"));
    QCOMPARE(settings->translationUrl(), QStringLiteral("https://x.example/t?a=1,2"));
}

void tst_DeploymentSettings::passwordIsNeverDescribed()
{
    const QString password = QStringLiteral("s3cr3t-Pass");
    QString error;
    auto settings = DeploymentSettings::load(
            commandLine({ QStringLiteral("--data-dir"), QStringLiteral("/tmp/kds%1") }),
            environmentOf({ QStringLiteral("KDS_DEBUG_PASSWORD=") + password,
                            QStringLiteral("KDS_CRASH_REPORT_URL=https://key:token@crash.example/1") }),
            QString(), &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->debugPassword(), password);
    QVERIFY(settings->hasDebugPassword());

    const QString description = settings->describe();
    QVERIFY(!description.contains(password));
    QVERIFY(description.contains(QStringLiteral("debug password set")));
    // Credentials inside the crash-report address stay out too; "%1" in a path is kept as is.
    QVERIFY2(!description.contains(QStringLiteral("token")), qPrintable(description));
    QVERIFY(description.contains(QStringLiteral("crash.example")));
    QVERIFY(description.contains(QStringLiteral("/tmp/kds%1")));

    // An error caused by another setting never carries the password either.
    settings = DeploymentSettings::load(commandLine({ QStringLiteral("--port"), QStringLiteral("x") }),
                                        environmentOf({ QStringLiteral("KDS_DEBUG_PASSWORD=") + password }),
                                        QString(), &error);
    QVERIFY(!settings);
    QVERIFY(!error.contains(password));
}

void tst_DeploymentSettings::launchArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("expected");
    const auto list = [](std::initializer_list<const char *> items) {
        QStringList texts;
        for (const char *item : items)
            texts.append(QString::fromUtf8(item));
        return texts;
    };
    const QString relative = QDir::current().absoluteFilePath(QStringLiteral("data here"));
    QTest::newRow("none") << QStringList() << QStringList() << QStringList();
    QTest::newRow("every deployment option")
            << list({ "--data-dir", "/srv/kds", "--bind", "127.0.0.1", "--port", "9101",
                      "--terminal-port", "9100", "--pickup-port", "9102", "--translations",
                      "http://127.0.0.1/t" })
            << QStringList()
            << list({ "--data-dir", "/srv/kds", "--bind", "127.0.0.1", "--port", "9101",
                      "--terminal-port", "9100", "--pickup-port", "9102", "--translations",
                      "http://127.0.0.1/t" });
    QTest::newRow("equals form, relative folder")
            << list({ "--port=9101", "--data-dir=data here" }) << QStringList()
            << (list({ "--data-dir" }) << relative << QStringLiteral("--port") << QStringLiteral("9101"));
    QTest::newRow("not the one-off options")
            << list({ "--kit-name", "Grill", "--kit-language", "en", "--no-autostart",
                      "--port", "9101" })
            << QStringList() << list({ "--port", "9101" });
    QTest::newRow("not the environment")
            << list({ "--bind", "127.0.0.2" }) << list({ "KDS_INTAKE_PORT=9105" })
            << list({ "--bind", "127.0.0.2" });
}

void tst_DeploymentSettings::launchArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, expected);
    QString error;
    const auto settings = DeploymentSettings::load(commandLine(arguments), environmentOf(environment),
                                                   QString(), &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->launchArguments(), expected);
}

QTEST_GUILESS_MAIN(tst_DeploymentSettings)
#include "tst_deployment_settings.moc"
