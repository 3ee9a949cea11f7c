#include "helper/autostart.h"

#include <QFile>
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

private:
    QTemporaryDir m_config;
};

void tst_Autostart::init()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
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
    QTest::newRow("quote") << R"(/opt/"k"/kds)" << R"(Exec="/opt/\\"k\\"/kds")";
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
    QVERIFY(QDir().mkpath(Autostart::autostartDir()));
    QFile old(Autostart::entryPath(QStringLiteral("kds")));
    QVERIFY(old.open(QIODevice::WriteOnly));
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
    QTest::newRow("name with a slash") << "../kds" << "/opt/kds";
    QTest::newRow("empty path") << "kds" << "";
    QTest::newRow("newline in the path") << "kds" << "/opt/kds\nExec=/bin/evil";
}

void tst_Autostart::refusesBadInput()
{
    QFETCH(QString, name);
    QFETCH(QString, executable);
    QString error;
    QVERIFY(!Autostart::enable(name, executable, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(Autostart::entryPath(QStringLiteral("kds"))));
}

QTEST_GUILESS_MAIN(tst_Autostart)
#include "tst_autostart.moc"
