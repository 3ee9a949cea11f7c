#include "debug/debug_console_access.h"
#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/helper.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/my_home_page_state.h"
#include "messanger/sound_player.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/order_notifier.h"
#include "platform/autostart.h"
#include "platform/board_keys.h"
#include "platform/crash_reporter.h"
#include "platform/deployment_settings.h"
#include "platform/instance_lock.h"
#include "platform/screen_keeper.h"
#include "platform/termination_signals.h"
#include "platform/window_start_guard.h"
#include "platform/x_screen_awake.h"
#include "storage/order_export.h"
#include "storage/service_time_export.h"
#include "translations/translations.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(KdsPlugin)

namespace {

constexpr int SoundLoadWaitMsecs = 2000;

void printLine(FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stream);
}

void setPackageInformation()
{
    QCoreApplication::setApplicationName(QStringLiteral("kds"));
    QCoreApplication::setApplicationVersion(Helper::getAppFullVersion());
}

} // namespace

int main(int argc, char *argv[])
{
    const bool headless = qEnvironmentVariableIntValue("KDS_HEADLESS") != 0;
    // Without a window nothing needs the GLib event loop; the plain one wakes less per request.
    if (headless && !qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // The window keeps GLib's loop on the UI thread; the threads started later (the intake
    // thread among them) get Qt's plain one, which makes one wake-up write per request
    // instead of GLib's three (bench/README.md, "event dispatcher").
    if (!qEnvironmentVariableIsSet("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");

    QString error;
    std::optional<DeploymentSettings> settings;
    {
        // The uses of the command line alone need no display: they are answered before any
        // window system object exists.
        QCoreApplication commandLine(argc, argv);
        setPackageInformation();
        settings = DeploymentSettings::fromProcess(&error);
        if (!settings) {
            printLine(stderr, error);
            return 2;
        }
        if (settings->helpRequested()) {
            printLine(stdout, DeploymentSettings::helpText());
            return 0;
        }
        if (settings->versionRequested()) {
            printLine(stdout, QCoreApplication::applicationName() + QLatin1Char(' ')
                                      + Helper::getAppFullVersion());
            return 0;
        }
        // Reads the box without taking the folder, so it works beside a running display.
        if (settings->exportOrders()) {
            // The merge colours stations and places orders from the folder's settings, as the
            // next start does; what it writes goes to a copy, never to the running display's.
            QTemporaryDir scratch;
            StorageHelper *storage = StorageHelper::instance();
            if (!scratch.isValid()
                || !storage->openSettingsCopy(settings->dataDir(), scratch.path(), &error))
                printLine(stderr, QStringLiteral("kds: the settings are not read: ") + error);
            const int code = OrderExport::run(settings->dataDir(), *settings->exportOrders(),
                                              &OrderNotifier::withJournal);
            storage->close();
            return code;
        }
        if (settings->exportServiceTimes())
            return ServiceTimeExport::run(settings->dataDir(), *settings->exportServiceTimes());
    }

    // Without a window any platform will do; the one that needs nothing is surest.
    if (headless && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // 1-2: the toolkit and the package information. Where no window can be opened this
    // says why in one line and ends with status 1, instead of Qt's abort.
    std::optional<WindowStartGuard> windowStart(std::in_place);
    QGuiApplication app(argc, argv);
    windowStart.reset();
    setPackageInformation();

    InstanceLock lock;
    if (!lock.tryLock(settings->dataDir())) {
        printLine(stderr, lock.errorString());
        return 3;
    }

    // 3: launch at login, written at every start by a program run from where it is installed.
    if (settings->autostart()) {
        const QString notInstalled = Autostart::whyNotInstalled(
                QCoreApplication::applicationFilePath(),
                QStringLiteral(KDS_INSTALLED_BINDIRS).split(QLatin1Char(':'), Qt::SkipEmptyParts));
        if (!notInstalled.isEmpty())
            DebugLog::instance()->info(lcApp, QStringLiteral("Launch at login not set up: ") + notInstalled);
        else if (!Autostart::enable(QGuiApplication::applicationName(),
                                    QCoreApplication::applicationFilePath(),
                                    settings->launchArguments(), &error))
            DebugLog::instance()->error(lcApp, QStringLiteral("Launch at login not set up: ") + error);
    }

    // 4: keep the display awake; not waited for, skipped where there is no service.
    ScreenKeeper screenKeeper;
    // A kiosk started by xinit has no screensaver service: the X server's own saver and
    // DPMS are held off instead.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        screenKeeper.setFallback(std::make_unique<XScreenAwake>());
    screenKeeper.inhibit(QGuiApplication::applicationName(),
                         QStringLiteral("Showing the kitchen's orders"));

    // 5-6: the settings store and the order box.
    StorageHelper *storage = StorageHelper::instance();
    if (!storage->open(settings->dataDir(), &error)) {
        printLine(stderr, QStringLiteral("Cannot open the data folder %1: %2")
                                  .arg(settings->dataDir(), error));
        return 1;
    }
    // An unattended set-up: the splash screen then goes straight to the board.
    if (settings->kitName())
        storage->setKitName(*settings->kitName());
    if (settings->kitLanguage())
        storage->setKitLanguage(*settings->kitLanguage());
    Helper::addressDiscovery().setBindAddress(settings->bindAddress());
    Helper::setIntakePort(settings->intakePort());
    Helper::setPickupPort(settings->pickupPort());
    Helper::instance()->translations()->setBaseUrl(QUrl(settings->translationUrl()));
    OrderHelper::instance()->setTerminalPort(settings->terminalPort());
    DebugLog::instance()->info(lcApp, settings->describe());

    // 7: the crash-report client, then the root state and the user interface.
    CrashReporter *crashReporter = CrashReporter::instance();
    crashReporter->install(QDir(storage->dataDir()).filePath(QStringLiteral("crash-reports")),
                           Helper::getAppFullVersion());
    crashReporter->setEndpoint(QUrl(settings->crashReportUrl()));
    crashReporter->setTraceSampleRate(1.0);
    crashReporter->sendPendingReports();

    MyAppState appState;
    appState.debugConsole()->setPassword(settings->debugPassword());
    appState.boardKeys()->setKeyMap(settings->keyMap());
    for (const QString &problem : settings->keyProblems())
        DebugLog::instance()->error(lcApp, QStringLiteral("kds.conf [keys]: ") + problem);
    QObject::connect(&appState, &MyAppState::exitRequested, &app, &QCoreApplication::quit);
    // SIGTERM, SIGINT and SIGHUP end the program the way closing its window does.
    TerminationSignals terminationSignals;
    if (!terminationSignals.isActive())
        DebugLog::instance()->error(lcApp, QStringLiteral("Termination signals not handled: ")
                                    + terminationSignals.errorString());
    QObject::connect(&terminationSignals, &TerminationSignals::received, &appState,
                     [&appState](int signalNumber) {
                         DebugLog::instance()->info(lcApp,
                                 QStringLiteral("Signal %1: closing").arg(signalNumber));
                         appState.requestClose();
                     });

    // KDS_HEADLESS=1 runs the intake server without a window (tests, benchmarks).
    std::unique_ptr<MyHomePageState> headlessHome;
    std::unique_ptr<QQmlApplicationEngine> engine;
    if (qEnvironmentVariableIntValue("KDS_HEADLESS") != 0) {
        // Without the splash screen nothing else reads the translations, and the pickup page
        // would title its lists with their keys.
        Translations *translations = Helper::instance()->translations();
        translations->getTranslatorVersionFromApi(&app, [translations, &app](const QString &version) {
            translations->downloadTranslations(version, &app, [](bool) {});
        });
        // Started once the stored orders are in: an order merged into a list that the
        // stored one replaces afterwards would be lost.
        QObject::connect(&appState, &MyAppState::ordersRestored, &app, [&] {
            headlessHome = std::make_unique<MyHomePageState>(appState.orderNotifier(),
                                                             appState.networkNotifier());
            headlessHome->setPort(settings->intakePort());
            headlessHome->setPickupPort(settings->pickupPort());
            headlessHome->connectivitySubscription()->setUseNetworkInformation(true);
            headlessHome->start();
        }, Qt::SingleShotConnection);
    } else {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app,
                         [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/MyApp.qml")));
        if (engine->rootObjects().isEmpty())
            return 1;
        appState.attachWindow(qobject_cast<QWindow *>(engine->rootObjects().constFirst()));
    }

    const int code = app.exec();
    // A sound still being read in would outlive the application on Qt's loader thread.
    if (!SoundPlayer::finishLoads(SoundLoadWaitMsecs))
        DebugLog::instance()->error(lcApp, QStringLiteral("A sound was still loading at exit"));
    engine.reset();
    headlessHome.reset();
    storage->close();
    return code;
}
