/*
 * Loads the splash page's QML into a window, drives it with synthetic clicks and key presses, and
 * checks both what its items show and what reaches the settings store. The cases share one store
 * folder, one application state and the process-wide translations, so init() resets the store and
 * the translations before a case and gives it a new HTTP server. Server routes, base address and
 * locale have to be set before showSplash(), because the page starts its check without being told
 * to by the test.
 */
#include "fake_http_server.h"

#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/language_notifier.h"
#include "notifiers/main/my_app_state.h"
#include "screens/splash_state.h"
#include "translations/translations.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Refers to the statically linked QML module's plugin, so the linker keeps it and the page's
// imports can be resolved.
Q_IMPORT_QML_PLUGIN(KdsPlugin)

// The splash screen as a person sees it: the logo, the kit form and the error view, driven by
// clicks and typing. With KDS_SCREENSHOT_DIR set, each view is also saved as a picture.
class tst_SplashScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstRunKitForm();
    void kitFormInTheDeviceLanguage();
    void errorViewContinue();
    void errorViewRetry();

private:
    bool showSplash();
    QQuickItem *item(const char *objectName) const;
    bool visibleItem(const char *objectName) const;
    void click(const char *objectName);
    void typeText(const QString &text);
    void screenshot(const QString &name);
    SplashState *state() const;

    // init() deletes this folder itself, not just its contents, so opening the store has to cope
    // with a path that does not exist yet.
    QTemporaryDir m_dir;
    std::unique_ptr<MyAppState> m_appState;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<QQuickView> m_view;
};

void tst_SplashScreen::initTestCase()
{
    // The store opens before the application state is built; cleanupTestCase() takes the two down
    // in the opposite order.
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    m_appState = std::make_unique<MyAppState>();
}

void tst_SplashScreen::cleanupTestCase()
{
    m_appState.reset();
    StorageHelper::instance()->close();
}

void tst_SplashScreen::init()
{
    // A fresh store per case: no kit yet.
    StorageHelper::instance()->close();
    QVERIFY(QDir(m_dir.path()).removeRecursively());
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    Translations *translations = Helper::instance()->translations();
    // The translations outlive a case, and the error cases point them at a server that cleanup()
    // destroys. Putting the bundled address back keeps the next case from inheriting a dead one.
    translations->setBaseUrl(Translations::bundledBaseUrl());
    translations->setTimeouts({2000, 2000, 2000});
    translations->service().setLocale(QLocale(QStringLiteral("en_US")));
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->listen());
}

void tst_SplashScreen::cleanup()
{
    // The page goes before the server, so nothing on screen is still waiting for an answer when
    // the server disappears.
    m_view.reset();
    m_server.reset();
}

bool tst_SplashScreen::showSplash()
{
    m_view = std::make_unique<QQuickView>();
    // Has to come before setSource(), which resolves the page's imports.
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(1280, 800);
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/screens/Splash.qml")));
    if (m_view->status() != QQuickView::Ready) {
        qWarning() << m_view->errors();
        return false;
    }
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get());
}

SplashState *tst_SplashScreen::state() const
{
    // Usable only after showSplash() has succeeded, since the root object is dereferenced; gives
    // null if the property does not hold a SplashState.
    return m_view->rootObject()->property("controller").value<SplashState *>();
}

QQuickItem *tst_SplashScreen::item(const char *objectName) const
{
    return m_view->rootObject()->findChild<QQuickItem *>(QLatin1String(objectName));
}

bool tst_SplashScreen::visibleItem(const char *objectName) const
{
    // isVisible() takes the parents into account, so a field inside a hidden view counts as
    // hidden. Opacity does not matter: an item still fading in already passes.
    QQuickItem *found = item(objectName);
    return found && found->isVisible();
}

void tst_SplashScreen::click(const char *objectName)
{
    QQuickItem *target = item(objectName);
    QVERIFY2(target, objectName);
    // Scene coordinates are the window's own here. An item of 200 by 40 whose corner lies at (100,
    // 300) is clicked at (200, 320).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
}

void tst_SplashScreen::typeText(const QString &text)
{
    // Characters are sent as text with no key code, so letters such as "ə" work on any keyboard
    // layout. They go to whatever has the focus, so click the field first.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, m_view.get(), Qt::Key_unknown, QString(c), {});
}

void tst_SplashScreen::screenshot(const QString &name)
{
    // Returning before the wait keeps ordinary runs free of the extra 400 ms.
    const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(400); // let the fades finish
    QVERIFY(m_view->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

void tst_SplashScreen::firstRunKitForm()
{
    QVERIFY(showSplash());
    QVERIFY(state());
    QSignalSpy home(state(), &SplashState::goHomeRequested);
    // Still the logo stage: the card appears only after the start delay.
    QVERIFY(!state()->showCard());
    screenshot(QStringLiteral("splash_logo"));

    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("kitNameField"), 8000);
    QVERIFY(visibleItem("languageField"));
    QCOMPARE(item("saveButton")->property("text").toString(), QStringLiteral("Save"));
    QCOMPARE(item("languageField")->property("displayText").toString(), QStringLiteral("English"));
    screenshot(QStringLiteral("kit_form"));
    click("languageField");
    screenshot(QStringLiteral("kit_form_languages"));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);

    // Saving an empty form shows the message under the name and stores nothing.
    click("saveButton");
    QTRY_VERIFY(visibleItem("kitNameError"));
    QCOMPARE(item("kitNameError")->property("text").toString(), QStringLiteral("Please, write name"));
    QVERIFY(StorageHelper::instance()->getKitName().isEmpty());
    screenshot(QStringLiteral("kit_form_invalid"));

    click("kitNameField");
    typeText(QStringLiteral("Hot line"));
    // Shows that the field passes typed text on to the controller, not only to the screen.
    QCOMPARE(state()->typedKitName(), QStringLiteral("Hot line"));
    click("saveButton");
    // Checked without waiting: the click stores name and language at once, and only the move to
    // the home page comes later.
    QCOMPARE(StorageHelper::instance()->getKitName(), QStringLiteral("Hot line"));
    QCOMPARE(StorageHelper::instance()->getKitLanguage(), QStringLiteral("en"));
    QVERIFY(state()->isLoading());
    screenshot(QStringLiteral("saving"));
    QTRY_COMPARE_WITH_TIMEOUT(home.size(), 1, 3000);
}

void tst_SplashScreen::kitFormInTheDeviceLanguage()
{
    // Replaces the en_US set by init(), before the page loads and picks a language.
    Helper::instance()->translations()->service().setLocale(QLocale(QStringLiteral("az_AZ")));
    QVERIFY(showSplash());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("kitNameField"), 8000);
    QCOMPARE(state()->selectedLanguage(), QStringLiteral("az"));
    QCOMPARE(item("saveButton")->property("text").toString(), QStringLiteral("Yadda saxla"));
    screenshot(QStringLiteral("kit_form_az"));

    click("kitNameField");
    typeText(QStringLiteral("Mətbəx"));
    click("saveButton");
    QCOMPARE(StorageHelper::instance()->getKitLanguage(), QStringLiteral("az"));
    // The board's language follows the kit form at once.
    QCOMPARE(m_appState->languageNotifier()->language(), QStringLiteral("az"));
    // The notifier belongs to the shared application state, which init() does not reset, so later
    // cases would otherwise start in Azerbaijani.
    m_appState->languageNotifier()->change(QStringLiteral("en"));
}

void tst_SplashScreen::errorViewContinue()
{
    m_server->setRoute(QStringLiteral("/version.json"), 200, R"({"version":"1"})");
    // The version step succeeds and the language list fails, which selects the language message
    // below.
    m_server->setRoute(QStringLiteral("/langs.json"), 503, "busy");
    Helper::instance()->translations()->setBaseUrl(m_server->baseUrl());
    QVERIFY(showSplash());
    QSignalSpy home(state(), &SplashState::goHomeRequested);
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("errorMessage"), 8000);
    QCOMPARE(item("errorMessage")->property("text").toString(), QStringLiteral("Language API error"));
    QCOMPARE(item("retryButton")->property("text").toString(), QStringLiteral("Retry"));
    QCOMPARE(item("continueButton")->property("text").toString(), QStringLiteral("Continue"));
    screenshot(QStringLiteral("error_view"));
    click("continueButton");
    // Continue opens the home page within the click itself, unlike saving, and leaves the kit
    // unnamed.
    QCOMPARE(home.size(), 1);
    QVERIFY(StorageHelper::instance()->getKitName().isEmpty());
}

void tst_SplashScreen::errorViewRetry()
{
    m_server->setRoute(QStringLiteral("/version.json"), 200, R"({"version":"1"})");
    m_server->setRoute(QStringLiteral("/langs.json"), 200, R"([{"name":"en","title":"English","active":true}])");
    // Version and languages pass this time, so the failure belongs to the download and has its own
    // message.
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), 500, "broken");
    Helper::instance()->translations()->setBaseUrl(m_server->baseUrl());
    QVERIFY(showSplash());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("errorMessage"), 8000);
    QCOMPARE(item("errorMessage")->property("text").toString(), QStringLiteral("Translate API error"));

    // Replaces the failing route while the error view is up, so the retry meets a working server.
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), 200,
                       R"([{"key":"kds_save","langs":{"en":"Save the kit"}}])");
    click("retryButton");
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("kitNameField"), 5000);
    // One request from the first run and one from the retry: Retry starts over at the version step
    // rather than at the step that failed.
    QCOMPARE(m_server->requestsFor(QStringLiteral("/version.json")).size(), 2);
    // The downloaded record shows at once.
    QCOMPARE(item("saveButton")->property("text").toString(), QStringLiteral("Save the kit"));
}

// Creates a GUI application, which the window needs.
QTEST_MAIN(tst_SplashScreen)
#include "tst_splash_screen.moc"
