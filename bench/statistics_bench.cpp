// The statistics screen opened in a real window on 90 days of a busy kitchen, 10,000 blocks
// a day (900,000 records): the milliseconds from the screen's creation to its first frame,
// and to the first frame that shows its figures. The settings screen, which the statistics
// screen is opened from, is shown once before, so the controls they share are loaded as in
// the program. The first opening still loads the screen's own QML; later ones find it loaded,
// as every opening after the first does in the program.
// Run it under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/bench/kds_statistics_bench
#include "helper/storage_helper.h"
#include "notifiers/main/my_app_state.h"
#include "service_time_fill.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(KdsPlugin)

namespace {

constexpr int Openings = 11;

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Opening
{
    double firstFrameMs = -1;
    double figuresShownMs = -1;
};

// Shows the settings screen until its first frame.
void showSettings()
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(1920, 1080);
    QEventLoop loop;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/screens/Settings.qml")));
    view.show();
    loop.exec();
}

Opening openScreen()
{
    Opening result;
    QElapsedTimer clock;
    clock.start();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1920, 1080);
    bool loaded = false;
    QEventLoop loop;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (result.firstFrameMs < 0)
            result.firstFrameMs = now;
        if (loaded && result.figuresShownMs < 0) {
            result.figuresShownMs = now;
            loop.quit();
        }
    });
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/screens/Statistics.qml")));
    QObject *controller = view.rootObject()
            ? view.rootObject()->property("controller").value<QObject *>()
            : nullptr;
    if (!controller)
        return result;
    const auto follow = [&] {
        if (controller->property("loaded").toBool() && !loaded) {
            loaded = true;
            view.update(); // a frame even when the figures came before the first one
        }
    };
    QObject::connect(controller, SIGNAL(changed()), &loop, SLOT(quit()));
    view.show();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(30000);
    while (result.figuresShownMs < 0 && deadline.isActive()) {
        follow();
        loop.exec();
        follow();
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !StorageHelper::instance()->open(dir.path()))
        return 1;
    // Today holds the blocks since midnight, the 89 days before a full day each.
    const QDateTime now = QDateTime::currentDateTime();
    if (!fillServiceTimes(*StorageHelper::instance()->orderBox(), now.toMSecsSinceEpoch(),
                          BusyKitchenBlocksPerDay)) {
        std::fprintf(stderr, "cannot fill the box\n");
        return 1;
    }
    auto state = std::make_unique<MyAppState>();
    settle(100);
    showSettings();
    settle(200);
    std::printf("platform %s, %d blocks a day for 90 days\n",
                qPrintable(QGuiApplication::platformName()), BusyKitchenBlocksPerDay);
    QList<double> shown;
    for (int i = 0; i < Openings; ++i) {
        const Opening opening = openScreen();
        if (opening.figuresShownMs < 0) {
            std::printf("opening %d: the figures were never shown\n", i + 1);
            return 1;
        }
        std::printf("opening %2d: first frame %7.1f ms, figures shown %7.1f ms\n", i + 1,
                    opening.firstFrameMs, opening.figuresShownMs);
        if (i > 0)
            shown.append(opening.figuresShownMs);
        settle(200);
    }
    std::sort(shown.begin(), shown.end());
    std::printf("figures shown, openings 2 to %d: median %.1f ms, max %.1f ms\n", Openings,
                shown.at(shown.size() / 2), shown.last());
    state.reset();
    StorageHelper::instance()->close();
    return 0;
}
