// The pickup page's part of the settings screen: the address it shows (and encodes in its
// QR code), and the minutes it stores in a key space of their own.

#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "screens/pickup_settings_state.h"
#include "storage/settings_store.h"
#include "widgets/qr_code_item.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text a camera reads off the image: decoded by zbar (installed by tools/setup.sh), which
// shares no code with the encoder. Empty when it finds no QR code.
QString decoded(const QImage &image, QString *error)
{
    // The directory and the picture in it are deleted when this object goes out of scope, so each
    // return path below cleans up after itself.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(path)) {
        *error = QStringLiteral("cannot write ") + path;
        return {};
    }
    QProcess zbar;
    // The options work in order: -Sdisable turns off the bar code types, then QR alone is turned
    // back on. With --raw the output is the bare text without a type prefix, so it can be compared
    // as it stands.
    zbar.start(QStringLiteral("zbarimg"),
               { QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                 QStringLiteral("-Sqrcode.enable"), path });
    // False covers two cases: the program could not be started, as when it is not installed, or it
    // ran longer than 10 s. errorString() tells them apart.
    if (!zbar.waitForFinished(10000)) {
        *error = QStringLiteral("zbarimg: ") + zbar.errorString();
        // A killed process still has to be waited for, or the QProcess would be destroyed while
        // its program is running.
        zbar.kill();
        zbar.waitForFinished(1000);
        return {};
    }
    // The exit status is not looked at. An image without a code gives an empty text and leaves
    // *error alone, which the "nothing" row of qrCodeReadsAsTheAddress() counts on.
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // zbarimg ends the text with a newline of its own, which is not part of the address.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The item as the settings screen draws it, on a grey page.
QImage drawn(const QString &text, int side)
{
    QrCodeItem item;
    item.setText(text);
    item.setSize(QSizeF(side, side));
    // The item gets 20 pixels of page on each side: a side of 180 makes an image of 220 by 220. As
    // the page is grey, a light margin around the symbol can come from the item alone.
    QImage image(side + 40, side + 40, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    painter.translate(20, 20);
    item.paint(&painter);
    return image;
}

} // namespace

// The tests share the one StorageHelper, open on m_dir for the whole run. init() resets the
// minutes, the port and the intake's address, but not the served address or the failure, so a test
// that reads those sets them first.
class tst_PickupSettingsState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pageAddress_data();
    void pageAddress();
    void followsTheIntakeAddress();
    void saysWhyThePageIsNotServed_data();
    void saysWhyThePageIsNotServed();
    void minutesHaveAKeySpaceOfTheirOwn_data();
    void minutesHaveAKeySpaceOfTheirOwn();
    void qrCode_data();
    void qrCode();
    void qrCodeReadsAsTheAddress_data();
    void qrCodeReadsAsTheAddress();

private:
    // Lives as long as the test object, so the minutes test can close the store and open it again
    // on the same files.
    QTemporaryDir m_dir;
};

void tst_PickupSettingsState::initTestCase()
{
    // If a check fails here, Qt Test runs none of the test functions, so they can take an open
    // store for granted.
    QVERIFY(m_dir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
}

void tst_PickupSettingsState::cleanupTestCase()
{
    StorageHelper::instance()->close();
}

void tst_PickupSettingsState::init()
{
    // Runs before each data row, not once per function. The pointer is fetched again because the
    // minutes test closes and reopens the store.
    SettingsStore *store = StorageHelper::instance()->settings();
    // Without this the row choosing 0 minutes would start from the 20 stored by the row before it,
    // not from the default.
    store->remove(SettingsStore::Space::Pickup, QStringLiteral("readyMinutes"));
    store->remove(SettingsStore::Space::Settings, QStringLiteral("readyMinutes"));
    Helper::setPickupPort(8102);
    StorageHelper::instance()->setServerIp(QStringLiteral("192.168.1.40"));
}

void tst_PickupSettingsState::pageAddress_data()
{
    QTest::addColumn<QString>("serverIp");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("expected");

    QTest::newRow("IPv4") << QStringLiteral("192.168.1.40") << 8102
                          << QStringLiteral("http://192.168.1.40:8102/");
    QTest::newRow("another port") << QStringLiteral("10.0.0.7") << 9000
                                  << QStringLiteral("http://10.0.0.7:9000/");
    // Without brackets the address's own colons would run into the one before the port.
    QTest::newRow("IPv6 in brackets") << QStringLiteral("fd00::1") << 8102
                                      << QStringLiteral("http://[fd00::1]:8102/");
    // Port 0 means the page is switched off. From here on no address can be given, and QCOMPARE
    // takes a null and an empty string as equal.
    QTest::newRow("page off") << QStringLiteral("192.168.1.40") << 0 << QString();
    QTest::newRow("no address yet") << QString() << 8102 << QString();
    QTest::newRow("not an address") << QStringLiteral("kitchen.local") << 8102 << QString();
}

void tst_PickupSettingsState::pageAddress()
{
    QFETCH(QString, serverIp);
    QFETCH(int, port);
    QFETCH(QString, expected);
    QCOMPARE(PickupSettingsState::pageAddress(serverIp, quint16(port)), expected);
}

void tst_PickupSettingsState::followsTheIntakeAddress()
{
    // What the home page serves, not what the settings would make of the intake's address:
    // a page whose port could not be opened has no address to show.
    StorageHelper::instance()->setPickupServedAt(QString());
    PickupSettingsState state;
    QCOMPARE(state.address(), QString());
    // The count is read right after the setter, with no event loop in between, so the signal has
    // to arrive before setPickupServedAt() returns.
    QSignalSpy changed(&state, &PickupSettingsState::addressChanged);
    StorageHelper::instance()->setPickupServedAt(QStringLiteral("http://192.168.1.41:8102/"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.address(), QStringLiteral("http://192.168.1.41:8102/"));
    StorageHelper::instance()->setPickupServedAt(QString());
    QCOMPARE(state.address(), QString());
}

void tst_PickupSettingsState::saysWhyThePageIsNotServed_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");
    using Reason = StorageHelper::PickupFailure::Reason;
    QTest::newRow("in use") << int(Reason::InUse) << QString() << "pickup_port_in_use"
                            << "Pickup page not served: port 8102 is in use by another program; retrying";
    QTest::newRow("the intake's port") << int(Reason::IntakePort) << QString() << "pickup_port_is_intake"
            << "Pickup page not served: port 8102 is the order intake's port; set another pickup port";
    // The test fills in %1 alone, so %2 stays in the expected text as it is.
    QTest::newRow("other") << int(Reason::Other) << "Permission denied" << "pickup_port_failed"
            << "Pickup page not served: port 8102 cannot be opened (%2); retrying";
}

void tst_PickupSettingsState::saysWhyThePageIsNotServed()
{
    QFETCH(int, reason);
    QFETCH(QString, detail);
    QFETCH(QString, key);
    QFETCH(QString, english);
    StorageHelper::instance()->setPickupServedAt(QString());
    // Clears what the previous row left behind, since init() does not; otherwise the new state
    // would start with that row's failure.
    StorageHelper::instance()->setPickupFailure({});
    PickupSettingsState state;
    QCOMPARE(state.failureKey(), QString());
    QSignalSpy changed(&state, &PickupSettingsState::failureChanged);
    StorageHelper::instance()->setPickupFailure(
            { 8102, StorageHelper::PickupFailure::Reason(reason), detail });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.failureKey(), key);
    QCOMPARE(state.failurePort(), 8102);
    QCOMPARE(state.failureDetail(), detail);
    QCOMPARE(state.address(), QString());
    // The key is in the bundled set, in both languages, taking the port.
    QFile bundled(QStringLiteral(":/translations/kitchen_app.json"));
    QVERIFY(bundled.open(QIODevice::ReadOnly));
    QJsonObject langs;
    // If no record has the key, langs stays empty and the comparison with the English text fails.
    for (const QJsonValue &record : QJsonDocument::fromJson(bundled.readAll()).array()) {
        if (record[QLatin1String("key")].toString() == key)
            langs = record[QLatin1String("langs")].toObject();
    }
    QCOMPARE(langs.value(QLatin1String("en")).toString().replace(QLatin1String("%1"),
                                                                  QString::number(state.failurePort())),
             english);
    QVERIFY(langs.value(QLatin1String("az")).toString().contains(QLatin1String("%1")));
    // A page served again says nothing of it.
    StorageHelper::instance()->setPickupFailure({});
    // One signal for the failure and one more for clearing it.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(state.failureKey(), QString());
}

void tst_PickupSettingsState::minutesHaveAKeySpaceOfTheirOwn_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("stored");

    QTest::newRow("a choice of the list") << 20 << 20;
    QTest::newRow("below one minute") << 0 << 1;
    QTest::newRow("above two hours") << 500 << 120;
}

void tst_PickupSettingsState::minutesHaveAKeySpaceOfTheirOwn()
{
    QFETCH(int, chosen);
    QFETCH(int, stored);
    // The 45 written next is a trap: a mix-up of the two spaces would show up as 45 in the first
    // check, or as a changed 45 further down.
    SettingsStore *store = StorageHelper::instance()->settings();
    // A settings key of the same name is not the pickup page's.
    store->setValue(SettingsStore::Space::Settings, QStringLiteral("readyMinutes"), 45);

    PickupSettingsState state;
    QCOMPARE(state.readyMinutes(), StorageHelper::DefaultPickupReadyMinutes);
    QVERIFY(state.minuteChoices().contains(StorageHelper::DefaultPickupReadyMinutes));
    QSignalSpy changed(&state, &PickupSettingsState::readyMinutesChanged);
    state.setReadyMinutes(chosen);
    QCOMPARE(state.readyMinutes(), stored);
    // Choosing the value already in force must not signal. The condition keeps the rows right if
    // the default becomes one of their values.
    QCOMPARE(changed.count(), stored == StorageHelper::DefaultPickupReadyMinutes ? 0 : 1);
    // What is stored is the limited value: a choice of 500 is kept as 120, a choice of 0 as 1.
    QCOMPARE(store->value(SettingsStore::Space::Pickup, QStringLiteral("readyMinutes")).toInt(), stored);
    QCOMPARE(store->value(SettingsStore::Space::Settings, QStringLiteral("readyMinutes")).toInt(), 45);

    // Kept across a restart of the store.
    StorageHelper::instance()->flush();
    // After this the store pointer taken above is not used again; the value is read through
    // StorageHelper, from what was written to disk.
    StorageHelper::instance()->close();
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    QCOMPARE(StorageHelper::instance()->getPickupReadyMinutes(), stored);
}

void tst_PickupSettingsState::qrCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modules");

    // Level M: version 2 (25 modules) holds up to 26 bytes, version 3 (29) up to 42.
    QTest::newRow("short address") << QStringLiteral("http://10.0.0.7:8102/") << 25;
    // The short address above has 21 bytes and fits version 2; this one has 28, two more than
    // version 2 holds, so it needs version 3.
    QTest::newRow("longer address") << QStringLiteral("http://192.168.100.200:8102/") << 29;
    QTest::newRow("nothing") << QString() << 0;
}

void tst_PickupSettingsState::qrCode()
{
    QFETCH(QString, text);
    QFETCH(int, modules);
    QrCodeItem item;
    item.setText(text);
    QCOMPARE(item.moduleCount(), modules);
    const QImage symbol = QrCodeItem::symbol(text);
    if (modules == 0) {
        QVERIFY(symbol.isNull());
        return;
    }
    QCOMPARE(symbol.size(), QSize(modules, modules));
    // The symbol is an indexed image with one pixel per module, and index 1 is dark.
    const auto dark = [&symbol](int x, int y) { return symbol.pixelIndex(x, y) == 1; };
    // The three finder patterns: a dark ring of 7, a light ring of 5, a dark core of 3.
    for (const QPoint corner : { QPoint(0, 0), QPoint(modules - 7, 0), QPoint(0, modules - 7) }) {
        // Walks the four sides of the outer ring at once, at offsets 0 and 6. With 25 modules the
        // patterns start at 0 and 18.
        for (int i = 0; i < 7; ++i) {
            QVERIFY(dark(corner.x() + i, corner.y()));
            QVERIFY(dark(corner.x() + i, corner.y() + 6));
            QVERIFY(dark(corner.x(), corner.y() + i));
            QVERIFY(dark(corner.x() + 6, corner.y() + i));
        }
        for (int i = 1; i < 6; ++i) {
            QVERIFY(!dark(corner.x() + i, corner.y() + 1));
            QVERIFY(!dark(corner.x() + 1, corner.y() + i));
        }
        QVERIFY(dark(corner.x() + 3, corner.y() + 3));
    }
    // Another text, another symbol.
    QVERIFY(QrCodeItem::symbol(text + QLatin1Char('x')) != symbol);
}

void tst_PickupSettingsState::qrCodeReadsAsTheAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("side"); // pixels of the drawn item

    QTest::newRow("short address") << QStringLiteral("http://10.0.0.7:8102/") << 180;
    QTest::newRow("longer address") << QStringLiteral("http://192.168.100.200:8102/") << 180;
    QTest::newRow("another port") << QStringLiteral("http://192.168.100.200:9000/") << 180;
    // At 3 pixels the 25 modules take 75 of the 100; at 4 they would fill it all and leave no
    // light margin.
    QTest::newRow("small on screen: 3 pixels a module") << QStringLiteral("http://10.0.0.7:8102/")
                                                        << 100;
    QTest::newRow("nothing") << QString() << 180;
}

void tst_PickupSettingsState::qrCodeReadsAsTheAddress()
{
    QFETCH(QString, text);
    QFETCH(int, side);
    QString error;
    // For the empty row both a missing code and a reader that did not run give an empty text; the
    // check of the error below tells them apart.
    QCOMPARE(decoded(drawn(text, side), &error), text);
    QCOMPARE(error, QString());
}

QTEST_MAIN(tst_PickupSettingsState)
#include "tst_pickup_settings_state.moc"
