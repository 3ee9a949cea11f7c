/*
 * Runs StorageHelper against real files in a temporary folder and checks what it returns, what it
 * writes and what survives a restart. The helper is a singleton, so init() opens it on a new
 * folder before each test or data row and cleanup() closes it again. Settings tests write through
 * the setters, flush when they want to inspect `settings.json` directly, and call reopen() to read
 * the values back from disk. Orders take a separate path into `orders.sqlite`, where a save
 * returns a ticket that tells when the data is durable.
 */
#include "helper/storage_helper.h"
#include "storage/order_box.h"
#include "storage/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Space = SettingsStore::Space;

namespace {

using TextGetter = QString (StorageHelper::*)() const;
using TextSetter = void (StorageHelper::*)(const QString &);

// Pairs the member functions that read and write one setting, so a single data-driven test can run
// over all the text settings by key.
struct TextSetting
{
    TextGetter get;
    TextSetter set;
};

// Every text setting by its stored key.
const QHash<QString, TextSetting> &textSettings()
{
    // Built once, on first use, and then shared by reference. A setting added here is tested only
    // when the two data functions below also get a row for its key.
    static const QHash<QString, TextSetting> table = {
        { QStringLiteral("kitName"), { &StorageHelper::getKitName, &StorageHelper::setKitName } },
        { QStringLiteral("kitLanguage"),
          { &StorageHelper::getKitLanguage, &StorageHelper::setKitLanguage } },
        { QStringLiteral("serverIp"), { &StorageHelper::getServerIp, &StorageHelper::setServerIp } },
        { QStringLiteral("orderReceiveType"),
          { &StorageHelper::getReceiveType, &StorageHelper::setReceiveType } },
        { QStringLiteral("positionType"),
          { &StorageHelper::getPositionType, &StorageHelper::setPositionType } },
        { QStringLiteral("orderManagementType"),
          { &StorageHelper::getManagementType, &StorageHelper::setManagementType } },
        { QStringLiteral("notificationShowType"),
          { &StorageHelper::getShowType, &StorageHelper::setShowType } },
        { QStringLiteral("notificationSound"),
          { &StorageHelper::getNotificationSound, &StorageHelper::setNotificationSound } },
        { QStringLiteral("abortSound"),
          { &StorageHelper::getAbortSound, &StorageHelper::setAbortSound } },
        { QStringLiteral("textSize"), { &StorageHelper::getTextSize, &StorageHelper::setTextSize } },
        { QStringLiteral("sendNotfToTerminal"),
          { &StorageHelper::getSendNotfToTerminal, &StorageHelper::setSendNotfToTerminal } },
        { QStringLiteral("isHorizontalView"),
          { &StorageHelper::getHomeView, &StorageHelper::setHomeView } },
        { QStringLiteral("autoClearCache"),
          { &StorageHelper::getClearCacheValue, &StorageHelper::setClearCacheValue } },
        { QStringLiteral("cacheRestart"),
          { &StorageHelper::getCacheRestart, &StorageHelper::setCacheRestart } },
        { QStringLiteral("translateVersion"),
          { &StorageHelper::getTranslateVersion, &StorageHelper::setTranslateVersion } },
    };
    return table;
}

// One active and one inactive entry, so a reader that ignores the flag is noticed. The second
// title contains a non-ASCII letter, which has to survive being written to the file and read back.
QJsonArray sampleLanguages()
{
    return {
        QJsonObject{ { QStringLiteral("name"), QStringLiteral("en") },
                     { QStringLiteral("title"), QStringLiteral("English") },
                     { QStringLiteral("active"), true } },
        QJsonObject{ { QStringLiteral("name"), QStringLiteral("az") },
                     { QStringLiteral("title"), QStringLiteral("Azərbaycan") },
                     { QStringLiteral("active"), false } },
    };
}

} // namespace

class tst_StorageHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void textDefaultsOnFreshStore_data();
    void textDefaultsOnFreshStore();
    void otherDefaultsOnFreshStore();
    void textSettingRoundTrip_data();
    void textSettingRoundTrip();
    void booleanSettingsRoundTrip();
    void notificationSeconds_data();
    void notificationSeconds();
    void removeNotificationSecondsAfterClick();
    void languages();
    void unreadableLanguageEntriesAreSkipped();
    void nextColorCountsWithoutBound();
    void stationNamedLikeASetting_data();
    void stationNamedLikeASetting();
    void translationKeyNamedLikeASetting();
    void wholeStationNamesOfOlderFilesAreDropped();
    void ordersRoundTrip();
    void emptyOrderBoxGivesEmptyList();
    void orderBoxFailuresAreReported();
    void unreadableSettingsFileFailsOpen();

private:
    void reopen();
    QJsonObject settingsOnDisk() const;

    // Points at the shared instance, which this class does not own; whatever a test leaves open or
    // stored there is gone only after cleanup() and the next init().
    StorageHelper *m_storage = StorageHelper::instance();
    // Destroying the object deletes the folder with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_StorageHelper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QString error;
    // On failure the message from open() is printed, which tells a folder problem apart from a
    // broken file.
    QVERIFY2(m_storage->open(m_dir->path(), &error), qPrintable(error));
}

void tst_StorageHelper::cleanup()
{
    // Closing comes first so that the store has let go of its files when the folder is deleted.
    m_storage->close();
    m_dir.reset();
}

// Stands for a restart of the program: the folder stays the same, so values read afterwards have
// come through the files. The check inside returns from this helper alone, and the calling test
// continues even when opening failed.
void tst_StorageHelper::reopen()
{
    m_storage->close();
    QString error;
    QVERIFY2(m_storage->open(m_dir->path(), &error), qPrintable(error));
}

// Reads the file itself, past the storage object, so callers flush first. A file that cannot be
// opened or parsed gives an empty object, which shows up as a missing key in the caller's
// comparison.
QJsonObject tst_StorageHelper::settingsOnDisk() const
{
    QFile file(m_dir->filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("settings")).toObject();
}

void tst_StorageHelper::textDefaultsOnFreshStore_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The key also serves as the row name, which works here because each key appears once.
    const auto row = [](const char *key, const QString &expected) {
        QTest::newRow(key) << QString::fromLatin1(key) << expected;
    };
    row("kitName", QString());
    row("kitLanguage", QStringLiteral("en"));
    row("serverIp", QString());
    row("orderReceiveType", QStringLiteral("manual"));
    row("positionType", QStringLiteral("right"));
    row("orderManagementType", QStringLiteral("singleBulk"));
    row("notificationShowType", QStringLiteral("click"));
    row("notificationSound", QStringLiteral("assets/sounds/bell.wav"));
    row("abortSound", QStringLiteral("assets/sounds/back.wav"));
    // Settings that look like numbers are still text in this table, including the day count and
    // the version.
    row("textSize", QStringLiteral("0"));
    row("sendNotfToTerminal", QStringLiteral("enabled"));
    // Despite its key this setting holds a word rather than a flag.
    row("isHorizontalView", QStringLiteral("horizontal"));
    row("autoClearCache", QStringLiteral("1"));
    row("cacheRestart", QStringLiteral("00:00"));
    row("translateVersion", QStringLiteral("-2"));
}

void tst_StorageHelper::textDefaultsOnFreshStore()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // `QHash::value` returns a default entry for an unknown key, and its function pointers would
    // be null. Checking first turns a mistyped key into a test failure instead of a crash.
    QVERIFY(textSettings().contains(key));
    // The brackets around the `->*` expression are required, because a function call binds more
    // tightly than `->*`.
    QCOMPARE((m_storage->*textSettings().value(key).get)(), expected);
}

void tst_StorageHelper::otherDefaultsOnFreshStore()
{
    QCOMPARE(m_storage->getNotificationSeconds(), 2);
    QVERIFY(m_storage->getLanguages().isEmpty());
    QVERIFY(m_storage->getLanguagesJson().isEmpty());
    QCOMPARE(m_storage->getIsDarkMode(), true);
    QCOMPARE(m_storage->getIsTrackExpanded(), false);
    // The counter is absent on a fresh store, not stored as 0, so opening does not write it.
    QVERIFY(!m_storage->settings()->contains(Space::Settings, QStringLiteral("colorIndex")));
    // Unknown names are reported in two ways: a station without a colour gives an empty string,
    // while a missing translation gives an empty optional.
    QCOMPARE(m_storage->getStationColor(QStringLiteral("Grill")), QString());
    QVERIFY(!m_storage->getTranslation(QStringLiteral("kds_ready")).has_value());
}

void tst_StorageHelper::textSettingRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Row names are separate from keys here because some keys have two rows, such as
    // notificationSound.
    const auto row = [](const char *name, const char *key, const QString &value) {
        QTest::newRow(name) << QString::fromLatin1(key) << value;
    };
    // The surrounding spaces must come back too, so the setter may not trim.
    row("kit name", "kitName", QStringLiteral("  Main kitchen  "));
    row("kit language", "kitLanguage", QStringLiteral("az"));
    row("server ip", "serverIp", QStringLiteral("192.168.1.20"));
    row("receive type", "orderReceiveType", QStringLiteral("automatic"));
    row("position", "positionType", QStringLiteral("left"));
    row("management", "orderManagementType", QStringLiteral("bulk"));
    row("show type", "notificationShowType", QStringLiteral("off"));
    // An empty text is a stored value of its own. It must not be mistaken for a missing one, or
    // the reader would fall back to the default bell.wav.
    row("silent new-order sound", "notificationSound", QString());
    row("door bell", "notificationSound", QStringLiteral("assets/sounds/door_bell.wav"));
    row("silent abort sound", "abortSound", QString());
    row("text size", "textSize", QStringLiteral("-2"));
    row("terminal notification", "sendNotfToTerminal", QStringLiteral("disabled"));
    row("layout", "isHorizontalView", QStringLiteral("vertical"));
    row("clearing days", "autoClearCache", QStringLiteral("14"));
    row("clearing time", "cacheRestart", QStringLiteral("23:45"));
    row("translator version", "translateVersion", QStringLiteral("-1"));
    // Nothing is validated on the way in: readers compare the text themselves.
    row("unknown member", "orderReceiveType", QStringLiteral("Automatic"));
}

void tst_StorageHelper::textSettingRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const TextSetting setting = textSettings().value(key);
    // A key that is missing from the table yields a null setter, so this stops the test before the
    // call below.
    QVERIFY(setting.set);

    (m_storage->*setting.set)(value);
    QCOMPARE((m_storage->*setting.get)(), value);
    // Stored as text under exactly this key, and nothing else was touched.
    m_storage->flush();
    const QJsonObject onDisk = settingsOnDisk();
    // Comparing JSON values checks the type as well: "14" stored as a number would fail.
    QCOMPARE(onDisk.value(key), QJsonValue(value));
    // Expects a single key in the whole settings object. This relies on the fresh folder for each
    // row and on the store not writing defaults for settings nobody has set.
    QCOMPARE(onDisk.keys(), QStringList{ key });

    reopen();
    // After reopen() the value comes from the file, whereas the first check could be met from
    // memory.
    QCOMPARE((m_storage->*setting.get)(), value);
}

void tst_StorageHelper::booleanSettingsRoundTrip()
{
    // Both values are the opposite of their defaults, true and false, so a getter that merely
    // returned the default would fail.
    m_storage->setIsDarkMode(false);
    m_storage->setIsTrackExpanded(true);
    QCOMPARE(m_storage->getIsDarkMode(), false);
    QCOMPARE(m_storage->getIsTrackExpanded(), true);
    m_storage->flush();
    // Unlike the text settings, these two are stored as JSON booleans.
    QCOMPARE(settingsOnDisk().value(QStringLiteral("isDarkMode")), QJsonValue(false));
    QCOMPARE(settingsOnDisk().value(QStringLiteral("isTrackExpanded")), QJsonValue(true));

    reopen();
    QCOMPARE(m_storage->getIsDarkMode(), false);
    QCOMPARE(m_storage->getIsTrackExpanded(), true);
    m_storage->setIsDarkMode(true);
    QCOMPARE(m_storage->getIsDarkMode(), true);
}

void tst_StorageHelper::notificationSeconds_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("expected");

    // Undefined is Qt's JSON value for "nothing there" and stands for a setting that was never
    // stored.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 2;
    QTest::newRow("5") << QJsonValue(QStringLiteral("5")) << 5;
    QTest::newRow("15") << QJsonValue(QStringLiteral("15")) << 15;
    // Text that does not read as a whole number gives the default of 2, as does a value that is
    // not text at all.
    QTest::newRow("not a number") << QJsonValue(QStringLiteral("abc")) << 2;
    QTest::newRow("empty text") << QJsonValue(QString()) << 2;
    QTest::newRow("fraction") << QJsonValue(QStringLiteral("2.5")) << 2;
    QTest::newRow("not text") << QJsonValue(true) << 2;
}

void tst_StorageHelper::notificationSeconds()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, expected);
    // Written directly to the settings store because `setNotificationSeconds` takes text and could
    // not produce the boolean or undefined rows.
    m_storage->settings()->setValue(Space::Settings, QStringLiteral("showNotificationSeconds"), stored);
    QCOMPARE(m_storage->getNotificationSeconds(), expected);
}

void tst_StorageHelper::removeNotificationSecondsAfterClick()
{
    m_storage->setShowType(QStringLiteral("auto"));
    // 11 differs from the default of 2, so the later checks can tell a removed value from one that
    // stayed.
    m_storage->setNotificationSeconds(QStringLiteral("11"));
    QCOMPARE(m_storage->getNotificationSeconds(), 11);
    m_storage->flush();
    QCOMPARE(settingsOnDisk().value(QStringLiteral("showNotificationSeconds")),
             QJsonValue(QStringLiteral("11")));

    // What the settings screen does when "click" is chosen.
    m_storage->setShowType(QStringLiteral("click"));
    m_storage->removeNotificationSeconds();
    QCOMPARE(m_storage->getShowType(), QStringLiteral("click"));
    // Checks for the key itself, since reading 2 would look the same if the text "2" had been
    // stored instead.
    QVERIFY(!m_storage->settings()->contains(Space::Settings, QStringLiteral("showNotificationSeconds")));
    QCOMPARE(m_storage->getNotificationSeconds(), 2);

    reopen();
    QVERIFY(!m_storage->settings()->contains(Space::Settings, QStringLiteral("showNotificationSeconds")));
    // Going back to "auto" must not bring the old 11 back; the removal has to have reached the
    // file as well.
    m_storage->setShowType(QStringLiteral("auto"));
    QCOMPARE(m_storage->getNotificationSeconds(), 2);
}

void tst_StorageHelper::languages()
{
    const QJsonArray received = sampleLanguages();
    m_storage->setLanguages(received);
    const QList<Language> expected = {
        { QStringLiteral("en"), QStringLiteral("English"), true },
        { QStringLiteral("az"), QStringLiteral("Azərbaycan"), false },
    };
    // The same data is read in two forms, as parsed entries and as the raw array, and both must
    // keep the order received.
    QCOMPARE(m_storage->getLanguages(), expected);
    QCOMPARE(m_storage->getLanguagesJson(), received);

    reopen();
    QCOMPARE(m_storage->getLanguages(), expected);
    QCOMPARE(m_storage->getLanguagesJson(), received);
}

void tst_StorageHelper::unreadableLanguageEntriesAreSkipped()
{
    QJsonArray received = sampleLanguages();
    // This entry has no title and carries its flag as text. Placed between the two good ones, it
    // shows that reading carries on after a bad entry: "az" sits at index 2 in the stored array
    // but at index 1 in the parsed list.
    received.insert(1, QJsonObject{ { QStringLiteral("name"), QStringLiteral("ru") },
                                    { QStringLiteral("active"), QStringLiteral("yes") } });
    received.append(QStringLiteral("not an object"));
    m_storage->setLanguages(received);

    const QList<Language> languages = m_storage->getLanguages();
    QCOMPARE(languages.size(), 2);
    QCOMPARE(languages.at(0).name, QStringLiteral("en"));
    QCOMPARE(languages.at(1).name, QStringLiteral("az"));
    // The list itself is kept exactly as received.
    QCOMPARE(m_storage->getLanguagesJson(), received);
}

void tst_StorageHelper::nextColorCountsWithoutBound()
{
    QCOMPARE(m_storage->getNextColor(), QStringLiteral("color1"));
    QCOMPARE(m_storage->getNextColor(), QStringLiteral("color2"));
    // The fallback is -1, so a counter that was never stored cannot pass for a real count.
    QCOMPARE(m_storage->settings()->integer(QStringLiteral("colorIndex"), -1), 2);

    reopen();
    QCOMPARE(m_storage->settings()->integer(QStringLiteral("colorIndex"), -1), 2);
    // Past the 20 palette keys the count keeps going.
    for (int n = 3; n <= 25; ++n)
        QCOMPARE(m_storage->getNextColor(), QStringLiteral("color%1").arg(n));

    reopen();
    // The counter stood at 25 before the restart, so the next key is 26. Wrapping to the palette
    // size is left to whoever turns the key into a colour.
    QCOMPARE(m_storage->getNextColor(), QStringLiteral("color26"));
}

// Station names come from outside and may equal any settings key. These rows cover text, number,
// list and boolean settings.
void tst_StorageHelper::stationNamedLikeASetting_data()
{
    QTest::addColumn<QString>("stationName");

    QTest::newRow("kitName") << QStringLiteral("kitName");
    QTest::newRow("kitLanguage") << QStringLiteral("kitLanguage");
    QTest::newRow("colorIndex") << QStringLiteral("colorIndex");
    QTest::newRow("languages") << QStringLiteral("languages");
    QTest::newRow("isDarkMode") << QStringLiteral("isDarkMode");
    QTest::newRow("showNotificationSeconds") << QStringLiteral("showNotificationSeconds");
}

void tst_StorageHelper::stationNamedLikeASetting()
{
    QFETCH(QString, stationName);

    m_storage->setKitName(QStringLiteral("Main kitchen"));
    m_storage->setKitLanguage(QStringLiteral("az"));
    m_storage->setLanguages(sampleLanguages());
    m_storage->setNotificationSeconds(QStringLiteral("8"));
    // Draws one key before the station's own, so colorIndex already holds a value that the row of
    // that name could overwrite.
    QCOMPARE(m_storage->getNextColor(), QStringLiteral("color1"));

    const QString color = m_storage->getNextColor();
    m_storage->setStationColor(stationName, color);

    // A failed QCOMPARE returns from the lambda and not from the test, which is why each call is
    // followed by a look at `currentTestFailed`.
    const auto check = [&] {
        QCOMPARE(m_storage->getStationColor(stationName), QStringLiteral("color2"));
        QCOMPARE(m_storage->getKitName(), QStringLiteral("Main kitchen"));
        QCOMPARE(m_storage->getKitLanguage(), QStringLiteral("az"));
        QCOMPARE(m_storage->getLanguages().size(), 2);
        // Dark mode was not set above, so this expects the default; a colour stored under
        // isDarkMode must not leak into it.
        QCOMPARE(m_storage->getIsDarkMode(), true);
        QCOMPARE(m_storage->getNotificationSeconds(), 8);
    };
    check();
    if (QTest::currentTestFailed())
        return;
    reopen();
    check();
    if (QTest::currentTestFailed())
        return;
    // Two keys were drawn, so the third follows. If the colour of a station called colorIndex had
    // landed on the counter, the count would be lost.
    QCOMPARE(m_storage->getNextColor(), QStringLiteral("color3"));
}

void tst_StorageHelper::wholeStationNamesOfOlderFilesAreDropped()
{
    // A file from before names were bounded: each name a POS ever sent, kept whole.
    const QString huge = QStringLiteral("Grill ") + QString(1 << 20, QLatin1Char('g'));
    // Goes straight to the colour space of the settings store, so the name of 1,048,582 characters
    // is put there whole, as in the older file this test imitates.
    m_storage->settings()->setValue(Space::StationColors, huge, QStringLiteral("color1"));
    m_storage->settings()->setValue(Space::StationColors, QStringLiteral("Bar"), QStringLiteral("color2"));
    reopen();
    // The long name is dropped while opening, and the flush then brings the file on disk in line
    // before its size is measured.
    m_storage->flush();
    const QString path = m_dir->filePath(QStringLiteral("settings.json"));
    // The limit is far below the million characters of the long name but leaves ample room for
    // Bar's short entry.
    QVERIFY2(QFileInfo(path).size() < 4096, qPrintable(QString::number(QFileInfo(path).size())));
    QCOMPARE(m_storage->getStationColor(QStringLiteral("Bar")), QStringLiteral("color2"));
    // One station remains, so the short name was kept and the long one is gone from memory as well
    // as from the file.
    QCOMPARE(m_storage->rememberedStationCount(), 1);
}

void tst_StorageHelper::translationKeyNamedLikeASetting()
{
    m_storage->setKitLanguage(QStringLiteral("az"));
    const QJsonObject record{ { QStringLiteral("en"), QStringLiteral("Language") },
                              { QStringLiteral("az"), QStringLiteral("Dil") } };
    // The translation key equals the settings key written just above. Both are read back below,
    // and neither may have replaced the other.
    m_storage->setTranslation(QStringLiteral("kitLanguage"), record);
    m_storage->setTranslation(QStringLiteral("kds_ready"),
                              QJsonObject{ { QStringLiteral("en"), QStringLiteral("Ready") } });
    // A station of the same name lives apart from both.
    m_storage->setStationColor(QStringLiteral("kds_ready"), QStringLiteral("color4"));

    QCOMPARE(m_storage->getKitLanguage(), QStringLiteral("az"));
    // Comparing optionals makes a missing record fail the comparison without being dereferenced.
    QCOMPARE(m_storage->getTranslation(QStringLiteral("kitLanguage")), std::optional(record));
    QCOMPARE(m_storage->getTranslation(QStringLiteral("kds_ready"))->value(QStringLiteral("en")),
             QJsonValue(QStringLiteral("Ready")));
    QCOMPARE(m_storage->getStationColor(QStringLiteral("kds_ready")), QStringLiteral("color4"));

    reopen();
    QCOMPARE(m_storage->getKitLanguage(), QStringLiteral("az"));
    QCOMPARE(m_storage->getTranslation(QStringLiteral("kitLanguage")), std::optional(record));
    QVERIFY(!m_storage->getTranslation(QStringLiteral("kds_close")).has_value());
}

void tst_StorageHelper::ordersRoundTrip()
{
    Order first;
    first.id = QStringLiteral("101");
    first.cid = QStringLiteral("c-101");
    first.tableName = QStringLiteral("T4");
    Order second;
    second.id = QStringLiteral("102");
    second.cid = QStringLiteral("c-102");
    const QJsonArray stored{ first.toJson(), second.toJson() };

    // The ticket identifies this save. Having one does not mean the orders are on disk yet.
    const quint64 ticket = m_storage->setOrders(stored);
    QVERIFY(ticket > 0);
    // Waits, with an upper limit, until the save is durable; the reopening below then tests
    // loading rather than a race with the write.
    QVERIFY(m_storage->orderBox()->waitForDurable(ticket, 10000));

    reopen();
    // Starts as false, so the load has to set it to true itself.
    bool ok = false;
    const QList<Order> loaded = m_storage->getLastOrders(&ok);
    QVERIFY(ok);
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded.at(0).id, first.id);
    QCOMPARE(loaded.at(0).cid, first.cid);
    QCOMPARE(loaded.at(0).tableName, first.tableName);
    QCOMPARE(loaded.at(1).id, second.id);
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("orders.sqlite"))));
}

void tst_StorageHelper::emptyOrderBoxGivesEmptyList()
{
    bool ok = false;
    // An empty list alone says little, because a failed load returns one too. The flag is what
    // separates "no orders" from "could not read".
    QVERIFY(m_storage->getLastOrders(&ok).isEmpty());
    QVERIFY(ok);
}

void tst_StorageHelper::orderBoxFailuresAreReported()
{
    // A box that cannot be read or written: the load says so, and a save never looks stored.
    m_storage->close();
    // Even an empty save on a closed store returns a ticket, and that ticket must not be reported
    // as durable.
    const quint64 ticket = m_storage->setOrders(QJsonArray{});
    QVERIFY(!m_storage->orderBox()->isDurable(ticket));
    // Starts as true here, the reverse of the successful cases, so the failure has to be written
    // to it.
    bool ok = true;
    QVERIFY(m_storage->getLastOrders(&ok).isEmpty());
    QVERIFY(!ok);
}

void tst_StorageHelper::unreadableSettingsFileFailsOpen()
{
    // The folder can be made only if no settings.json exists yet, so closing a store in which
    // nothing was set must not leave a file behind.
    m_storage->close();
    // A folder in place of the settings file cannot be read, so it must not be replaced.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("settings.json")));
    QString error;
    QVERIFY(!m_storage->open(m_dir->path(), &error));
    // The message has to name the file, so that whoever reads it knows what to look at.
    QVERIFY(error.contains(QStringLiteral("settings.json")));
    // The getters can still be called after a failed open and give their defaults.
    QCOMPARE(m_storage->getKitName(), QString());
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("settings.json"))).isDir());
}

QTEST_GUILESS_MAIN(tst_StorageHelper)
#include "tst_storage_helper.moc"
