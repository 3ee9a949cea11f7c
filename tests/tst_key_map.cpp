// The board's key bindings: the defaults, and a bump bar mapped in the "[keys]" group of
// kds.conf, read through the deployment settings as the program reads them.
#include "platform/deployment_settings.h"
#include "platform/key_map.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

using Command = KeyMap::Command;

// Qt Test runs each private slot as a test, except a slot ending in _data: that one fills a table
// for the slot it is named after, which then runs once per row.
class tst_KeyMap : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void configured_data();
    void configured();
    void unknownNamesAreReported();
};

void tst_KeyMap::defaults_data()
{
    // QFETCH finds a column by its name and type at run time, so a change here needs the same
    // change in defaults(). The values of a row must follow the order of the columns.
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<Command>("command");
    QTest::newRow("left") << QKeyCombination(Qt::Key_Left) << Command::PreviousOrder;
    QTest::newRow("right") << QKeyCombination(Qt::Key_Right) << Command::NextOrder;
    QTest::newRow("up") << QKeyCombination(Qt::Key_Up) << Command::PreviousStation;
    QTest::newRow("down") << QKeyCombination(Qt::Key_Down) << Command::NextStation;
    QTest::newRow("home") << QKeyCombination(Qt::Key_Home) << Command::FirstOrder;
    QTest::newRow("end") << QKeyCombination(Qt::Key_End) << Command::LastOrder;
    QTest::newRow("return") << QKeyCombination(Qt::Key_Return) << Command::Bump;
    // The keypad's Enter has its own key code, not Key_Return, and comes with the keypad modifier,
    // so Bump needs it as a separate binding.
    QTest::newRow("keypad enter")
            << QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter) << Command::Bump;
    QTest::newRow("space") << QKeyCombination(Qt::Key_Space) << Command::Bump;
    QTest::newRow("1") << QKeyCombination(Qt::Key_1) << Command::Product1;
    // A digit has the same key code on the keypad and on the main row; only the modifier differs.
    // This row and the one for 1 check that both forms reach the product commands.
    QTest::newRow("keypad 9") << QKeyCombination(Qt::KeypadModifier, Qt::Key_9)
                              << Command::Product9;
    QTest::newRow("0 is nothing") << QKeyCombination(Qt::Key_0) << Command::None;
    QTest::newRow("F1") << QKeyCombination(Qt::Key_F1) << Command::TabAll;
    QTest::newRow("F5") << QKeyCombination(Qt::Key_F5) << Command::TabReady;
    QTest::newRow("F6 is nothing") << QKeyCombination(Qt::Key_F6) << Command::None;
    QTest::newRow("backspace") << QKeyCombination(Qt::Key_Backspace) << Command::Recall;
    QTest::newRow("escape") << QKeyCombination(Qt::Key_Escape) << Command::Close;
    // Other modifiers do count: Return alone bumps, Return with Ctrl must find no command.
    QTest::newRow("ctrl+return is another key")
            << QKeyCombination(Qt::ControlModifier, Qt::Key_Return) << Command::None;
}

void tst_KeyMap::defaults()
{
    QFETCH(QKeyCombination, key);
    QFETCH(Command, command);
    QCOMPARE(KeyMap().commandFor(key), command);
}

void tst_KeyMap::configured_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<Command>("command");
    QTest::newRow("one key replaces the defaults")
            << QStringLiteral("bump=B") << QKeyCombination(Qt::Key_B) << Command::Bump;
    // Return is a default key of Bump, so None here shows that a configured entry replaces the
    // command's whole default list instead of adding to it.
    QTest::newRow("a replaced default is free")
            << QStringLiteral("bump=B") << QKeyCombination(Qt::Key_Return) << Command::None;
    QTest::newRow("a list of keys")
            << QStringLiteral("bump=B, Ctrl+J") << QKeyCombination(Qt::ControlModifier, Qt::Key_J)
            << Command::Bump;
    QTest::newRow("a quoted list of keys")
            << QStringLiteral("bump=\"B, Ctrl+J\"") << QKeyCombination(Qt::Key_B) << Command::Bump;
    // Escape closes by default. A key named in the file must leave its default command, or one
    // press would have two meanings.
    QTest::newRow("a key taken from another command")
            << QStringLiteral("recall=Esc") << QKeyCombination(Qt::Key_Escape) << Command::Recall;
    QTest::newRow("untouched commands keep their keys")
            << QStringLiteral("recall=Esc") << QKeyCombination(Qt::Key_Left)
            << Command::PreviousOrder;
    QTest::newRow("names are not case sensitive")
            << QStringLiteral("NextOrder=F12") << QKeyCombination(Qt::Key_F12) << Command::NextOrder;
    QTest::newRow("a product key")
            << QStringLiteral("product3=C") << QKeyCombination(Qt::Key_C) << Command::Product3;
    QTest::newRow("a tab key")
            << QStringLiteral("tabDelay=D") << QKeyCombination(Qt::Key_D) << Command::TabDelay;
    // A bad name drops only itself from the list, so B still bumps.
    QTest::newRow("a bad key name keeps the good ones")
            << QStringLiteral("bump=NoSuchKey, B") << QKeyCombination(Qt::Key_B) << Command::Bump;
}

void tst_KeyMap::configured()
{
    QFETCH(QString, group);
    QFETCH(QKeyCombination, key);
    QFETCH(Command, command);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kds.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The port stands before the group header, so it stays outside [keys] and the row's text falls
    // inside it.
    file.write(QStringLiteral("intakePort=9101\n[keys]\n%1\n").arg(group).toUtf8());
    // Closing flushes the text to disk; before that, load() could read an empty file.
    file.close();

    QString error;
    // With only a program name and an empty environment, the file is the one source of settings
    // the test supplies.
    const auto settings = DeploymentSettings::load({ QStringLiteral("kds") },
                                                   QProcessEnvironment(), path, &error);
    QVERIFY2(settings, qPrintable(error));
    // This shows that the file was really read. A row that expects a default, such as Left for
    // PreviousOrder, could otherwise pass without it.
    QCOMPARE(settings->intakePort(), quint16(9101));
    QCOMPARE(settings->keyMap().commandFor(key), command);
}

void tst_KeyMap::unknownNamesAreReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kds.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[keys]\nbmup=B\nbump=NoSuchKey\n");
    file.close();

    const auto settings = DeploymentSettings::load({ QStringLiteral("kds") },
                                                   QProcessEnvironment(), path);
    // Mistakes in [keys] do not make the load fail; they are collected in keyProblems().
    QVERIFY(settings);
    // The comparison covers the order of the problems as well as their wording.
    QCOMPARE(settings->keyProblems(),
             QStringList({ QStringLiteral("Unknown key command \"bmup\""),
                           QStringLiteral("Unknown key \"NoSuchKey\" for bump") }));
    // The misspelt command binds nothing; the bump key with no valid key has none left.
    QCOMPARE(settings->keyMap().commandFor(QKeyCombination(Qt::Key_B)), Command::None);
    QCOMPARE(settings->keyMap().commandFor(QKeyCombination(Qt::Key_Return)), Command::None);
}

QTEST_GUILESS_MAIN(tst_KeyMap)
#include "tst_key_map.moc"
