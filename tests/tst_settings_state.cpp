/*
 * Runs the settings screen's state object, SettingsState, against a StorageHelper opened on a
 * temporary directory. The storage and four notifiers are set up once and shared by the whole run;
 * init() empties two key spaces and resets language, text size and orders before each test row. A
 * test usually seeds storage, builds a screen with openState(), calls one of its save methods,
 * then compares the stored JSON, the screen's getters and the notifier signals. Several tests open
 * a second screen to prove that a choice came from storage and not from the first object's memory.
 */
#include "constant/choice_tables.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/home_view_notifier.h"
#include "notifiers/language_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/text_size_notifier.h"
#include "screens/settings_state.h"
#include "screens/sound_preview.h"
#include "storage/settings_store.h"
#include "store_fixtures.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The single storage instance that these tests and the code under test share. It is usable only
// between open() in initTestCase() and close() in cleanupTestCase().
StorageHelper *storage()
{
    return StorageHelper::instance();
}

// Tells an absent key from one that holds a value. The typed getters can't show this, since they
// fall back to a default: getNotificationSeconds() gives 2 once its key has been deleted.
bool hasSetting(const QString &key)
{
    return storage()->settings()->contains(SettingsStore::Space::Settings, key);
}

// Returns the JSON value as stored, without the conversion a typed getter makes, so a test can
// tell the string "11" from the number 11. An absent key compares as undefined.
QJsonValue rawSetting(const QString &key)
{
    return storage()->settings()->value(SettingsStore::Space::Settings, key);
}

// Looks the text up the way the application does, so expected titles follow the records set in
// initTestCase(). The language is passed explicitly and defaults to English, so the result doesn't
// hang on what a previous test selected. That matters in the _data() functions, which Qt Test runs
// before init().
QString translated(const char *key, const QString &language = QStringLiteral("en"))
{
    return Helper::instance()->getTranslatedText(QString::fromLatin1(key), language);
}

// Flattens the model to its stored member names in row order, so one QCOMPARE checks content,
// order and length together.
QStringList values(const RadioListModel *options)
{
    QStringList list;
    for (const RadioModel &entry : options->entries())
        list.append(entry.value);
    return list;
}

// Same walk as values(), but for the labels shown to the user, which change with the language
// while the values stay the same.
QStringList titles(const RadioListModel *options)
{
    QStringList list;
    for (const RadioModel &entry : options->entries())
        list.append(entry.title);
    return list;
}

// Positions of the selected entries, so "two selected" shows as a failure too.
QList<int> selectedRows(const RadioListModel *options)
{
    QList<int> rows;
    for (int row = 0; row < options->count(); ++row) {
        if (options->at(row).isSelected)
            rows.append(row);
    }
    return rows;
}

// The language list as the translation server delivers it.
void storeEnglishAndAzerbaijani()
{
    // The titles contain letters outside Latin-1, such as the "ə" in the second one, so the bytes
    // have to be read as UTF-8.
    const auto language = [](const char *name, const char *title) {
        return QJsonObject{ { QStringLiteral("name"), QString::fromUtf8(name) },
                            { QStringLiteral("title"), QString::fromUtf8(title) },
                            { QStringLiteral("active"), true } };
    };
    storage()->setLanguages(
            QJsonArray{ language("en", "English"), language("az", "Azərbaycan dili") });
}

// Pulls one field out of a list of choice maps as text, so numeric fields can be compared with
// strings: a pixelSize of 12 becomes "12". A missing field doesn't fail here; it yields an empty
// string, so a misspelled field name shows up only in the comparison that follows.
QStringList choiceField(const QVariantList &choices, const char *field)
{
    QStringList list;
    for (const QVariant &choice : choices)
        list.append(choice.toMap().value(QString::fromLatin1(field)).toString());
    return list;
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot whose name ends in _data
// supplies the rows for the slot of the same name. The notifiers outlive each screen opened by a
// test, so anything a test leaves in them or in storage is seen by the next one unless init()
// resets it.
class tst_SettingsState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void radioListsFromStore_data();
    void radioListsFromStore();
    void radioChoiceStoresMemberName_data();
    void radioChoiceStoresMemberName();
    void choiceOutsideListStoresNothing();
    void managementTypeRebuildsCards();

    void showTypeAndSeconds_data();
    void showTypeAndSeconds();
    void autoAfterClickStartsAtTwoSeconds();
    void secondsStoredAsText();

    void kitName();
    void openingResetsBoardLayout_data();
    void openingResetsBoardLayout();

    void languageList();
    void languageChangeRedrawsEverything();
    void clearingPeriod();
    void sounds_data();
    void sounds();
    void textSize_data();
    void textSize();
    void agingTimes_data();
    void agingTimes();
    void agingTimesOffTheChoices();
    void readOnlyBoxes();
    void debugTools();

private:
    // The caller owns the returned screen. It holds on to the shared notifiers, which belong to
    // the test object and therefore live longer.
    std::unique_ptr<SettingsState> openState();

    // Removes its directory when the test object is destroyed, which is after cleanupTestCase()
    // has closed the storage inside it.
    QTemporaryDir m_dataDir;
    // These four stay null until initTestCase() has opened the storage. They are children of the
    // test object, so no test deletes them.
    LanguageNotifier *m_language = nullptr;
    TextSizeNotifier *m_textSize = nullptr;
    HomeViewNotifier *m_homeView = nullptr;
    OrderNotifier *m_orders = nullptr;
};

// Opens the storage before creating the notifiers. When a check here fails, the function returns
// at once and Qt Test skips the test functions, so none of them meets a null notifier.
void tst_SettingsState::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QString error;
    QVERIFY2(storage()->open(m_dataDir.path(), &error), qPrintable(error));
    m_language = new LanguageNotifier(this);
    m_textSize = new TextSizeNotifier(this);
    m_homeView = new HomeViewNotifier(this);
    m_orders = new OrderNotifier(this);
    // Stopped once for the whole run, as soon as the notifier that holds it exists; init() does
    // not repeat this.
    m_orders->cookingClock()->stop();
    // Records of the kind the translation server delivers, so language changes show.
    const auto record = [](const char *key, const char *en, const char *az) {
        storage()->setTranslation(QString::fromLatin1(key),
                                  QJsonObject{ { QStringLiteral("en"), QString::fromUtf8(en) },
                                               { QStringLiteral("az"), QString::fromUtf8(az) } });
    };
    // The records are capitalised on purpose: the clearing period is expected as "1 day" although
    // the record says "Day", which proves the lower-casing. Keys used by tests but not listed
    // here, such as kds_medium, have no record from this function.
    record("kds_automatic", "Automatic", "Avtomatik");
    record("kds_manual", "Manual", "Əl ilə");
    record("kds_single", "Single", "Tək-tək");
    record("day", "Day", "Gün");
    record("week", "Week", "Həftə");
    record("month", "Month", "Ay");
    record("kds_silent", "Silent", "Səssiz");
    record("kds_large", "Large", "Böyük");
    record("kds_minutes_short", "min", "dəq");
}

// Runs before each data row, not just before each test function. Clearing both spaces makes
// defaults visible again: ordinary settings live in Settings, while the aging times are kept in
// Features.
void tst_SettingsState::init()
{
    SettingsStore *settings = storage()->settings();
    for (const QString &key : settings->keys(SettingsStore::Space::Settings))
        settings->remove(SettingsStore::Space::Settings, key);
    for (const QString &key : settings->keys(SettingsStore::Space::Features))
        settings->remove(SettingsStore::Space::Features, key);
    // Reset through the notifiers and after the clearing loops, so that both the notifier's own
    // value and whatever it stores start from the same point. Text size "0" is the medium size
    // that textSize() expects at the start.
    m_language->change(QStringLiteral("en"));
    m_textSize->change(QStringLiteral("0"));
    // The order notifier is shared, so orders added by one test would otherwise still be there for
    // the next.
    m_orders->updateList({});
}

void tst_SettingsState::cleanupTestCase()
{
    storage()->close();
}

// Builds a screen the way the tests need it: all four notifiers first, then open(). The order
// matters because open() already acts on them, for example by switching the home view notifier to
// horizontal. Each call makes a fresh object, so calling it twice in a test imitates leaving the
// screen and coming back.
std::unique_ptr<SettingsState> tst_SettingsState::openState()
{
    auto state = std::make_unique<SettingsState>();
    state->setOrderNotifier(m_orders);
    state->setLanguageNotifier(m_language);
    state->setTextSizeNotifier(m_textSize);
    state->setHomeViewNotifier(m_homeView);
    state->open();
    return state;
}

// ---- Radio lists ----

void tst_SettingsState::radioListsFromStore_data()
{
    // Holds the name of a property of SettingsState, not a label; the test looks it up through the
    // meta-object.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // "" leaves the key absent
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QList<int>>("selected");

    const QStringList receive{ QStringLiteral("automatic"), QStringLiteral("manual") };
    const QStringList position{ QStringLiteral("left"), QStringLiteral("right") };
    const QStringList management{ QStringLiteral("single"), QStringLiteral("bulk"),
                                  QStringLiteral("singleBulk") };
    const QStringList show{ QStringLiteral("click"), QStringLiteral("auto"), QStringLiteral("off") };
    const QStringList send{ QStringLiteral("enabled"), QStringLiteral("disabled") };

    // An empty third value means the key is never written, so the selected row is the default:
    // here row 1, "manual". Rows with an unknown spelling expect an empty selection instead,
    // because a default stands in for a missing key only, not for a value that matches no member.
    QTest::newRow("receive default manual") << "receiveTypeOptions" << "orderReceiveType" << ""
                                            << receive << QList<int>{ 1 };
    QTest::newRow("receive automatic") << "receiveTypeOptions" << "orderReceiveType"
                                       << "automatic" << receive << QList<int>{ 0 };
    QTest::newRow("receive, other spelling matches none")
            << "receiveTypeOptions" << "orderReceiveType" << "Automatic" << receive << QList<int>{};
    QTest::newRow("position default right") << "positionTypeOptions" << "positionType" << ""
                                            << position << QList<int>{ 1 };
    QTest::newRow("position left") << "positionTypeOptions" << "positionType" << "left"
                                   << position << QList<int>{ 0 };
    QTest::newRow("management default singleBulk")
            << "managementTypeOptions" << "orderManagementType" << "" << management
            << QList<int>{ 2 };
    QTest::newRow("management bulk") << "managementTypeOptions" << "orderManagementType"
                                     << "bulk" << management << QList<int>{ 1 };
    QTest::newRow("show default click") << "showTypeOptions" << "notificationShowType" << ""
                                        << show << QList<int>{ 0 };
    QTest::newRow("show auto, stored as auto")
            << "showTypeOptions" << "notificationShowType" << "auto" << show << QList<int>{ 1 };
    QTest::newRow("show, the C++ spelling matches none")
            << "showTypeOptions" << "notificationShowType" << "auto_" << show << QList<int>{};
    QTest::newRow("send default enabled") << "sendNotfOptions" << "sendNotfToTerminal" << ""
                                          << send << QList<int>{ 0 };
    QTest::newRow("send disabled") << "sendNotfOptions" << "sendNotfToTerminal" << "disabled"
                                   << send << QList<int>{ 1 };
}

// Seeds at most one key, opens the screen and checks which row of the matching list is selected.
void tst_SettingsState::radioListsFromStore()
{
    QFETCH(QString, list);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QStringList, members);
    QFETCH(QList<int>, selected);

    if (!stored.isEmpty())
        storage()->settings()->setValue(SettingsStore::Space::Settings, key, stored);
    const auto state = openState();
    auto *options = state->property(qPrintable(list)).value<RadioListModel *>();
    // A property name that doesn't exist, or has another type, gives a null pointer; stop here
    // before it is dereferenced.
    QVERIFY(options);
    // Checks the model's consistency now and on each later signal while it lives, and reports a
    // violation as a failure of the running test.
    QAbstractItemModelTester tester(options, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(values(options), members);
    QCOMPARE(selectedRows(options), selected);
    QCOMPARE(options->rowCount(), members.size());
    // Opening the screen changes none of these settings.
    QCOMPARE(hasSetting(key), !stored.isEmpty());
}

// Builds one row per list member, twelve in all (2 + 2 + 3 + 3 + 2). The position in members
// doubles as the index handed to the save method, so these lists must keep the order of the
// models.
void tst_SettingsState::radioChoiceStoresMemberName_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("member");

    const struct
    {
        const char *method;
        const char *list;
        const char *key;
        QStringList members;
    } lists[] = {
        { "saveReceiveType", "receiveTypeOptions", "orderReceiveType",
          { QStringLiteral("automatic"), QStringLiteral("manual") } },
        { "savePositionType", "positionTypeOptions", "positionType",
          { QStringLiteral("left"), QStringLiteral("right") } },
        { "saveManagementType", "managementTypeOptions", "orderManagementType",
          { QStringLiteral("single"), QStringLiteral("bulk"), QStringLiteral("singleBulk") } },
        { "saveShowType", "showTypeOptions", "notificationShowType",
          { QStringLiteral("click"), QStringLiteral("auto"), QStringLiteral("off") } },
        { "saveSendNotfToTerminal", "sendNotfOptions", "sendNotfToTerminal",
          { QStringLiteral("enabled"), QStringLiteral("disabled") } },
    };
    for (const auto &l : lists) {
        for (int i = 0; i < l.members.size(); ++i) {
            // Names the row after list and member, for example "receiveTypeOptions automatic", so
            // a failure points at the exact choice.
            QTest::addRow("%s %s", l.list, qPrintable(l.members.at(i)))
                    << QString::fromLatin1(l.method) << QString::fromLatin1(l.list)
                    << QString::fromLatin1(l.key) << i << l.members.at(i);
        }
    }
}

// Saves one choice by index and follows it to three places: the stored JSON, the open model and a
// newly opened screen. The stored value must be the member's name and not its index, so index 2 of
// the management list is kept as "singleBulk".
void tst_SettingsState::radioChoiceStoresMemberName()
{
    QFETCH(QString, method);
    QFETCH(QString, list);
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(QString, member);

    const auto state = openState();
    auto *options = state->property(qPrintable(list)).value<RadioListModel *>();
    QVERIFY(options);
    QAbstractItemModelTester tester(options, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Created after open(), so signals sent while opening are not counted.
    QSignalSpy changed(state.get(), &SettingsState::changed);
    bool ok = false;
    // Calls the save method by name, which works only for methods known to the meta-object. The
    // outer check says the call was made with this signature; ok says whether the screen accepted
    // the index. Both objects live in this thread, so the call is direct and ok is set on return.
    QVERIFY(QMetaObject::invokeMethod(state.get(), qPrintable(method), Q_RETURN_ARG(bool, ok),
                                      Q_ARG(int, index)));
    QVERIFY(ok);
    QCOMPARE(rawSetting(key), QJsonValue(member));
    QCOMPARE(selectedRows(options), QList<int>{ index });
    QCOMPARE(options->selectedValue(), member);
    QVERIFY(changed.count() >= 1);

    // The next opening of the screen shows the same choice.
    const auto reopened = openState();
    QCOMPARE(selectedRows(reopened->property(qPrintable(list)).value<RadioListModel *>()),
             QList<int>{ index });
}

// Refused indexes must leave both storage and selection alone. The seed is "automatic" rather than
// the default "manual", so a fall back to the default would be noticed as row 1.
void tst_SettingsState::choiceOutsideListStoresNothing()
{
    storage()->setReceiveType(QStringLiteral("automatic"));
    const auto state = openState();
    QAbstractItemModelTester tester(state->receiveTypeOptions(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The receive list has rows 0 and 1, so 2 is the first index past the end. The show list has
    // three rows, hence 3 further down.
    QVERIFY(!state->saveReceiveType(2));
    QVERIFY(!state->saveReceiveType(-1));
    QCOMPARE(storage()->getReceiveType(), QStringLiteral("automatic"));
    QCOMPARE(selectedRows(state->receiveTypeOptions()), QList<int>{ 0 });
    QVERIFY(!state->saveShowType(3));
    QVERIFY(!hasSetting(QStringLiteral("notificationShowType")));
}

// The order notifier's changed signal has to follow a new management type and nothing else among
// the radio choices.
void tst_SettingsState::managementTypeRebuildsCards()
{
    const auto state = openState();
    QSignalSpy storeChanged(m_orders, &OrderNotifier::changed);
    // Each index differs from the default row (1, 1, 0 and 0), so these are real changes, and
    // still none of them may reach the order notifier.
    state->saveReceiveType(0);
    state->savePositionType(0);
    state->saveShowType(1);
    state->saveSendNotfToTerminal(1);
    QCOMPARE(storeChanged.count(), 0);

    // The store tells its cards only once the new type can be read.
    QString seenByCards;
    // Reads storage from inside the signal, so a notification sent before the write would record
    // the old type, "singleBulk". The screen is the context object, which ends the connection when
    // it is destroyed; m_orders lives on and must not call a lambda that refers to a local
    // variable.
    connect(m_orders, &OrderNotifier::changed, state.get(),
            [&seenByCards] { seenByCards = storage()->getManagementType(); });
    QVERIFY(state->saveManagementType(1));
    QCOMPARE(storeChanged.count(), 1);
    QCOMPARE(seenByCards, QStringLiteral("bulk"));
}

// ---- Show type and seconds ----

void tst_SettingsState::showTypeAndSeconds_data()
{
    QTest::addColumn<QString>("storedShow");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("secondsShown");
    QTest::addColumn<bool>("secondsKept");
    QTest::addColumn<int>("seconds");

    // Each row starts with 8 seconds stored. Choosing click (index 0) removes the key, so the
    // getter returns its default of 2; choosing off (index 2) only hides the field and the 8
    // survives.
    QTest::newRow("auto to click deletes the seconds") << "auto" << 0 << false << false << 2;
    QTest::newRow("click to auto shows them") << "click" << 1 << true << true << 8;
    QTest::newRow("auto to off keeps them, hidden") << "auto" << 2 << false << true << 8;
    QTest::newRow("off to auto") << "off" << 1 << true << true << 8;
    // The deletion depends on the chosen type alone: it happens even when click was already
    // selected.
    QTest::newRow("click again deletes") << "click" << 0 << false << false << 2;
}

void tst_SettingsState::showTypeAndSeconds()
{
    QFETCH(QString, storedShow);
    QFETCH(int, index);
    QFETCH(bool, secondsShown);
    QFETCH(bool, secondsKept);
    QFETCH(int, seconds);

    // Seeds a pair that saveShowType() itself would not leave behind, click together with stored
    // seconds, to show that opening the screen deletes nothing.
    storage()->setShowType(storedShow);
    storage()->setNotificationSeconds(QStringLiteral("8"));
    const auto state = openState();
    QCOMPARE(state->showSecondsChoice(), storedShow == QStringLiteral("auto"));
    QCOMPARE(state->notificationSeconds(), 8);

    QVERIFY(state->saveShowType(index));
    QCOMPARE(state->showSecondsChoice(), secondsShown);
    QCOMPARE(hasSetting(QStringLiteral("showNotificationSeconds")), secondsKept);
    QCOMPARE(state->notificationSeconds(), seconds);
    QCOMPARE(storage()->getNotificationSeconds(), seconds);
}

// Going through click loses the earlier time for good: 15 is deleted by the first save, and the
// second finds no key and shows the default 2, not the former 15.
void tst_SettingsState::autoAfterClickStartsAtTwoSeconds()
{
    storage()->setShowType(QStringLiteral("auto"));
    storage()->setNotificationSeconds(QStringLiteral("15"));
    const auto state = openState();
    QVERIFY(state->saveShowType(0));
    QVERIFY(state->saveShowType(1));
    QVERIFY(state->showSecondsChoice());
    QCOMPARE(state->notificationSeconds(), 2);
    QCOMPARE(storage()->getNotificationSeconds(), 2);
}

void tst_SettingsState::secondsStoredAsText()
{
    storage()->setShowType(QStringLiteral("auto"));
    const auto state = openState();
    // The key is absent here, and 2, the first of the offered times, is what the screen shows.
    QCOMPARE(state->secondsChoices(), (QVariantList{ 2, 5, 8, 11, 15 }));
    QCOMPARE(state->notificationSeconds(), 2);
    state->setNotificationSeconds(11);
    // The number 11 goes in as an int but must be stored as the JSON string "11"; a JSON number
    // would fail this comparison.
    QCOMPARE(rawSetting(QStringLiteral("showNotificationSeconds")), QJsonValue(QStringLiteral("11")));
    QCOMPARE(state->notificationSeconds(), 11);
    QCOMPARE(openState()->notificationSeconds(), 11);
}

// ---- Kit name and board layout ----

void tst_SettingsState::kitName()
{
    storage()->setKitName(QStringLiteral("Grill"));
    const auto state = openState();
    QCOMPARE(state->kitName(), QStringLiteral("Grill"));
    // An empty error text means the name is acceptable.
    QCOMPARE(state->kitNameError(), QString());

    // Typing "Grill 2" one letter at a time stores every non-empty step.
    QVERIFY(state->saveKitName(QStringLiteral("Grill 2")));
    QCOMPARE(storage()->getKitName(), QStringLiteral("Grill 2"));

    // Clearing the field keeps the last name and says why.
    QVERIFY(!state->saveKitName(QString()));
    QCOMPARE(storage()->getKitName(), QStringLiteral("Grill 2"));
    // No translation record is set for this key in initTestCase(), so the text is the key itself.
    QCOMPARE(state->kitNameError(), QStringLiteral("kds_please_write_kit_name"));

    // A single letter is enough for a valid name, and a successful save also takes the error away.
    QVERIFY(state->saveKitName(QStringLiteral("B")));
    QCOMPARE(storage()->getKitName(), QStringLiteral("B"));
    QCOMPARE(state->kitNameError(), QString());
}

void tst_SettingsState::openingResetsBoardLayout_data()
{
    QTest::addColumn<QString>("stored"); // "" leaves the key absent
    QTest::newRow("vertical") << "vertical";
    QTest::newRow("horizontal") << "horizontal";
    QTest::newRow("absent") << "";
    QTest::newRow("unknown text") << "sideways";
}

// Whatever layout was stored, including none or an unknown word, opening the screen leaves
// "horizontal" in storage and in the home view notifier.
void tst_SettingsState::openingResetsBoardLayout()
{
    QFETCH(QString, stored);
    if (!stored.isEmpty())
        m_homeView->change(stored);
    // Attached after the stored layout has been applied, so it counts only what open() causes. The
    // one signal is expected in the "horizontal" row too, where the value itself does not change.
    QSignalSpy layout(m_homeView, &HomeViewNotifier::isHorizontalChanged);

    const auto state = openState();
    QCOMPARE(rawSetting(QStringLiteral("isHorizontalView")), QJsonValue(QStringLiteral("horizontal")));
    QVERIFY(m_homeView->isHorizontal());
    QCOMPARE(layout.count(), 1);
    QCOMPARE(values(state->scrollTypeOptions()),
             (QStringList{ QStringLiteral("horizontal"), QStringLiteral("vertical") }));
    QCOMPARE(selectedRows(state->scrollTypeOptions()), QList<int>{ 0 });
}

// ---- Language ----

void tst_SettingsState::languageList()
{
    {
        // Before any language list was delivered: nothing to offer, nothing shown.
        const auto state = openState();
        // Needs a storage to which no language list has been delivered, and init() does not reset
        // that list explicitly. Keep this check ahead of the tests that call
        // storeEnglishAndAzerbaijani().
        QVERIFY(state->languageList().isEmpty());
        QCOMPARE(state->languageTitle(), QString());
    }
    storeEnglishAndAzerbaijani();
    const auto state = openState();
    QCOMPARE(choiceField(state->languageList(), "name"),
             (QStringList{ QStringLiteral("en"), QStringLiteral("az") }));
    QCOMPARE(choiceField(state->languageList(), "title"),
             (QStringList{ QStringLiteral("English"), QStringLiteral("Azərbaycan dili") }));
    QCOMPARE(state->languageTitle(), QStringLiteral("English"));

    // A stored code outside the list shows nothing rather than a wrong language.
    storage()->setKitLanguage(QStringLiteral("ru"));
    // The screen was opened before the code was written, so the title is worked out from storage
    // at the time of the call and not remembered from open().
    QCOMPARE(state->languageTitle(), QString());
}

// One saveLanguage() call has to reach storage, the language notifier and the labels of the screen
// that is already open, without reopening it.
void tst_SettingsState::languageChangeRedrawsEverything()
{
    storeEnglishAndAzerbaijani();
    const auto state = openState();
    QCOMPARE(titles(state->receiveTypeOptions()),
             (QStringList{ translated("kds_automatic"), translated("kds_manual") }));

    QAbstractItemModelTester tester(state->receiveTypeOptions(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy language(m_language, &LanguageNotifier::languageChanged);
    // The labels must change through dataChanged on the existing model, since that is how an
    // attached view learns about them.
    QSignalSpy relabelled(state->receiveTypeOptions(), &RadioListModel::dataChanged);
    state->saveLanguage(QStringLiteral("az"));
    QCOMPARE(storage()->getKitLanguage(), QStringLiteral("az"));
    QCOMPARE(language.count(), 1);
    QCOMPARE(m_language->language(), QStringLiteral("az"));
    QCOMPARE(state->languageTitle(), QStringLiteral("Azərbaycan dili"));
    // The screen's own labels follow at once, the choice stays where it was.
    const QStringList azTitles{ QStringLiteral("Avtomatik"), QString::fromUtf8("Əl ilə") };
    QCOMPARE(titles(state->receiveTypeOptions()), azTitles);
    QVERIFY(relabelled.count() >= 1);
    // Nothing was stored for the receive type, so row 1 is the default "manual", and relabelling
    // must not disturb it.
    QCOMPARE(selectedRows(state->receiveTypeOptions()), QList<int>{ 1 });
    // The default period of one day, now with the unit from the "az" record "Gün" in lower case.
    QCOMPARE(state->clearCacheTitle(), QString::fromUtf8("1 gün"));
}

// ---- Drop-downs ----

void tst_SettingsState::clearingPeriod()
{
    const auto state = openState();
    const QVariantList choices = state->clearCacheChoices();
    // The values are days as text, while the titles use the largest unit that fits exactly: 14
    // becomes "2 week" and 30 becomes "1 month". The unit has no plural form, so "2 day" is the
    // expected wording.
    QCOMPARE(choiceField(choices, "value"),
             StoreFixtures::texts({ "1", "2", "3", "4", "5", "6", "7", "14", "21", "30" }));
    QCOMPARE(choiceField(choices, "title"),
             StoreFixtures::texts({ "1 day", "2 day", "3 day", "4 day", "5 day", "6 day",
                                   "1 week", "2 week", "3 week", "1 month" }));
    QCOMPARE(state->clearCacheTitle(), QStringLiteral("1 day"));

    state->saveClearCache(QStringLiteral("14"));
    QCOMPARE(rawSetting(QStringLiteral("autoClearCache")), QJsonValue(QStringLiteral("14")));
    QCOMPARE(state->clearCacheTitle(), QStringLiteral("2 week"));

    // A unit without a translation record is shown as its key, lower-cased all the same.
    QCOMPARE(SettingsState::clearCacheLabel(QStringLiteral("3 Fortnight"), QStringLiteral("en")),
             QStringLiteral("3 fortnight"));
    QCOMPARE(SettingsState::clearCacheLabel(QStringLiteral("1 month"), QStringLiteral("az")),
             QStringLiteral("1 ay"));

    // 9 is not one of the offered periods, so no title matches and the field stays empty.
    storage()->setClearCacheValue(QStringLiteral("9"));
    QCOMPARE(state->clearCacheTitle(), QString());
}

void tst_SettingsState::sounds_data()
{
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    // The same three sounds are tried for both lists, giving six rows. An empty path stands for
    // silence.
    for (bool abort : { false, true }) {
        const char *list = abort ? "abort" : "notification";
        QTest::addRow("%s silent", list) << abort << QString() << translated("kds_silent");
        QTest::addRow("%s door bell", list)
                << abort << QStringLiteral("assets/sounds/door_bell.wav")
                << translated("Door bell alert");
        QTest::addRow("%s pop (mp3)", list)
                << abort << QStringLiteral("assets/sounds/pop_alert.mp3")
                << translated("Pop notification");
    }
}

// Saves one sound and checks the stored path, the title, the request made to the preview player
// and that the other list is untouched.
void tst_SettingsState::sounds()
{
    QFETCH(bool, abort);
    QFETCH(QString, path);
    QFETCH(QString, title);

    const QString key = abort ? QStringLiteral("abortSound") : QStringLiteral("notificationSound");
    const auto state = openState();
    const QVariantList choices = abort ? state->abortSoundChoices()
                                       : state->notificationSoundChoices();
    QCOMPARE(choiceField(choices, "value").size(), 6);
    // Silence comes first in the list and is an ordinary choice whose value is the empty string.
    QCOMPARE(choiceField(choices, "value").first(), QString());
    QVERIFY(choiceField(choices, "value").contains(path));

    // No speakers needed: what matters is which sound the preview was asked for.
    state->previewPlayer()->setOutputCheck([] { return false; });
    QSignalSpy requested(state->previewPlayer(), &SoundPreview::requestedChanged);
    if (abort)
        state->saveAbortSound(path);
    else
        state->saveNotificationSound(path);

    // For silence an empty string is really stored. The key is present, which keeps it apart from
    // an absent key and its default sound.
    QCOMPARE(rawSetting(key), QJsonValue(path));
    QCOMPARE(abort ? state->abortSoundTitle() : state->notificationSoundTitle(), title);
    // The preview is asked for the chosen sound; silence asks for nothing.
    QCOMPARE(requested.count(), path.isEmpty() ? 0 : 1);
    // The request is recorded even though the output check above reports no output.
    QCOMPARE(state->previewPlayer()->requested(), path);
    // The other list keeps its own sound.
    QCOMPARE(abort ? storage()->getNotificationSound() : storage()->getAbortSound(),
             abort ? QStringLiteral("assets/sounds/bell.wav") : QStringLiteral("assets/sounds/back.wav"));
}

void tst_SettingsState::textSize_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("title");
    QTest::newRow("small") << "-2" << translated("kds_small");
    QTest::newRow("large") << "2" << translated("kds_large");
    QTest::newRow("extra large") << "4" << translated("kds_extra_large");
}

// Saves a text size and checks that storage, the notifier and the title agree.
void tst_SettingsState::textSize()
{
    QFETCH(QString, value);
    QFETCH(QString, title);

    const auto state = openState();
    const QVariantList choices = state->textSizeChoices();
    QCOMPARE(choiceField(choices, "value"), StoreFixtures::texts({ "-2", "0", "2", "4" }));
    // Each pixel size is 14 plus the stored value: "-2" gives 12, "0" gives 14 and "4" gives 18.
    QCOMPARE(choiceField(choices, "pixelSize"), StoreFixtures::texts({ "12", "14", "16", "18" }));
    QCOMPARE(state->textSizeTitle(), translated("kds_medium"));

    QSignalSpy redraw(m_textSize, &TextSizeNotifier::textSizeChanged);
    state->saveTextSize(value);
    QCOMPARE(rawSetting(QStringLiteral("textSize")), QJsonValue(value));
    // None of the rows uses "0", the value set by init(), so each save is a real change and
    // exactly one redraw is expected.
    QCOMPARE(redraw.count(), 1);
    QCOMPARE(m_textSize->textSize(), value);
    QCOMPARE(state->textSizeTitle(), title);
}

void tst_SettingsState::agingTimes_data()
{
    QTest::addColumn<bool>("late"); // which choice is made
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("warning"); // the times afterwards
    QTest::addColumn<int>("lateAfter");

    // The rows start from a warning at 5 and late at 10 minutes, and the warning has to stay
    // strictly below late. The time just chosen wins and the other moves to the nearest choice
    // that fits: a warning of 10 pushes late to 12, and late at 4 pulls the warning down to 3. A
    // number that isn't offered is refused and both times stay as they were.
    QTest::newRow("warning within the late time") << false << 8 << true << 8 << 10;
    QTest::newRow("late after the warning time") << true << 30 << true << 5 << 30;
    // A choice that would pass the other time moves that one beyond it.
    QTest::newRow("warning at the late time pushes it on") << false << 10 << true << 10 << 12;
    QTest::newRow("warning past the late time") << false << 30 << true << 30 << 40;
    QTest::newRow("late under the warning time pulls it back") << true << 4 << true << 3 << 4;
    QTest::newRow("late at the first choice") << true << 2 << true << 1 << 2;
    QTest::newRow("warning not among the choices") << false << 7 << false << 5 << 10;
    QTest::newRow("late not among the choices") << true << 0 << false << 5 << 10;
}

void tst_SettingsState::agingTimes()
{
    QFETCH(bool, late);
    QFETCH(int, minutes);
    QFETCH(bool, stored);
    QFETCH(int, warning);
    QFETCH(int, lateAfter);

    const auto state = openState();
    QCOMPARE(state->agingWarningMinutes(), 5);
    QCOMPARE(state->agingLateMinutes(), 10);
    QCOMPARE(choiceField(state->agingWarningChoices(), "title").first(), QStringLiteral("1 min"));
    QCOMPARE(state->agingWarningTitle(), QStringLiteral("5 min"));
    QSignalSpy changed(state.get(), &SettingsState::changed);

    // The return value and the changed signal have to agree: a refused choice returns false and
    // stays silent.
    QCOMPARE(late ? state->saveAgingLate(minutes) : state->saveAgingWarning(minutes), stored);
    QCOMPARE(changed.isEmpty(), !stored);
    QCOMPARE(state->agingWarningMinutes(), warning);
    QCOMPARE(state->agingLateMinutes(), lateAfter);
    // Kept apart from the setting keys, and shown again by a screen opened later.
    QVERIFY(rawSetting(QStringLiteral("agingWarningMinutes")).isUndefined());
    const auto reopened = openState();
    QCOMPARE(reopened->agingWarningMinutes(), warning);
    QCOMPARE(reopened->agingLateMinutes(), lateAfter);
    const QStringList values = choiceField(reopened->agingLateChoices(), "value");
    // A late time that was moved by the warning must itself be one of the offered choices, or the
    // drop-down could not mark it.
    QVERIFY(values.contains(QString::number(lateAfter)));
    QCOMPARE(reopened->agingLateTitle(), QStringLiteral("%1 min").arg(lateAfter));
}

// Times edited into the file by hand, off the choices, are still what the fields show.
void tst_SettingsState::agingTimesOffTheChoices()
{
    // Written straight into the Features space before opening, because saveAgingWarning() would
    // refuse 7. The rule about offered choices applies to saving, not to showing what is already
    // stored.
    storage()->settings()->setValue(SettingsStore::Space::Features,
                                    QStringLiteral("agingWarningMinutes"), 7);
    storage()->settings()->setValue(SettingsStore::Space::Features,
                                    QStringLiteral("agingLateMinutes"), 13);
    const auto state = openState();
    QCOMPARE(state->agingWarningTitle(), QStringLiteral("7 min"));
    QCOMPARE(state->agingLateTitle(), QStringLiteral("13 min"));
}

void tst_SettingsState::readOnlyBoxes()
{
    storage()->setServerIp(QStringLiteral("192.168.1.20"));
    storage()->setTranslateVersion(QStringLiteral("1.5.93"));
    // The version is filled in by open(), so a screen that was only constructed still has an empty
    // one.
    SettingsState unopened;
    QCOMPARE(unopened.appVersion(), QString());
    const auto state = openState();
    QCOMPARE(state->serverIp(), QStringLiteral("192.168.1.20"));
    QCOMPARE(state->translateVersion(), QStringLiteral("1.5.93"));
    QCOMPARE(state->appVersion(), Helper::getAppFullVersion());
    QVERIFY(state->appVersion().contains(QLatin1Char('+')));
}

// Fills the shared order notifier with 200 generated orders and empties it again through the
// screen.
void tst_SettingsState::debugTools()
{
    const auto state = openState();
    state->paste200item();
    QCOMPARE(m_orders->getOrders().size(), 200);
    // The copies are numbered from zero, so the last of 200 ends in 199.
    QCOMPARE(m_orders->getOrders().last().id, QStringLiteral("2500_copy_199"));
    state->deleteAllOrders();
    QVERIFY(m_orders->getOrders().isEmpty());
}

// Supplies main() with an application object suited to the linked Qt modules and runs the slots.
// The class is declared in a .cpp file, so its moc output has to be included at the end, after the
// class definition.
QTEST_MAIN(tst_SettingsState)
#include "tst_settings_state.moc"
