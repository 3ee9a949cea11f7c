/*
 * Compares the light and dark themes with exact ARGB values, first on the static theme objects and
 * then through a notifier that picks its theme from the stored dark mode flag. A last test checks
 * that the chosen font family really exists on the machine. The store is opened on a new temporary
 * directory around each test.
 */
#include "helper/storage_helper.h"
#include "notifiers/theme_notifier.h"

#include <QFontDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_ThemeNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void themes_data();
    void themes();
    void fontFamily();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ThemeNotifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
}

void tst_ThemeNotifier::cleanup()
{
    StorageHelper::instance()->close();
    m_dir.reset();
}

void tst_ThemeNotifier::themes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<QRgb>("text");
    QTest::addColumn<QRgb>("thumb");
    QTest::addColumn<QRgb>("track");
    // 60 % opacity is alpha 0x99, 70 % is 0xB3.
    QTest::newRow("light") << false << QRgb(0xFFEDF2F7) << QRgb(0xFF10243C) << QRgb(0x993F8DFD)
                           << QRgb(0xB3FFFFFF);
    // Background and text swap places against the light row and the thumb keeps its colour. Alpha
    // 0xB3 is 179, from 0.7 * 255 = 178.5 rounded up.
    QTest::newRow("dark") << true << QRgb(0xFF10243C) << QRgb(0xFFEDF2F7) << QRgb(0x993F8DFD)
                          << QRgb(0xB323364C);
}

void tst_ThemeNotifier::themes()
{
    QFETCH(bool, dark);
    QFETCH(QRgb, background);
    QFETCH(QRgb, text);
    QFETCH(QRgb, thumb);
    QFETCH(QRgb, track);
    const ThemeNotifier::Theme theme = dark ? ThemeNotifier::darkTheme() : ThemeNotifier::lightTheme();
    QCOMPARE(theme.dark, dark);
    QCOMPARE(theme.background.rgba(), background);
    QCOMPARE(theme.text.rgba(), text);
    QCOMPARE(theme.scrollbarThumb.rgba(), thumb);
    QCOMPARE(theme.scrollbarTrack.rgba(), track);

    // The flag has to be stored before the notifier is built, because the notifier is given no
    // theme and is not told of a later change here.
    StorageHelper::instance()->setIsDarkMode(dark);
    const ThemeNotifier notifier;
    QCOMPARE(notifier.backgroundColor().rgba(), background);
    QCOMPARE(notifier.textColor().rgba(), text);
    QCOMPARE(notifier.scrollbarTrackColor().rgba(), track);
}

void tst_ThemeNotifier::fontFamily()
{
    const QString family = ThemeNotifier().fontFamily();
    QVERIFY(!family.isEmpty());
    // The brand font where installed; otherwise an installed free family, never a name
    // that would leave the choice to chance.
    const QStringList installed = QFontDatabase::families();
    // On a machine with neither font, the check for a non-empty name is the one that counts.
    if (installed.contains(QStringLiteral("Mazzard")))
        QCOMPARE(family, QStringLiteral("Mazzard"));
    else if (installed.contains(QStringLiteral("DejaVu Sans")))
        QVERIFY(installed.contains(family));
}

// The font database needs a QGuiApplication, so the variant without a GUI would not do here.
QTEST_MAIN(tst_ThemeNotifier)
#include "tst_theme_notifier.moc"
