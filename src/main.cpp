#include "helper/debug_log.h"
#include "helper/deployment_settings.h"
#include "helper/helper.h"
#include "helper/order_export.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/my_home_page_state.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(KdsPlugin)

namespace {

void printLine(FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("kds"));
    QGuiApplication::setApplicationVersion(Helper::getAppFullVersion());

    QString error;
    const std::optional<DeploymentSettings> settings = DeploymentSettings::fromProcess(&error);
    if (!settings) {
        printLine(stderr, error);
        return 2;
    }
    if (settings->helpRequested()) {
        printLine(stdout, DeploymentSettings::helpText());
        return 0;
    }
    if (settings->versionRequested()) {
        printLine(stdout, Helper::getAppFullVersion());
        return 0;
    }

    if (settings->exportOrders())
        return OrderExport::run(settings->dataDir(), *settings->exportOrders());

    StorageHelper *storage = StorageHelper::instance();
    if (!storage->open(settings->dataDir(), &error)) {
        printLine(stderr, QStringLiteral("Cannot open the data folder %1: %2")
                                  .arg(settings->dataDir(), error));
        return 1;
    }
    if (settings->kitName())
        storage->setKitName(*settings->kitName());
    if (settings->kitLanguage())
        storage->setKitLanguage(*settings->kitLanguage());
    Helper::addressDiscovery().setBindAddress(settings->bindAddress());
    OrderHelper::instance()->setTerminalPort(settings->terminalPort());
    DebugLog::instance()->info(settings->describe());

    NetworkNotifier network;
    OrderNotifier store;
    // Loaded before the server starts: an order merged into a list that is replaced by the
    // stored one afterwards would be lost.
    bool loaded = false;
    store.updateList(storage->getLastOrders(&loaded));
    if (!loaded)
        DebugLog::instance()->error(QStringLiteral("The stored order list could not be read"));

    MyHomePageState home(&store, &network);
    home.setPort(settings->intakePort());
    home.connectivitySubscription()->setUseNetworkInformation(true);
    home.start();

    // KDS_HEADLESS=1 runs the intake server without a window (tests, benchmarks).
    std::unique_ptr<QQmlApplicationEngine> engine;
    if (qEnvironmentVariableIntValue("KDS_HEADLESS") == 0) {
        engine = std::make_unique<QQmlApplicationEngine>();
        QObject::connect(engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app,
                         [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/Main.qml")));
    }

    const int code = app.exec();
    engine.reset();
    storage->close();
    return code;
}
