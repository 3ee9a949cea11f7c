/*
 * Runs five setting notifiers against the shared StorageHelper with one set of table-driven tests.
 * Free helpers switch on Setting to build a notifier, name its property and read or write its
 * stored form. The tests then reach the notifier through the Qt meta-object system, so one test
 * body fits five unrelated classes. Each data row gets a store opened on its own temporary
 * directory. Within a row order matters: a value is stored before the notifier is built, because
 * the notifier is expected to hold it from construction on.
 */
#include "helper/storage_helper.h"
#include "notifiers/home_view_notifier.h"
#include "notifiers/language_notifier.h"
#include "notifiers/text_size_notifier.h"
#include "notifiers/theme_notifier.h"
#include "notifiers/track_height_notifier.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The notifiers that each carry one setting to the screens: where they start, what a change
// does to them and to the store, and what a restart keeps. Values are compared as text
// ("true"/"false" for the switches).
namespace {

// A new member needs a case in each of the four switches below, and rows in the data functions.
enum class Setting { HomeView, Language, TextSize, TrackHeight, Theme };

// The caller owns the result. It is typed as a plain QObject, so what follows depends on property
// and method names looked up at run time.
std::unique_ptr<QObject> notifierOf(Setting setting)
{
    switch (setting) {
    case Setting::HomeView:
        return std::make_unique<HomeViewNotifier>();
    case Setting::Language:
        return std::make_unique<LanguageNotifier>();
    case Setting::TextSize:
        return std::make_unique<TextSizeNotifier>();
    case Setting::TrackHeight:
        return std::make_unique<TrackHeightNotifier>();
    case Setting::Theme:
        return std::make_unique<ThemeNotifier>();
    }
    // Reached only for a value outside the enum. The switch has no default label, so a compiler
    // can still warn when a member lacks its case.
    return nullptr;
}

// The text must match the declared property name exactly. With a wrong name indexOfProperty()
// gives -1, and the resulting QMetaProperty is invalid and reads as an empty value.
const char *valueName(Setting setting)
{
    switch (setting) {
    case Setting::HomeView:
        return "isHorizontal";
    case Setting::Language:
        return "language";
    case Setting::TextSize:
        return "textSize";
    case Setting::TrackHeight:
        return "isExpanded";
    case Setting::Theme:
        return "isDarkMode";
    }
    return "";
}

// Writes through StorageHelper with no notifier involved. For the two switches only the exact text
// "true" means on; any other text stores false.
void store(Setting setting, const QString &value)
{
    StorageHelper *storage = StorageHelper::instance();
    const bool on = value == QLatin1String("true");
    switch (setting) {
    case Setting::HomeView:
        storage->setHomeView(value);
        break;
    case Setting::Language:
        storage->setKitLanguage(value);
        break;
    case Setting::TextSize:
        storage->setTextSize(value);
        break;
    case Setting::TrackHeight:
        storage->setIsTrackExpanded(on);
        break;
    case Setting::Theme:
        storage->setIsDarkMode(on);
        break;
    }
}

// Reads back through the getters, so an absent key shows up as the getter's default. QVariant
// turns the two booleans into "true" or "false", the same spelling that store() accepts.
QString stored(Setting setting)
{
    StorageHelper *storage = StorageHelper::instance();
    switch (setting) {
    case Setting::HomeView:
        return storage->getHomeView();
    case Setting::Language:
        return storage->getKitLanguage();
    case Setting::TextSize:
        return storage->getTextSize();
    case Setting::TrackHeight:
        return QVariant(storage->getIsTrackExpanded()).toString();
    case Setting::Theme:
        return QVariant(storage->getIsDarkMode()).toString();
    }
    return QString();
}

// metaObject() is virtual, so the property of the concrete notifier is found although the
// parameter is only a QObject.
QMetaProperty valueProperty(const QObject &notifier, Setting setting)
{
    const QMetaObject *meta = notifier.metaObject();
    return meta->property(meta->indexOfProperty(valueName(setting)));
}

QString valueOf(const QObject &notifier, Setting setting)
{
    return valueProperty(notifier, setting).read(&notifier).toString();
}

// The switches toggle (a null argument); the others take the new value.
bool change(QObject &notifier, const QString &argument)
{
    // The test is for null, not for empty: QString() selects the overload without arguments, while
    // "" would be passed on as a value. invokeMethod() returns false when no invokable method
    // matches, which the callers turn into a test failure.
    if (argument.isNull())
        return QMetaObject::invokeMethod(&notifier, "change");
    return QMetaObject::invokeMethod(&notifier, "change", Q_ARG(QString, argument));
}

// Notes what the store holds each time a notifier announces a change.
class StoreProbe : public QObject
{
    Q_OBJECT
public:
    explicit StoreProbe(Setting setting) : m_setting(setting) { }
    QStringList seen;

public slots:
    // Called directly during the signal's emission, as both objects live in one thread. The entry
    // is therefore what the store held at that moment, not after change() returned.
    void note() { seen.append(stored(m_setting)); }

private:
    Setting m_setting;
};

} // namespace

// Lets QVariant and the test data table carry a Setting, which addColumn and QFETCH need. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setting)

class tst_SettingNotifiers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, not just once per test function.
    void init();
    void cleanup();
    void startsFromTheStore_data();
    void startsFromTheStore();
    void change_data();
    void change();
    void survivesARestart_data();
    void survivesARestart();

private:
    // Kept as a member so that survivesARestart() can open the same directory a second time.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SettingNotifiers::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
}

// The store is closed first, so that the directory is not removed while its files are in use.
void tst_SettingNotifiers::cleanup()
{
    StorageHelper::instance()->close();
    m_dir.reset();
}

// The "Horizontal" row pins an exact comparison: the capital letter makes the view vertical, while
// an absent key means horizontal.
void tst_SettingNotifiers::startsFromTheStore_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("stored"); // null leaves the key absent
    QTest::addColumn<QString>("value");
    const QString absent;
    QTest::newRow("view: absent") << Setting::HomeView << absent << "true";
    QTest::newRow("view: horizontal") << Setting::HomeView << "horizontal" << "true";
    QTest::newRow("view: vertical") << Setting::HomeView << "vertical" << "false";
    QTest::newRow("view: another text") << Setting::HomeView << "Horizontal" << "false";
    QTest::newRow("language: fresh store") << Setting::Language << absent << "en";
    QTest::newRow("language: stored") << Setting::Language << "az" << "az";
    QTest::newRow("text size: fresh store") << Setting::TextSize << absent << "0";
    QTest::newRow("text size: stored") << Setting::TextSize << "-2" << "-2";
    QTest::newRow("track: absent") << Setting::TrackHeight << absent << "false";
    QTest::newRow("track: true") << Setting::TrackHeight << "true" << "true";
    QTest::newRow("track: false") << Setting::TrackHeight << "false" << "false";
    QTest::newRow("theme: absent, dark") << Setting::Theme << absent << "true";
    QTest::newRow("theme: stored true") << Setting::Theme << "true" << "true";
    QTest::newRow("theme: stored false") << Setting::Theme << "false" << "false";
}

void tst_SettingNotifiers::startsFromTheStore()
{
    QFETCH(Setting, setting);
    QFETCH(QString, stored);
    QFETCH(QString, value);
    if (!stored.isNull())
        store(setting, stored);
    // The notifier is built only here, after the store was filled. The temporary lives until the
    // comparison's argument has been evaluated.
    QCOMPARE(valueOf(*notifierOf(setting), setting), value);
}

void tst_SettingNotifiers::change_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QStringList>("arguments"); // one change each; null toggles
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored"); // what the store holds afterwards
    // A default-constructed QString stays null inside the list, which is how change() recognises a
    // toggle.
    const QString toggle;
    QTest::newRow("view: vertical")
            << Setting::HomeView << QStringList{QStringLiteral("vertical")} << "false" << "vertical";
    QTest::newRow("view: horizontal")
            << Setting::HomeView << QStringList{QStringLiteral("horizontal")} << "true" << "horizontal";
    // The settings screen stores the language and the text size itself.
    QTest::newRow("language: not stored")
            << Setting::Language << QStringList{QStringLiteral("az")} << "az" << "en";
    QTest::newRow("text size: not stored")
            << Setting::TextSize << QStringList{QStringLiteral("4")} << "4" << "0";
    QTest::newRow("track: once") << Setting::TrackHeight << QStringList{toggle} << "true"
                                 << "true";
    // Starting from an absent key the track goes false, true, false, so two toggles end where they
    // began, with false stored.
    QTest::newRow("track: twice restores")
            << Setting::TrackHeight << QStringList{toggle, toggle} << "false" << "false";
    QTest::newRow("theme: once") << Setting::Theme << QStringList{toggle} << "false" << "false";
    QTest::newRow("theme: twice restores")
            << Setting::Theme << QStringList{toggle, toggle} << "true" << "true";
}

// The leading :: is needed on both helpers: the member function change() and the fetched variable
// "stored" would otherwise hide them.
void tst_SettingNotifiers::change()
{
    QFETCH(Setting, setting);
    QFETCH(QStringList, arguments);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    auto notifier = notifierOf(setting);
    // The notify signal comes from the property itself, so signal names need not be listed for
    // each setting.
    const QMetaMethod notify = valueProperty(*notifier, setting).notifySignal();
    QSignalSpy changed(notifier.get(), notify);
    StoreProbe probe(setting);
    QVERIFY(connect(notifier.get(), notify, &probe,
                    probe.metaObject()->method(probe.metaObject()->indexOfSlot("note()"))));
    QStringList storedAfterEach;
    for (const QString &argument : arguments) {
        QVERIFY(::change(*notifier, argument));
        storedAfterEach.append(::stored(setting));
    }
    QCOMPARE(valueOf(*notifier, setting), value);
    QCOMPARE(::stored(setting), stored);
    // One signal is required per call. For "track: twice restores" the spy holds two entries, and
    // both probe.seen and storedAfterEach read "true", "false".
    QCOMPARE(changed.size(), arguments.size());
    // Observers hear of a change only once the store holds what it will hold.
    QCOMPARE(probe.seen, storedAfterEach);
}

// Language and text size have no row, because their change() leaves the store as it was and there
// would be nothing to find again.
void tst_SettingNotifiers::survivesARestart_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("argument"); // null toggles
    QTest::addColumn<QString>("value");
    QTest::newRow("view") << Setting::HomeView << "vertical" << "false";
    QTest::newRow("track") << Setting::TrackHeight << QString() << "true";
    QTest::newRow("theme") << Setting::Theme << QString() << "false";
}

void tst_SettingNotifiers::survivesARestart()
{
    QFETCH(Setting, setting);
    QFETCH(QString, argument);
    QFETCH(QString, value);
    // The notifier is a temporary and is gone before the store closes, so the value compared below
    // can come only from the reopened store.
    QVERIFY(::change(*notifierOf(setting), argument));
    StorageHelper::instance()->close();
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
    QCOMPARE(valueOf(*notifierOf(setting), setting), value);
}

QTEST_MAIN(tst_SettingNotifiers)
#include "tst_setting_notifiers.moc"
