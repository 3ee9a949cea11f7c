// Every text the board draws on a coloured fill reaches 4.5:1 against it: the station
// palette, the status colours, the badges and buttons, and the texts of both themes.
#include "helper/station_colors.h"
#include "helper/text_contrast.h"
#include "notifiers/theme_notifier.h"

#include <QtTest>

namespace {

// Takes 0xAARRGGBB. QColor's own constructor from such a number ignores the alpha part, whereas
// fromRgba() keeps it.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The fills that carry text or a symbol on the board, besides the station palette.
const QList<std::pair<const char *, quint32>> &boardFills()
{
    // The names become row names in textOnEveryFillReads(), so they differ even where two fills
    // share a colour, as the two with 0xFF3F8DFD do. The values are written out here, so a new or
    // changed fill on the board is covered once it is entered in this list.
    static const QList<std::pair<const char *, quint32>> fills = {
        { "red: abort header, abort and delay buttons, overdue timer, delay badge", 0xFFFF4747 },
        { "green: ready button, set badge, finish button", 0xFF2CB16D },
        { "slate: receive all, start button, no-connection close", 0xFF3C4F65 },
        { "grey: a ready line's set badge", 0xFFA0AEC0 },
        { "tab badge grey", 0xFF8A95A3 },
        { "station timer grey", 0xFFCBD5E0 },
        { "serving banner", 0xFFE8ECF1 },
        { "amber age", 0xFFFFA000 },
        { "confirm and summary blue", 0xFF3F8DFD },
        { "selected tab, top of its gradient", 0xFF2F6FE0 },
        { "selected tab, foot of its gradient", 0xFF2563D0 },
        { "tab bar", 0xFF23364C },
        { "takeaway badge", 0xFFFD9C3F },
        { "delivery badge", 0xFF3F8DFD },
        { "table badge", 0xFF565CFD },
        { "abort card", 0xFFFFC8C8 },
        { "card", 0xFFFFFFFF },
        { "notice green", 0xFF4CAF50 },
        { "notice red", 0xFFF44336 },
        { "notice blue", 0xFF2196F3 },
        { "notice yellow", 0xFFFFEB3B },
    };
    return fills;
}

} // namespace

// The tests share no state. Most take colour pairs from a table and compare TextContrast's result
// with the bar of 4.5, while one walks through a grid of fills.
class tst_TextContrast : public QObject
{
    Q_OBJECT
private slots:
    void ratioAsDefined_data();
    void ratioAsDefined();
    void textOnEveryFillReads_data();
    void textOnEveryFillReads();
    void textOnTakesTheStrongerOfTheTwo();
    void notesOnTheStationTint_data();
    void notesOnTheStationTint();
    void colouredTextMovesJustFarEnough_data();
    void colouredTextMovesJustFarEnough();
    void themeTexts_data();
    void themeTexts();
};

void tst_TextContrast::ratioAsDefined_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The largest possible ratio: lighter plus 0.05 over darker plus 0.05, so (1 + 0.05) / (0 +
    // 0.05) = 21.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("either way round") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    // The smallest possible ratio, as both luminances are equal.
    QTest::newRow("the same") << argb(0xFF3F8DFD) << argb(0xFF3F8DFD) << 1.0;
    // Mid grey just misses AA on white; a step darker reaches it.
    QTest::newRow("#777777 on white") << argb(0xFF777777) << QColor(Qt::white) << 4.478;
    QTest::newRow("#767676 on white") << argb(0xFF767676) << QColor(Qt::white) << 4.542;
    // White stays below 4.5 here, which is why this red needs the dark ink.
    QTest::newRow("white on the status red") << QColor(Qt::white) << argb(0xFFFF4747) << 3.364;
}

void tst_TextContrast::ratioAsDefined()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected figures are rounded to three decimals. The tolerance is narrow enough to keep
    // 4.478 and 4.542 on their own sides of 4.5.
    QVERIFY2(qAbs(TextContrast::ratio(a, b) - ratio) < 0.005,
             qPrintable(QString::number(TextContrast::ratio(a, b))));
}

void tst_TextContrast::textOnEveryFillReads_data()
{
    QTest::addColumn<QColor>("fill");
    const auto &palette = StationColors::palette();
    // The rows count from 1, so index 0 is reported as color1.
    for (int i = 0; i < int(palette.size()); ++i)
        QTest::addRow("palette color%d", i + 1) << argb(palette[i]);
    QTest::newRow("abort station") << argb(StationColors::AbortColor);
    for (const auto &[name, value] : boardFills())
        QTest::newRow(name) << argb(value);
}

void tst_TextContrast::textOnEveryFillReads()
{
    QFETCH(QColor, fill);
    const QColor text = TextContrast::textOn(fill);
    // textOn() has two possible answers, white and the dark ink. It does not mix a shade to suit
    // the fill.
    QVERIFY(text == QColor(Qt::white) || text == TextContrast::darkInk());
    QVERIFY2(TextContrast::ratio(text, fill) >= TextContrast::Minimum,
             qPrintable(QStringLiteral("%1 on %2: %3").arg(text.name(), fill.name())
                                .arg(TextContrast::ratio(text, fill))));
    // QML asks the theme object.
    ThemeNotifier theme;
    QCOMPARE(theme.textOn(fill), text);
}

void tst_TextContrast::textOnTakesTheStrongerOfTheTwo()
{
    const QColor white(Qt::white);
    // Steps of 17 run from 0 to 255 exactly, 16 values per channel and 4096 fills in all, with
    // black and white among them.
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 17) {
                const QColor fill(r, g, b);
                const double chosen = TextContrast::ratio(TextContrast::textOn(fill), fill);
                const double best = std::max(TextContrast::ratio(white, fill),
                                             TextContrast::ratio(TextContrast::darkInk(), fill));
                // Holds for a tie as well, since the ratios are compared and not the colours. The
                // hardest fill is the one where both texts are equal: with pure black that would
                // be the square root of 21, about 4.58, so the ink can be hardly lighter than
                // black before some fill drops below 4.5.
                QCOMPARE(chosen, best);
                // The dark ink is dark enough that no fill is left below the bar.
                QVERIFY2(chosen >= TextContrast::Minimum, qPrintable(fill.name()));
            }
        }
    }
}

void tst_TextContrast::notesOnTheStationTint_data()
{
    QTest::addColumn<QColor>("station");
    const auto &palette = StationColors::palette();
    for (int i = 0; i < int(palette.size()); ++i)
        QTest::addRow("color%d", i + 1) << argb(palette[i]);
}

// A note lies on its station's colour at 20 % over the white card, in 0xFF232B38.
void tst_TextContrast::notesOnTheStationTint()
{
    QFETCH(QColor, station);
    // At 20 % over white even a channel of 0 comes out at 0.2 * 0 + 0.8 * 255 = 204, so the tint
    // stays light and one dark text colour can serve the whole palette.
    const QColor tint = TextContrast::over(station, 0.2, QColor(Qt::white));
    QVERIFY2(TextContrast::ratio(argb(0xFF232B38), tint) >= TextContrast::Minimum,
             qPrintable(tint.name()));
}

void tst_TextContrast::colouredTextMovesJustFarEnough_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("fill");
    // True where the text already reaches the bar and must come back unchanged.
    QTest::addColumn<bool>("kept");
    QTest::newRow("overdue red on the card") << argb(0xFFFF4747) << QColor(Qt::white) << false;
    QTest::newRow("red on the abort card") << argb(0xFFFF4747) << argb(0xFFFFC8C8) << false;
    QTest::newRow("received time grey on the card") << argb(0xFF8A95A3) << QColor(Qt::white)
                                                    << false;
    QTest::newRow("dark text already reads") << argb(0xFF10243C) << QColor(Qt::white) << true;
    QTest::newRow("light text on the dark board") << argb(0xFF8A95A3) << argb(0xFF10243C)
                                                  << true;
    // On a dark fill the text has to move away from it towards white; the rows marked false above
    // move darker instead.
    QTest::newRow("grey on the dark board moves lighter") << argb(0xFF56657A) << argb(0xFF10243C)
                                                          << false;
}

void tst_TextContrast::colouredTextMovesJustFarEnough()
{
    QFETCH(QColor, text);
    QFETCH(QColor, fill);
    QFETCH(bool, kept);
    const QColor shown = TextContrast::readableOn(text, fill);
    QVERIFY2(TextContrast::ratio(shown, fill) >= TextContrast::Minimum, qPrintable(shown.name()));
    // Checks both directions: a text that reads is left alone, and one that does not has really
    // been changed.
    QCOMPARE(shown == text, kept);
    // A kept text may lie far above the bar, so the upper limit below applies to moved ones: they
    // must end between 4.5 and 4.65. The hue check after it concerns the reds, whose hue is 0.
    if (kept)
        return;
    // Only just far enough: a little less of the move would not read.
    QVERIFY2(TextContrast::ratio(shown, fill) < TextContrast::Minimum + 0.15,
             qPrintable(QString::number(TextContrast::ratio(shown, fill))));
    // A red stays red.
    if (text.hslHue() == 0)
        QCOMPARE(shown.hslHue(), 0);
}

void tst_TextContrast::themeTexts_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    for (const ThemeNotifier::Theme &theme : {ThemeNotifier::darkTheme(), ThemeNotifier::lightTheme()}) {
        // Both themes go through the same loop, so the name is needed to tell their rows apart.
        const char *name = theme.dark ? "dark" : "light";
        QTest::addRow("%s: text on the board", name) << theme.text << theme.background;
    }
    // The order header's second lines, as each theme draws them.
    QTest::newRow("dark: header's secondary lines") << argb(0xFFA9B6C8) << argb(0xFF10243C);
    // These second-line colours are written out here and not read from the Theme, so a change to
    // them has to be repeated in these rows.
    QTest::newRow("light: header's secondary lines") << argb(0xFF4A5A70) << argb(0xFFEDF2F7);
}

void tst_TextContrast::themeTexts()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QVERIFY2(TextContrast::ratio(text, background) >= TextContrast::Minimum,
             qPrintable(QString::number(TextContrast::ratio(text, background))));
}

// QColor works without a QGuiApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_TextContrast)
#include "tst_text_contrast.moc"
