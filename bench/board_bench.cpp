// The kitchen board in a real window with 400 orders: the time from an accepted order or a
// status change to the next frame on screen, and the CPU the board takes per second while
// 100 products cook and nobody touches it. Then the whole home page left alone in each idle
// state a kitchen sees all day, against the empty board of the same run. Run it under Xvfb:
// bench/board_bench.sh (QT_QUICK_BACKEND=software for the software renderer).
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/order_notifier.h"
#include "platform/board_keys.h"
#include "screens/tabs/board_actions.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQuickView>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(KdsPlugin)

namespace {

constexpr int Samples = 40;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until the window has shown a frame, or the deadline passes.
bool waitForFrame(QQuickWindow *window, int timeoutMs = 5000)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool shown = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    return shown;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Milliseconds from each action to the frame that follows it: median, 90th percentile, max.
void report(const char *name, const std::function<void(int)> &action, QQuickWindow *window)
{
    QList<double> times;
    for (int i = 0; i < Samples; ++i) {
        settle(150); // idle between samples, as between two cooks' taps
        QElapsedTimer clock;
        clock.start();
        action(i);
        if (!waitForFrame(window)) {
            std::printf("%-44s no frame after sample %d\n", name, i);
            return;
        }
        times.append(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %7.2f ms   p90 %7.2f ms   max %7.2f ms   (%d samples)\n", name,
                times.at(times.size() / 2), times.at(times.size() * 9 / 10), times.last(),
                int(times.size()));
}

// 400 orders with two product records each; the first `cooking` products are in progress.
QList<Order> kitchenOrders(int cooking)
{
    QList<Order> orders;
    int started = 0;
    for (int i = 0; i < 400; ++i) {
        Order o = OrderNotifier::testOrder().copyWith(QString::number(90000 + i),
                                                      QStringLiteral("bench-") + QString::number(i));
        Station &s = o.stations.first();
        s.stationHash = QStringLiteral("s") + QString::number(i);
        s.status = StationStatus::new_;
        QList<OrderProductPtr> lines;
        for (int k = 0; k < 2; ++k) {
            auto p = OrderProductPtr::create(*s.orderProducts.first());
            p->productHash = QStringLiteral("p%1-%2").arg(i).arg(k);
            p->name = k == 0 ? QStringLiteral("Grilled salmon") : QStringLiteral("Caesar salad");
            p->initCookingTime = p->cookingTime = 600 + 30 * k;
            p->status = started < cooking ? ProductStatus::inProgress : ProductStatus::new_;
            if (p->status == ProductStatus::inProgress) {
                ++started;
                s.status = StationStatus::inProgress;
            }
            lines.append(p);
        }
        s.orderProducts = lines;
        s.productCount = lines.size();
        orders.append(o);
    }
    return orders;
}

// A rush: `orders` receipts of 3 blocks x 4 lines, every line in progress, their due moments
// spread over the next hour so that some turn overdue nearly every second.
QList<Order> rushOrders(int orders)
{
    QList<Order> list;
    list.reserve(orders);
    for (int i = 0; i < orders; ++i) {
        Order o = OrderNotifier::testOrder().copyWith(QString::number(60000 + i),
                                                      QStringLiteral("rush-") + QString::number(i));
        const OrderProductPtr model = o.stations.first().orderProducts.first();
        Station block = o.stations.first();
        o.stations.clear();
        for (int b = 0; b < 3; ++b) {
            Station s = block;
            s.stationHash = QStringLiteral("r%1-%2").arg(i).arg(b);
            s.status = StationStatus::inProgress;
            s.orderProducts.clear();
            for (int k = 0; k < 4; ++k) {
                auto p = OrderProductPtr::create(*model);
                p->productHash = QStringLiteral("rp%1-%2-%3").arg(i).arg(b).arg(k);
                p->status = ProductStatus::inProgress;
                p->initCookingTime = 3600;
                p->cookingTime = 1 + qHash(p->productHash) % 3600;
                s.orderProducts.append(p);
            }
            s.productCount = s.orderProducts.size();
            o.stations.append(s);
        }
        list.append(o);
    }
    return list;
}

std::unique_ptr<QQuickView> showTab(const QString &file)
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1920, 1080);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/screens/tabs/") + file));
    view->show();
    waitForFrame(view.get());
    settle(500);
    return view;
}

// The CPU the process takes while nothing but the board's own timers runs, and the frames it
// draws meanwhile.
void reportIdle(const char *name, QQuickWindow *window, int seconds = 10)
{
    settle(2000);
    int frames = 0;
    const auto counter = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    settle(seconds * 1000);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    QObject::disconnect(counter);
    std::printf("%-52s %7.1f ms CPU per second (%5.1f %% of one core), %5.1f frames per second\n",
                name, 1000.0 * cpu / elapsed, 100.0 * cpu / elapsed, frames / elapsed);
}

// The item of that object name in the visual tree under root.
QQuickItem *namedItem(QQuickItem *root, const QString &name)
{
    if (!root || root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = namedItem(child, name))
            return found;
    }
    return nullptr;
}

// One order whose only station holds more lines than its card shows: the card's
// "more below" arrow is up.
Order longOrder()
{
    Order o = OrderNotifier::testOrder().copyWith(QStringLiteral("95000"), QStringLiteral("long"));
    Station &s = o.stations.first();
    s.stationHash = QStringLiteral("long");
    QList<OrderProductPtr> lines;
    for (int k = 0; k < 30; ++k) {
        auto p = OrderProductPtr::create(*s.orderProducts.first());
        p->productHash = QStringLiteral("long-%1").arg(k);
        p->status = ProductStatus::new_;
        lines.append(p);
    }
    s.orderProducts = lines;
    s.productCount = lines.size();
    s.status = StationStatus::new_;
    o.stations = { s };
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Each figure as soon as it is in, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    if (!dir.isValid() || !StorageHelper::instance()->open(dir.path()))
        return 1;
    // Nothing leaves this machine: the load-test orders name a terminal on another network.
    StorageHelper::instance()->setSendNotfToTerminal(QStringLiteral("disabled"));
    StorageHelper::instance()->setPositionType(QStringLiteral("left"));
    StorageHelper::instance()->setManagementType(QStringLiteral("singleBulk"));
    auto state = std::make_unique<MyAppState>();
    settle(100);
    OrderNotifier *store = state->orderNotifier();
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));

    {
        // Two presses of the load-test tool: 400 ready orders, shown on the Ready tab.
        store->duplicateLastOrder();
        store->duplicateLastOrder();
        auto ready = showTab(QStringLiteral("ReadyOrders.qml"));
        std::printf("load-test board: %d orders on the Ready tab\n",
                    int(store->readyOrders().size()));
        report("Ready tab, 400 orders: accepted order", [&](int i) {
            Order o = OrderNotifier::testOrder().copyWith(QStringLiteral("7%1").arg(i),
                                                          QStringLiteral("new-%1").arg(i));
            store->acceptOrderr(o);
        }, ready.get());
    }
    store->deleteAllOrders();
    settle(300);

    {
        store->updateList(kitchenOrders(100));
        auto all = showTab(QStringLiteral("AllOrders.qml"));
        std::printf("kitchen board: %d orders on the All tab, 100 products in progress\n",
                    int(store->allOrders().size()));
        BoardActions actions;
        actions.setStore(store);
        // What one redraw of this board costs with nothing changed, for comparison.
        report("All tab, 400 orders: redraw, nothing changed", [&](int) { all->update(); },
               all.get());
        report("All tab, 400 orders: accepted order", [&](int i) {
            Order o = kitchenOrders(0).first().copyWith(QStringLiteral("8%1").arg(i),
                                                       QStringLiteral("arrival-%1").arg(i));
            o.stations.first().stationHash = QStringLiteral("arrival-%1").arg(i);
            store->acceptOrderr(o);
        }, all.get());
        // A product button on the first card: start, finish, and back to new by the dialog.
        report("All tab, 400 orders: status change", [&](int i) {
            const Order first = store->allOrders().first();
            const OrderProductPtr product = first.stations.first().orderProducts.first();
            if (i % 3 == 2)
                actions.changeStatus(QVariant::fromValue(product), QStringLiteral("new_"));
            else
                actions.productButton(first.id, product);
        }, all.get());

        // A bump bar's keys, read from the window as in the program, each acting on the tab.
        BoardKeys *keys = state->boardKeys();
        keys->setWindow(all.get());
        QObject::connect(keys, &BoardKeys::triggered, all->rootObject(), [&](int command) {
            QMetaObject::invokeMethod(all->rootObject(), "runKey", Q_ARG(QVariant, command));
        });
        const auto pressKey = [&](Qt::Key key) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(all.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(all.get(), &release);
        };
        report("All tab, 400 orders: key Down (next card)", [&](int) { pressKey(Qt::Key_Down); },
               all.get());
        report("All tab, 400 orders: key Return (bump)", [&](int) { pressKey(Qt::Key_Return); },
               all.get());
        keys->setWindow(nullptr);

        // Idle: only the cooking clock moves the times on screen.
        store->updateList(kitchenOrders(100));
        settle(2000);
        int frames = 0;
        QObject::connect(all.get(), &QQuickWindow::frameSwapped, [&] { ++frames; });
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        settle(10000);
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("%-44s %7.1f ms CPU per second (%.1f %% of one core), %.1f frames per second\n",
                    "All tab, 400 orders, 100 cooking, idle:", 1000.0 * cpu / seconds,
                    100.0 * cpu / seconds, frames / seconds);
    }
    store->deleteAllOrders();
    settle(300);

    {
        // A rush: 5000 receipts, 60,000 lines in progress; only the cooking clock runs.
        store->updateList(rushOrders(5000));
        auto all = showTab(QStringLiteral("AllOrders.qml"));
        settle(2000);
        const int delayedBefore = store->delayedCount();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        settle(10000);
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double cpu = cpuSeconds() - cpuBefore;
        store->updateCacheIfNeeded();
        std::printf("%-44s %7.1f ms CPU per second (%.1f %% of one core), %d lines turned overdue\n",
                    "All tab, 60,000 lines in progress, idle:", 1000.0 * cpu / seconds,
                    100.0 * cpu / seconds, store->delayedCount() - delayedBefore);
    }
    store->deleteAllOrders();
    settle(300);

    {
        // The home page as the program shows it, left alone in each idle state. Its intake
        // server listens on this machine only, on a port of its own.
        Helper::addressDiscovery().setBindAddress(QStringLiteral("127.0.0.1"));
        Helper::setIntakePort(18199);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Kds
            ApplicationWindow {
                width: 1920
                height: 1080
                visible: true
                StackView {
                    objectName: "stack"
                    anchors.fill: parent
                    initialItem: HomePage { goFullScreen: false }
                }
            }
        )", QUrl(QStringLiteral("qrc:/board_bench/Window.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            std::printf("home page: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        waitForFrame(window.get());
        QQuickItem *home = namedItem(window->contentItem(), QStringLiteral("homePage"));
        QQuickItem *stack = namedItem(window->contentItem(), QStringLiteral("stack"));
        if (!home || !stack) {
            std::printf("home page: not found in the window\n");
            return 1;
        }
        std::printf("home page, %s rendering\n",
                    qPrintable(QQuickWindow::sceneGraphBackend().isEmpty()
                                       ? QStringLiteral("default") : QQuickWindow::sceneGraphBackend()));
        reportIdle("Home, idle: empty board", window.get());

        store->updateList({ longOrder() });
        reportIdle("Home, idle: a card with its more-below arrow", window.get());

        StorageHelper::instance()->setShowType(QStringLiteral("click"));
        QMetaObject::invokeMethod(home, "showNotification");
        if (stack->property("depth").toInt() != 2)
            std::printf("the notice did not open\n");
        reportIdle("Home, idle: the new-order notice open", window.get());
        QMetaObject::invokeMethod(stack, "pop", Q_ARG(QVariant, QVariant()));
        state->notificationNotifier()->stop();
        settle(500);

        // 400 orders whose ages tick on their headers, 100 of their products cooking.
        store->updateList(kitchenOrders(100));
        reportIdle("Home, idle: 100 products cooking, ages ticking", window.get());
    }
    state.reset();
    StorageHelper::instance()->close();
    return 0;
}
