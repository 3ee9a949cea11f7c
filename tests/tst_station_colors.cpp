// Station colours: the palette, its keys, and the colouring of an incoming order.

#include "helper/station_colors.h"
#include "helper/storage_helper.h"
#include "storage/settings_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Sets just the two inputs the colouring reads in these tests; `colorCode` keeps the value
// `Station` is constructed with until `setStationColor` fills it.
Station station(const QString &name, bool isAbort = false)
{
    Station result;
    result.name = name;
    result.isAbort = isAbort;
    return result;
}

// The id and cid are fixed, so two orders built in one test look alike and differ just in their
// stations. Colours here depend on station names, not on the order's identity.
Order orderOf(const QList<Station> &stations)
{
    Order order;
    order.id = QStringLiteral("r1");
    order.cid = QStringLiteral("c1");
    order.stations = stations;
    return order;
}

// Keeps the order of the stations, so one list comparison checks count, position and value
// together.
QList<quint32> colours(const Order &order)
{
    QList<quint32> result;
    for (const Station &s : order.stations)
        result.append(s.colorCode);
    return result;
}

} // namespace

class TestStationColors : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each data row of
    // colorForKey().
    void init();
    void cleanup();

    void colorForKey_data();
    void colorForKey();
    void paletteIsTheFixedTable();
    void sameNameSameColour();
    void abortStationsAreRedAndTakeNoKey();
    void keysPastThePaletteWrap();
    void unreadableStoredKeyIsReplaced();
    void keepsTheColourAcrossRestarts();

private:
    // Held in an optional so that init() can build a new folder in place and cleanup() can destroy
    // it, which also deletes the folder from disk.
    std::optional<QTemporaryDir> m_dir;
};

void TestStationColors::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    // The storage object is a singleton shared by all tests here. Opening it on an empty folder
    // makes key numbering start again at color1, which the expected colours below rely on.
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
}

void TestStationColors::cleanup()
{
    // The store is closed before its folder is deleted, so no file in it is still in use at that
    // moment.
    StorageHelper::instance()->close();
    m_dir.reset();
}

void TestStationColors::colorForKey_data()
{
    QTest::addColumn<QString>("key");
    // A signed 64-bit column holds both the full quint32 range and -1; 0xFF3F8DFD is already too
    // large for a 32-bit int.
    QTest::addColumn<qint64>("colour"); // -1: no colour

    QTest::newRow("color1") << QStringLiteral("color1") << qint64(0xFF3F8DFD);
    QTest::newRow("color2") << QStringLiteral("color2") << qint64(0xFFFD9C3F);
    QTest::newRow("color10") << QStringLiteral("color10") << qint64(0xFF08605F);
    QTest::newRow("color20") << QStringLiteral("color20") << qint64(0xFFEB52BD);
    // Key number n takes palette entry (n - 1) mod 20: 21 gives entry 0, and 40 gives entry 19.
    QTest::newRow("color21 wraps to color1") << QStringLiteral("color21") << qint64(0xFF3F8DFD);
    QTest::newRow("color40 wraps to color20") << QStringLiteral("color40") << qint64(0xFFEB52BD);
    // Key numbers start at 1, so 0 has no entry before the first one to fall back on.
    QTest::newRow("color0") << QStringLiteral("color0") << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("no number") << QStringLiteral("color") << qint64(-1);
    // A plain number conversion may accept a leading sign and read 3 here, so the key must have
    // digits right after the word.
    QTest::newRow("sign") << QStringLiteral("color+3") << qint64(-1);
    QTest::newRow("trailing text") << QStringLiteral("color3x") << qint64(-1);
    QTest::newRow("other word") << QStringLiteral("blue") << qint64(-1);
    // Twenty nines do not fit in 64 bits. Such a key has to give no colour rather than an
    // overflowed number wrapped into the palette.
    QTest::newRow("huge") << QStringLiteral("color99999999999999999999") << qint64(-1);
}

void TestStationColors::colorForKey()
{
    QFETCH(QString, key);
    QFETCH(qint64, colour);
    const std::optional<quint32> result = StationColors::colorForKey(key);
    if (colour < 0) {
        QVERIFY(!result);
    } else {
        // QVERIFY leaves the function on failure, so the optional is not dereferenced when it is
        // empty.
        QVERIFY(result);
        QCOMPARE(qint64(*result), colour);
    }
}

void TestStationColors::paletteIsTheFixedTable()
{
    // Position matters as much as value: entry i belongs to key color(i + 1). Stores keep keys,
    // not colours, so reordering the table would recolour stations that are already remembered.
    const std::array<quint32, 20> expected = {
        0xFF3F8DFD, 0xFFFD9C3F, 0xFF9E6A47, 0xFF862ED8, 0xFF9E4770, 0xFF4BC0D9, 0xFF88292F,
        0xFF3F612D, 0xFFF2BAC9, 0xFF08605F, 0xFFB6C454, 0xFFE26D5A, 0xFF3E2A35, 0xFFBAD7F2,
        0xFF334E58, 0xFFF2E2BA, 0xFFA77464, 0xFF91972A, 0xFFDC9D61, 0xFFEB52BD,
    };
    QCOMPARE(StationColors::palette(), expected);
    // This red is not among the twenty palette entries, so a station coloured by key cannot look
    // like an aborted one.
    QCOMPARE(StationColors::AbortColor, quint32(0xFFFF4747));
}

void TestStationColors::sameNameSameColour()
{
    // A takes color1, B takes color2, and the second A finds the key stored for the first one.
    const Order coloured = StationColors::setStationColor(
            orderOf({ station(QStringLiteral("A")), station(QStringLiteral("B")), station(QStringLiteral("A")) }));
    QCOMPARE(colours(coloured), (QList<quint32>{ 0xFF3F8DFD, 0xFFFD9C3F, 0xFF3F8DFD }));
    StorageHelper *storage = StorageHelper::instance();
    QCOMPARE(storage->getStationColor(QStringLiteral("A")), QStringLiteral("color1"));
    QCOMPARE(storage->getStationColor(QStringLiteral("B")), QStringLiteral("color2"));
    // The counter stands at 2 after three stations, because a repeated name draws no key.
    QCOMPARE(storage->settings()->integer(QStringLiteral("colorIndex"), 0), qint64(2));

    // A later order with the same names takes the same colours and no new keys.
    const Order later = StationColors::setStationColor(orderOf({ station(QStringLiteral("B")) }));
    QCOMPARE(colours(later), (QList<quint32>{ 0xFFFD9C3F }));
    QCOMPARE(storage->settings()->integer(QStringLiteral("colorIndex"), 0), qint64(2));
}

void TestStationColors::abortStationsAreRedAndTakeNoKey()
{
    // The abort flag decides before the name does: Y is red where it is aborted and has a palette
    // colour where it is not. X comes first but uses up no key, so Y still gets color1.
    const Order coloured = StationColors::setStationColor(
            orderOf({ station(QStringLiteral("X"), true), station(QStringLiteral("Y")),
                      station(QStringLiteral("Y"), true) }));
    QCOMPARE(colours(coloured), (QList<quint32>{ StationColors::AbortColor, 0xFF3F8DFD, StationColors::AbortColor }));
    StorageHelper *storage = StorageHelper::instance();
    QCOMPARE(storage->getStationColor(QStringLiteral("X")), QString());
    QCOMPARE(storage->settings()->integer(QStringLiteral("colorIndex"), 0), qint64(1));
}

void TestStationColors::keysPastThePaletteWrap()
{
    QList<Station> stations;
    for (int i = 1; i <= 22; ++i)
        stations.append(station(QStringLiteral("S%1").arg(i)));
    const Order coloured = StationColors::setStationColor(orderOf(stations));
    StorageHelper *storage = StorageHelper::instance();
    // The stored key keeps its full number; wrapping happens when the key is turned into a colour.
    QCOMPARE(storage->getStationColor(QStringLiteral("S21")), QStringLiteral("color21"));
    // List indexes are one below the station numbers: index 20 is S21, whose key color21 leads
    // back to palette entry 0.
    QCOMPARE(coloured.stations.at(20).colorCode, StationColors::palette().at(0));
    QCOMPARE(coloured.stations.at(21).colorCode, StationColors::palette().at(1));
    QCOMPARE(coloured.stations.at(19).colorCode, StationColors::palette().at(19));
}

void TestStationColors::unreadableStoredKeyIsReplaced()
{
    StorageHelper *storage = StorageHelper::instance();
    // "blue" is not a key that colorForKey() can read. The station is then treated as having none:
    // it draws the next key, color1, which overwrites the stored text.
    storage->setStationColor(QStringLiteral("Bar"), QStringLiteral("blue"));
    const Order coloured = StationColors::setStationColor(orderOf({ station(QStringLiteral("Bar")) }));
    QCOMPARE(colours(coloured), (QList<quint32>{ 0xFF3F8DFD }));
    QCOMPARE(storage->getStationColor(QStringLiteral("Bar")), QStringLiteral("color1"));
}

void TestStationColors::keepsTheColourAcrossRestarts()
{
    StationColors::setStationColor(orderOf({ station(QStringLiteral("A")), station(QStringLiteral("B")) }));
    StorageHelper *storage = StorageHelper::instance();
    storage->close();
    QVERIFY(storage->open(m_dir->path()));
    const Order coloured = StationColors::setStationColor(
            orderOf({ station(QStringLiteral("C")), station(QStringLiteral("B")) }));
    // C gets the third palette colour because the counter came back as 2. Had it restarted at 0, C
    // would have drawn color1 and shared A's colour.
    QCOMPARE(colours(coloured), (QList<quint32>{ 0xFF9E6A47, 0xFFFD9C3F }));
}

QTEST_GUILESS_MAIN(TestStationColors)
#include "tst_station_colors.moc"
