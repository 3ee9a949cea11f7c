/*
 * Checks the splash screen's controller without a window: the start delay, the requests for
 * version, language list and text records, the choice between home page, kit form and error view,
 * and the saving of the kit. init() gives a case or data row its own store folder, local server
 * and translations, while the storage helper and debug log are process-wide and are reopened or
 * cleared. Most waits in the cases are chosen against the short delays set by makeState(), so
 * changing those delays means checking the waits too. Routes, locale and stored values are set
 * before start().
 */
#include "fake_http_server.h"

#include "debug/debug_log.h"
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "screens/splash_state.h"
#include "storage/settings_store.h"
#include "translations/translations.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Answers of a healthy server. The 7.3 comes back in the download's query, in the stored version
// and in the logged line that cases below compare.
const QByteArray Version = R"({"version":"7.3"})";
const QByteArray Languages = R"([{"name":"en","title":"English","active":true},
                                 {"name":"az","title":"Azərbaycan","active":true}])";
const QByteArray Records = R"([{"key":"kds_save","langs":{"en":"Save kit","az":"Saxla"}}])";

// A translation service whose steps fail in ways the splash screen does not expect.
class FailingTranslations : public Translations
{
public:
    // Names the one call that throws; the other goes through to the real service.
    enum class Step { Version, Languages };
    explicit FailingTranslations(Step step)
        : Translations(StorageHelper::instance()), m_step(step)
    {
    }

    void getTranslatorVersionFromApi(QObject *context,
                                     std::function<void(const QString &)> done) override
    {
        // Thrown before the callback is used, so the caller gets an exception and no answer,
        // unlike an ordinary network failure.
        if (m_step == Step::Version)
            throw std::runtime_error("version service broke");
        Translations::getTranslatorVersionFromApi(context, std::move(done));
    }
    void getLanguages(QObject *context,
                      std::function<void(std::optional<QList<Language>>)> done) override
    {
        // With this step chosen, the version call has gone through normally and only the language
        // call throws.
        if (m_step == Step::Languages)
            throw std::runtime_error("language service broke");
        Translations::getLanguages(context, std::move(done));
    }

private:
    Step m_step;
};

} // namespace

class tst_SplashState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void logoUntilStartDelay();
    void kitKnownGoesHomeAfterLanguages();
    void kitKnownGoesHomeWithoutLanguages_data();
    void kitKnownGoesHomeWithoutLanguages();
    void firstRunLanguageFailure();
    void firstRunShowsKitForm();
    void displayInUseSkipsTheKitForm_data();
    void displayInUseSkipsTheKitForm();
    void firstRunVersionFailureStillShowsForm();
    void firstRunDownloadFailure();
    void unexpectedFailure_data();
    void unexpectedFailure();
    void retryRunsTheWholeCheckAgain();
    void continueGoesHome();
    void preselectsDeviceLanguage_data();
    void preselectsDeviceLanguage();
    void saveStoresAndGoesHomeLater_data();
    void saveStoresAndGoesHomeLater();
    void saveInvalid_data();
    void saveInvalid();
    void homeOpensOnce();
    void logsTheCheck();

private:
    // Null means the fixture's own translations.
    std::unique_ptr<SplashState> makeState(Translations *translations = nullptr);
    void serveEverything();
    bool waitForCard(SplashState *state);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<Translations> m_translations;
};

void tst_SplashState::init()
{
    // A new folder for each case and data row, so no kit name, language or text leaks from one to
    // the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
    // The log is shared by the whole process; clearing it means that the last line read in
    // unexpectedFailure() was written by that case.
    DebugLog::instance()->clear();
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->listen());
    m_translations = std::make_unique<Translations>(StorageHelper::instance());
    m_translations->setBaseUrl(m_server->baseUrl());
    // Even used up one after another these come to 1200 ms, well within the 5000 ms that
    // waitForCard() allows.
    m_translations->setTimeouts({400, 400, 400});
    m_translations->service().setLocale(QLocale(QStringLiteral("en_US")));
}

void tst_SplashState::cleanup()
{
    // The translations were built on the store and talk to the server, so they go first. The store
    // is closed before its folder is deleted.
    m_translations.reset();
    m_server.reset();
    StorageHelper::instance()->close();
    m_dir.reset();
}

std::unique_ptr<SplashState> tst_SplashState::makeState(Translations *translations)
{
    // The translations are passed as a plain pointer and stay owned by the fixture or the caller,
    // so a caller's own object must be declared before the state to outlive it.
    auto state = std::make_unique<SplashState>(translations ? translations : m_translations.get());
    // Short delays instead of the defaults of 2000 and 1000 ms. The save delay of 150 ms is what
    // the later waits are measured against: 60 ms falls before it and 250 ms after it.
    state->setStartDelay(20);
    state->setSaveDelay(150);
    return state;
}

void tst_SplashState::serveEverything()
{
    // Setting a path again replaces its answer, so a case can call this first and then break one
    // route, or call it later to repair the server.
    m_server->setRoute(QStringLiteral("/version.json"), 200, Version);
    m_server->setRoute(QStringLiteral("/langs.json"), 200, Languages);
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), 200, Records);
}

// Waits until the card shows a finished view (kit form or error view).
bool tst_SplashState::waitForCard(SplashState *state)
{
    // Both conditions are needed, because the card is also shown while a check is running. If a
    // finished view is already up this returns at once, so a new check must have switched to
    // loading before the call.
    return QTest::qWaitFor([state] { return state->showCard() && !state->isLoading(); }, 5000);
}

void tst_SplashState::defaults()
{
    // Built directly, since makeState() would overwrite the delays being checked.
    SplashState state(m_translations.get());
    QCOMPARE(state.startDelay(), 2000);
    QCOMPARE(state.saveDelay(), 1000);
    QVERIFY(!state.showCard());
    QVERIFY(state.isLoading());
    QCOMPARE(state.errorType(), SplashState::ErrorType::None);
    QCOMPARE(state.loadingText(), QStringLiteral("kds_please_wait"));
    QCOMPARE(state.selectedLanguage(), QStringLiteral("en")); // a fresh store
    QVERIFY(state.typedKitName().isEmpty());
    QVERIFY(state.languageList().isEmpty());
}

void tst_SplashState::logoUntilStartDelay()
{
    serveEverything();
    auto state = makeState();
    // Overrides the 20 ms of makeState(), so that the look at 150 ms falls halfway through the
    // delay.
    state->setStartDelay(300);
    state->start();
    QTest::qWait(150);
    QVERIFY(!state->showCard());
    // The delay holds back the network check as well as the card.
    QVERIFY(m_server->requests().isEmpty());
    QTRY_VERIFY(state->showCard());
    QTRY_COMPARE(m_server->requestsFor(QStringLiteral("/version.json")).size(), 1);
}

void tst_SplashState::kitKnownGoesHomeAfterLanguages()
{
    // A stored kit name marks the display as set up, so the kit form is not needed.
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));
    serveEverything();
    FakeHttpServer::Route slowRecords;
    slowRecords.body = Records;
    // Makes the order visible: home is requested after the quick version and language answers,
    // while the records arrive no sooner than 300 ms after being asked for. The text is therefore
    // still absent when it is first looked up below.
    slowRecords.delayMsecs = 300;
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), slowRecords);

    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QTRY_COMPARE(home.size(), 1);
    QCOMPARE(state->loadingText(), QStringLiteral("kds_translated_files_updated"));
    // The home page opened before the download finished; the download goes on.
    QVERIFY(!StorageHelper::instance()->getTranslation(QStringLiteral("kds_save")).has_value());
    QTRY_VERIFY(StorageHelper::instance()->getTranslation(QStringLiteral("kds_save")).has_value());
    QCOMPARE(StorageHelper::instance()->getTranslateVersion(), QStringLiteral("7.3"));
    // Leaves time for a second request for the home page to show up once the download has ended;
    // the count must stay at 1.
    QTest::qWait(50);
    QCOMPARE(home.size(), 1);
    QVERIFY(state->hasGoneHome());
}

void tst_SplashState::kitKnownGoesHomeWithoutLanguages_data()
{
    // With a kit name stored, neither failure may keep the display from its home page.
    QTest::addColumn<bool>("serverDown");
    QTest::newRow("language list refused") << false;
    QTest::newRow("server unreachable") << true;
}

void tst_SplashState::kitKnownGoesHomeWithoutLanguages()
{
    QFETCH(bool, serverDown);
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));
    if (serverDown) {
        // Listening picks a free port; the server is destroyed at the end of this block, so
        // connections to that port are refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        m_translations->setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort())));
    } else {
        m_server->setRoute(QStringLiteral("/version.json"), 200, Version);
        m_server->setRoute(QStringLiteral("/langs.json"), 500, "down");
    }
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QTRY_COMPARE(home.size(), 1);
    // Without a language list the text records are not asked for.
    QVERIFY(m_server->requestsFor(QStringLiteral("/kitchen_app.json")).isEmpty());
}

void tst_SplashState::firstRunLanguageFailure()
{
    m_server->setRoute(QStringLiteral("/version.json"), 200, Version);
    // The status is 200 but the entry lacks the "active" field that the healthy list has, and the
    // answer counts as a failed language list.
    m_server->setRoute(QStringLiteral("/langs.json"), 200, R"([{"name":"en","title":"English"}])");
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->errorType(), SplashState::ErrorType::Languages);
    QCOMPARE(state->errorText(), QStringLiteral("Language API error"));
    QVERIFY(m_server->requestsFor(QStringLiteral("/kitchen_app.json")).isEmpty());
    // With no kit name stored, the failure stays on screen instead of leading home.
    QCOMPARE(home.size(), 0);
}

void tst_SplashState::firstRunShowsKitForm()
{
    serveEverything();
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->errorType(), SplashState::ErrorType::None);
    QVERIFY(state->errorText().isEmpty());
    QCOMPARE(state->loadingText(), QStringLiteral("kds_please_wait"));
    QCOMPARE(state->languageList().size(), 2);
    // The list holds maps in the server's order, so index 1 is the Azerbaijani entry.
    QCOMPARE(state->languageList().at(1).toMap().value(QStringLiteral("title")).toString(),
             QStringLiteral("Azərbaycan"));
    // The version received in the first step is passed on to the download.
    QCOMPARE(m_server->requestsFor(QStringLiteral("/kitchen_app.json")).first().query,
             QStringLiteral("v=7.3"));
    QCOMPARE(home.size(), 0);
}

void tst_SplashState::displayInUseSkipsTheKitForm_data()
{
    // The kit name is empty in all three rows. Orders on the board or a damaged settings file are
    // each enough to show that the display has been used before, and then the form is skipped.
    QTest::addColumn<bool>("withOrders");
    QTest::addColumn<bool>("damagedFile");
    QTest::addColumn<bool>("showsForm");

    QTest::newRow("first run") << false << false << true;
    QTest::newRow("orders on the board") << true << false << false;
    QTest::newRow("settings file found damaged") << false << true << false;
}

void tst_SplashState::displayInUseSkipsTheKitForm()
{
    QFETCH(bool, withOrders);
    QFETCH(bool, damagedFile);
    QFETCH(bool, showsForm);
    if (damagedFile) {
        // The kit name was in the part that was lost.
        StorageHelper::instance()->close();
        QFile file(QDir(m_dir->path()).filePath(QStringLiteral("settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Breaks off in the middle of a key, so it cannot be parsed as JSON.
        file.write("{\n    \"settings\": {\n        \"kitNa");
        file.close();
        QVERIFY(StorageHelper::instance()->open(m_dir->path()));
        QVERIFY(StorageHelper::instance()->settings()->wasDamaged());
    }
    QVERIFY(StorageHelper::instance()->getKitName().isEmpty());
    // Declared before the state that receives its address, so it is destroyed after it.
    OrderNotifier orders;
    if (withOrders) {
        Order order;
        order.id = QStringLiteral("R-1");
        order.cid = QStringLiteral("c-1");
        orders.addOrder(order);
    }
    serveEverything();
    auto state = makeState();
    // Has to be known before start(), as the check uses it to choose between form and home page.
    state->setOrderStore(&orders);
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    if (showsForm) {
        QVERIFY(waitForCard(state.get()));
        QCOMPARE(state->errorType(), SplashState::ErrorType::None);
        QCOMPARE(home.size(), 0);
    } else {
        QTRY_COMPARE(home.size(), 1);
    }
}

void tst_SplashState::firstRunVersionFailureStillShowsForm()
{
    serveEverything();
    // Overrides just the version answer; languages and records still arrive.
    m_server->setRoute(QStringLiteral("/version.json"), 503, "busy");
    auto state = makeState();
    state->start();
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->errorType(), SplashState::ErrorType::None);
    // With no version from the server, the request carries this fallback. The fallback is not
    // recorded as the stored version, which reads "-1" afterwards.
    QCOMPARE(m_server->requestsFor(QStringLiteral("/kitchen_app.json")).first().query,
             QStringLiteral("v=1.5.93"));
    QCOMPARE(StorageHelper::instance()->getTranslateVersion(), QStringLiteral("-1"));
}

void tst_SplashState::firstRunDownloadFailure()
{
    serveEverything();
    // Another 200 answer that fails by its content: the key is a number instead of text, and it
    // has no languages.
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), 200, R"([{"key":1,"langs":{}}])");
    auto state = makeState();
    state->start();
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->errorType(), SplashState::ErrorType::Translations);
    QCOMPARE(state->errorText(), QStringLiteral("Translate API error"));
}

void tst_SplashState::unexpectedFailure_data()
{
    // The step travels as an int and is cast back in the test, so the enum needs no metatype of
    // its own.
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("message");
    QTest::newRow("version step") << int(FailingTranslations::Step::Version)
                                  << "version service broke";
    QTest::newRow("language step") << int(FailingTranslations::Step::Languages)
                                   << "language service broke";
}

void tst_SplashState::unexpectedFailure()
{
    QFETCH(int, step);
    QFETCH(QString, message);
    serveEverything();
    FailingTranslations failing(static_cast<FailingTranslations::Step>(step));
    // init() set the address only on the fixture's translations; this object needs its own.
    failing.setBaseUrl(m_server->baseUrl());
    auto state = makeState(&failing);
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QVERIFY(waitForCard(state.get()));
    // An exception is reported as a version error whichever step threw it, so the "language step"
    // row expects the same type and text as the other.
    QCOMPARE(state->errorType(), SplashState::ErrorType::Version);
    QCOMPARE(state->errorText(), QStringLiteral("Version API error"));
    const auto lines = DebugLog::instance()->lines();
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last().kind, DebugLog::Kind::Info);
    // The prefix is the same for both rows too; only the exception's message tells the steps
    // apart.
    QCOMPARE(lines.last().text, QStringLiteral("Error in getTranslatorVersionFromApi: ") + message);
    QCOMPARE(home.size(), 0);
}

void tst_SplashState::retryRunsTheWholeCheckAgain()
{
    m_server->setRoute(QStringLiteral("/version.json"), 200, Version);
    m_server->setRoute(QStringLiteral("/langs.json"), 500, "down");
    auto state = makeState();
    state->start();
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->errorType(), SplashState::ErrorType::Languages);

    serveEverything();
    // Called directly, as a retry does, so no start delay comes first.
    state->check();
    // check() switches to loading before it returns. Without that, waitForCard() below would
    // accept the old error view as finished.
    QVERIFY(state->isLoading()); // the loading view while the check runs
    QVERIFY(state->showCard());
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->errorType(), SplashState::ErrorType::None);
    QCOMPARE(m_server->requestsFor(QStringLiteral("/version.json")).size(), 2);
    QCOMPARE(m_server->requestsFor(QStringLiteral("/langs.json")).size(), 2);
    // The first round stopped at the language list, so only the second one reached the download:
    // two, two and one requests.
    QCOMPARE(m_server->requestsFor(QStringLiteral("/kitchen_app.json")).size(), 1);
}

void tst_SplashState::continueGoesHome()
{
    m_server->setRoute(QStringLiteral("/langs.json"), 500, "down");
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->errorType(), SplashState::ErrorType::Languages);
    // Opens the home page at once, without a save delay.
    state->goHome();
    QCOMPARE(home.size(), 1);
    // No kit was stored: the next start shows the kit form again.
    QVERIFY(StorageHelper::instance()->getKitName().isEmpty());
}

void tst_SplashState::preselectsDeviceLanguage_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("storedLanguage"); // "" keeps the fresh store's "en"
    QTest::addColumn<QString>("expected");
    // The rows follow the order of preference: the device's language if the server offers it,
    // otherwise the stored code, even when that is not offered either. For example, "ru_RU" with
    // "de" stored gives "de" although the list has only "en" and "az".
    QTest::newRow("device language offered") << "az_AZ" << "" << "az";
    QTest::newRow("device language not offered") << "ru_RU" << "" << "en";
    QTest::newRow("neither offered: stored code kept") << "ru_RU" << "de" << "de";
}

void tst_SplashState::preselectsDeviceLanguage()
{
    QFETCH(QString, device);
    QFETCH(QString, storedLanguage);
    QFETCH(QString, expected);
    // An empty column leaves the store untouched instead of writing an empty code.
    if (!storedLanguage.isEmpty())
        StorageHelper::instance()->setKitLanguage(storedLanguage);
    m_translations->service().setLocale(QLocale(device));
    serveEverything();
    auto state = makeState();
    state->start();
    QVERIFY(waitForCard(state.get()));
    QCOMPARE(state->selectedLanguage(), expected);
    // Saving without a choice stores that code all the same.
    state->setTypedKitName(QStringLiteral("Bar"));
    QVERIFY(state->saveAndGo());
    QCOMPARE(StorageHelper::instance()->getKitLanguage(), expected);
}

void tst_SplashState::saveStoresAndGoesHomeLater_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Hot kitchen";
    // Only an empty name is refused; three blanks are a valid name and are not trimmed.
    QTest::newRow("blanks only, stored as typed") << "   ";
    QTest::newRow("surrounding blanks kept") << " Bar 2 ";
}

void tst_SplashState::saveStoresAndGoesHomeLater()
{
    QFETCH(QString, name);
    serveEverything();
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    QSignalSpy saved(state.get(), &SplashState::kitSaved);
    state->start();
    QVERIFY(waitForCard(state.get()));

    state->setTypedKitName(name);
    state->setSelectedLanguage(QStringLiteral("az"));
    // Name and language are stored before this returns; only the request for the home page waits
    // for the save delay.
    QVERIFY(state->saveAndGo());
    QCOMPARE(StorageHelper::instance()->getKitName(), name);
    QCOMPARE(StorageHelper::instance()->getKitLanguage(), QStringLiteral("az"));
    QCOMPARE(saved.size(), 1);
    // The second argument of the signal is the language code.
    QCOMPARE(saved.first().at(1).toString(), QStringLiteral("az"));
    QVERIFY(state->isLoading());
    QVERIFY(state->kitNameError().isEmpty());
    // 60 ms is well short of the 150 ms save delay, so the home page must not have been requested
    // yet.
    QTest::qWait(60);
    QCOMPARE(home.size(), 0); // one save delay later, not at once
    QTRY_COMPARE(home.size(), 1);
}

void tst_SplashState::saveInvalid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("languageError");
    // An empty error column means that no message may show for that field. The last row shows that
    // both fields are checked in one go, not just up to the first mistake.
    QTest::newRow("empty name") << "" << "en" << "kds_please_write_kit_name" << "";
    QTest::newRow("no language") << "Bar" << "" << "" << "kds_please_choose_kit_language";
    QTest::newRow("neither") << "" << "" << "kds_please_write_kit_name"
                             << "kds_please_choose_kit_language";
}

void tst_SplashState::saveInvalid()
{
    QFETCH(QString, name);
    QFETCH(QString, language);
    QFETCH(QString, nameError);
    QFETCH(QString, languageError);
    serveEverything();
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QVERIFY(waitForCard(state.get()));

    state->setTypedKitName(name);
    state->setSelectedLanguage(language);
    QVERIFY(!state->saveAndGo());
    QCOMPARE(state->kitNameError(), nameError);
    QCOMPARE(state->languageError(), languageError);
    QVERIFY(!state->isLoading());
    // A refused form stores neither value: in the "no language" row the valid name "Bar" is not
    // kept either, and the language stays at the fresh store's "en".
    QVERIFY(StorageHelper::instance()->getKitName().isEmpty());
    QCOMPARE(StorageHelper::instance()->getKitLanguage(), QStringLiteral("en"));
    // Longer than the 150 ms save delay, so a wrongly started timer would have fired by now.
    QTest::qWait(250);
    QCOMPARE(home.size(), 0);

    // Corrected, the same form saves and clears its messages.
    state->setTypedKitName(QStringLiteral("Bar"));
    state->setSelectedLanguage(QStringLiteral("en"));
    QVERIFY(state->saveAndGo());
    QVERIFY(state->kitNameError().isEmpty());
    QVERIFY(state->languageError().isEmpty());
}

void tst_SplashState::homeOpensOnce()
{
    serveEverything();
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    state->start();
    QVERIFY(waitForCard(state.get()));
    state->setTypedKitName(QStringLiteral("Bar"));
    QVERIFY(state->saveAndGo());
    // Refused while the first save is pending.
    QVERIFY(!state->saveAndGo()); // a second press while saving
    // Opens the home page before the save delay has ended. Neither the second call nor the delay
    // running out afterwards may request it again.
    state->goHome();
    state->goHome();
    QTest::qWait(250); // past the save delay
    QCOMPARE(home.size(), 1);
    state->check(); // nothing runs once the home page is open
    // A check sends its version request first, so a new one would show up here as a second
    // request.
    QTest::qWait(100);
    QCOMPARE(m_server->requestsFor(QStringLiteral("/version.json")).size(), 1);
}

void tst_SplashState::logsTheCheck()
{
    StorageHelper::instance()->setKitName(QStringLiteral("Grill"));
    serveEverything();
    auto state = makeState();
    QSignalSpy home(state.get(), &SplashState::goHomeRequested);
    // Must be registered before start(). The text has to match exactly, and the case fails if the
    // message never comes; -2 is the last version reported for a fresh store.
    QTest::ignoreMessage(QtInfoMsg,
                         "kitName -> Grill, lastTranslatorVersion -> -2, translatorVersion -> 7.3");
    state->start();
    QTRY_COMPARE(home.size(), 1);
}

// No window is used, so a core application is enough and the cases run without a display.
QTEST_GUILESS_MAIN(tst_SplashState)
#include "tst_splash_state.moc"
