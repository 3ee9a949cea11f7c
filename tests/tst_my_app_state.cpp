/*
 * Checks the program's root state from start to close: that it builds its notifiers, that QML
 * engines see those same objects, and that the order list survives a restart. One state and one
 * temporary data directory last for the whole run, while the tests of restoring, saving and
 * closing make further states over the same storage. Those tests wait for ordersRestored before
 * changing the list, then use write tickets to tell whether a save was queued and when it reached
 * the disk. Tests run in the order of their declaration, and orders stored by one are there for
 * the next, so the checks that need an empty store or an unset theme come first.
 */
#include "store_fixtures.h"

#include "debug/debug_console_access.h"
#include "helper/helper.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/theme_notifier.h"
#include "platform/crash_reporter.h"
#include "storage/order_box.h"
#include "storage/settings_store.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Links the statically built QML module into the test; without it the "import Kds" lines below
// would not resolve.
Q_IMPORT_QML_PLUGIN(KdsPlugin)

using namespace StoreFixtures;

namespace {

// Reads the orders from the file itself instead of asking a state or its notifier, so a test sees
// what really reached the disk. The ids come in stored order, which closeWritesAndWaits compares
// exactly. A failed read gives an empty list, the same as a file without orders.
QStringList storedIds(const QString &dataDir)
{
    QStringList ids;
    const auto stored = OrderBox::readFile(dataDir + QStringLiteral("/orders.sqlite"));
    if (stored) {
        for (const QJsonValue &order : *stored)
            ids.append(order[QLatin1String("receiptId")].toString());
    }
    return ids;
}

// The smallest order with something in it: id "41" gives the second text "c41" and one station s1
// holding the single line p1.
Order sampleOrder(const QString &id)
{
    return order(id, QStringLiteral("c") + id,
                 {station(QStringLiteral("s1"), {line(QStringLiteral("p1"))})});
}

} // namespace

class tst_MyAppState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rootObjects();
    void qmlSeesTheRootObjects_data();
    void qmlSeesTheRootObjects();
    void startsDarkWithoutSetting();
    void rootFollowsTheTheme();
    void restoresOrdersInTheBackground();
    void savesWhenInactive_data();
    void savesWhenInactive();
    void closeWritesAndWaits();
    void closeLogSaysWhatHappenedOnce_data();
    void closeLogSaysWhatHappenedOnce();
    void debugConsoleAttachedHidden();

private:
    // Holds the settings and orders of every test here. Declared before m_state, so it is removed
    // only after the state has been destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<MyAppState> m_state;
};

void tst_MyAppState::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Opened before the state is made, since a new state begins loading its orders from this
    // storage.
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    m_state = std::make_unique<MyAppState>();
}

void tst_MyAppState::cleanupTestCase()
{
    // The reverse of the setup: the state goes while the storage it works on is still open.
    m_state.reset();
    StorageHelper::instance()->close();
}

void tst_MyAppState::rootObjects()
{
    QVERIFY(m_state->networkNotifier());
    QVERIFY(m_state->orderNotifier());
    QVERIFY(m_state->themeNotifier());
    QVERIFY(m_state->languageNotifier());
    QVERIFY(m_state->textSizeNotifier());
    QVERIFY(m_state->scrollbarPositionNotifier());
    QVERIFY(m_state->trackHeightNotifier());
    QVERIFY(m_state->homeViewNotifier());
    QVERIFY(!m_state->networkNotifier()->isServerRunning());
    // Holds because the directory is new and no test before this one stores an order.
    QVERIFY(m_state->orderNotifier()->getOrders().isEmpty());
}

void tst_MyAppState::qmlSeesTheRootObjects_data()
{
    // The column type is QObject *, and QtTest demands exactly that type from each row, hence the
    // casts from the concrete notifier classes.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QObject *>("object");
    QTest::newRow("NetworkNotifier") << QStringLiteral("NetworkNotifier")
                                     << static_cast<QObject *>(m_state->networkNotifier());
    QTest::newRow("OrderNotifier") << QStringLiteral("OrderNotifier")
                                   << static_cast<QObject *>(m_state->orderNotifier());
    QTest::newRow("ThemeNotifier") << QStringLiteral("ThemeNotifier")
                                   << static_cast<QObject *>(m_state->themeNotifier());
    QTest::newRow("LanguageNotifier") << QStringLiteral("LanguageNotifier")
                                      << static_cast<QObject *>(m_state->languageNotifier());
    QTest::newRow("NotificationNotifier")
            << QStringLiteral("NotificationNotifier")
            << static_cast<QObject *>(m_state->notificationNotifier());
    QTest::newRow("TextSizeNotifier") << QStringLiteral("TextSizeNotifier")
                                      << static_cast<QObject *>(m_state->textSizeNotifier());
    QTest::newRow("ScrollbarPositionNotifier")
            << QStringLiteral("ScrollbarPositionNotifier")
            << static_cast<QObject *>(m_state->scrollbarPositionNotifier());
    QTest::newRow("TrackHeightNotifier") << QStringLiteral("TrackHeightNotifier")
                                         << static_cast<QObject *>(m_state->trackHeightNotifier());
    QTest::newRow("HomeViewNotifier") << QStringLiteral("HomeViewNotifier")
                                      << static_cast<QObject *>(m_state->homeViewNotifier());
    QTest::newRow("DebugConsoleAccess") << QStringLiteral("DebugConsoleAccess")
                                        << static_cast<QObject *>(m_state->debugConsole());
    QTest::newRow("BoardKeys") << QStringLiteral("BoardKeys")
                               << static_cast<QObject *>(m_state->boardKeys());
    QTest::newRow("Helper") << QStringLiteral("Helper")
                            << static_cast<QObject *>(Helper::instance());
    QTest::newRow("OrderHelper") << QStringLiteral("OrderHelper")
                                 << static_cast<QObject *>(OrderHelper::instance());
}

// Every engine gets the program's own object, never one made for it, and never takes it over.
void tst_MyAppState::qmlSeesTheRootObjects()
{
    QFETCH(QString, name);
    QFETCH(QObject *, object);
    QVERIFY(object);

    // For the name ThemeNotifier this gives "property QtObject seen: ThemeNotifier", so reading
    // the property back from C++ returns the very pointer QML resolved.
    const QByteArray source = "import QtQml\nimport Kds\nQtObject { property QtObject seen: "
            + name.toUtf8() + " }";
    // The first engine is destroyed before the second is made. An object the first had taken over
    // would be gone by the second round, and one made per engine would differ from the expected
    // pointer.
    for (int engineNumber = 0; engineNumber < 2; ++engineNumber) {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/root_objects.qml")));
        // Declared after the engine, so the created object is destroyed before the engine it
        // belongs to.
        const std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("seen").value<QObject *>(), object);
        QCOMPARE(QQmlEngine::objectOwnership(object), QQmlEngine::CppOwnership);
    }
    // Both engines are gone and the object lives on.
    QVERIFY(object->metaObject());
}

void tst_MyAppState::startsDarkWithoutSetting()
{
    // The default can be seen only while nothing is stored under this key, so that is checked
    // first.
    QVERIFY(!StorageHelper::instance()->settings()->contains(SettingsStore::Space::Settings,
                                                             QStringLiteral("isDarkMode")));
    QVERIFY(m_state->themeNotifier()->isDarkMode());
}

void tst_MyAppState::rootFollowsTheTheme()
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/MyApp.qml")));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QCOMPARE(window->color(), QColor(0x10, 0x24, 0x3C));
    QCOMPARE(window->title(), QString());

    // The colour is compared with no turn of the event loop between, so the change has to reach
    // the window's binding at once. The second change puts the shared state back to dark for the
    // tests that follow.
    m_state->themeNotifier()->change();
    QCOMPARE(window->color(), QColor(0xED, 0xF2, 0xF7));
    m_state->themeNotifier()->change();
    QCOMPARE(window->color(), QColor(0x10, 0x24, 0x3C));
}

void tst_MyAppState::restoresOrdersInTheBackground()
{
    StorageHelper *storage = StorageHelper::instance();
    // The ticket stands for this one write. Waiting for it means the order is on disk before the
    // state below starts to read.
    const quint64 ticket = storage->setOrders(QJsonArray{sampleOrder(QStringLiteral("41")).toJson()});
    QVERIFY(storage->orderBox()->waitForDurable(ticket, 10000));

    MyAppState state;
    QSignalSpy restored(&state, &MyAppState::ordersRestored);
    // Not waited for: the root is up before the list is there.
    QVERIFY(state.orderNotifier()->getOrders().isEmpty());
    QVERIFY(!state.ordersLoaded());
    // The result arrives through the event loop, which this wait runs; until then the list stays
    // empty and ordersLoaded is false.
    QTRY_COMPARE(restored.size(), 1);
    QVERIFY(restored.first().first().toBool());
    QCOMPARE(state.orderNotifier()->getOrders().size(), 1);
    QCOMPARE(state.orderNotifier()->getOrders().first().id, QStringLiteral("41"));
}

void tst_MyAppState::savesWhenInactive_data()
{
    QTest::addColumn<Qt::ApplicationState>("appState");
    QTest::addColumn<bool>("saved");
    QTest::newRow("inactive") << Qt::ApplicationInactive << true;
    QTest::newRow("active") << Qt::ApplicationActive << false;
    QTest::newRow("hidden") << Qt::ApplicationHidden << false;
    QTest::newRow("suspended") << Qt::ApplicationSuspended << false;
}

void tst_MyAppState::savesWhenInactive()
{
    QFETCH(Qt::ApplicationState, appState);
    QFETCH(bool, saved);
    MyAppState state;
    QSignalSpy restored(&state, &MyAppState::ordersRestored);
    // Loading has to end first, or the stored list could arrive after the one set below and take
    // its place.
    QTRY_COMPARE(restored.size(), 1);
    OrderBox *box = StorageHelper::instance()->orderBox();
    QVERIFY(box->waitForDurable(box->lastTicket(), 10000));
    // With earlier writes settled, a higher ticket afterwards can only come from a write queued in
    // between.
    const quint64 before = box->lastTicket();

    // The state's number keeps rows apart: Qt::ApplicationInactive is 2, giving "inactive-2", an
    // id no other row uses.
    const QString id = QStringLiteral("inactive-") + QString::number(int(appState));
    state.orderNotifier()->updateList({sampleOrder(id)});
    // The application's own signal, as the platform sends it on switching windows.
    emit qGuiApp->applicationStateChanged(appState);
    // Compared right after the signal, so the save must be queued while the signal is handled. In
    // the rows that expect none, this also shows that updateList alone queues no write.
    QCOMPARE(box->lastTicket() > before, saved);
    if (saved) {
        QVERIFY(box->waitForDurable(box->lastTicket(), 10000));
        QVERIFY(storedIds(m_dir.path()).contains(id));
    }
}

void tst_MyAppState::closeWritesAndWaits()
{
    MyAppState state;
    QSignalSpy restored(&state, &MyAppState::ordersRestored);
    QTRY_COMPARE(restored.size(), 1);
    QQuickWindow window;
    window.resize(320, 200);
    window.show();
    state.attachWindow(&window);
    QSignalSpy exit(&state, &MyAppState::exitRequested);

    // A change made just before closing.
    state.orderNotifier()->updateList({sampleOrder(QStringLiteral("77")),
                                       sampleOrder(QStringLiteral("78"))});
    window.close();
    // Written and on disk by the time the window has closed.
    OrderBox *box = StorageHelper::instance()->orderBox();
    // isDurable asks without waiting, unlike waitForDurable, so it passes only if closing the
    // window did the waiting itself.
    QVERIFY(box->isDurable(box->lastTicket()));
    QCOMPARE(storedIds(m_dir.path()), (QStringList{QStringLiteral("77"), QStringLiteral("78")}));
    QVERIFY(!window.isVisible());
    // The request to exit may come a little after the window has closed, hence the wait.
    QTRY_COMPARE(exit.size(), 1);

    // The next start finds them.
    StorageHelper::instance()->close();
    // Closing and opening the storage again stands in for a new start of the program, so the
    // orders come from the file.
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    MyAppState next;
    QSignalSpy nextRestored(&next, &MyAppState::ordersRestored);
    QTRY_COMPARE(nextRestored.size(), 1);
    QCOMPARE(next.orderNotifier()->getOrders().size(), 2);
    QCOMPARE(next.orderNotifier()->getOrders().at(1).id, QStringLiteral("78"));
}

namespace {
// Static because a Qt message handler is a plain function and cannot carry a pointer to the test.
QStringList s_closeLog;
void keepCloseLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    s_closeLog.append(text);
}
} // namespace

void tst_MyAppState::closeLogSaysWhatHappenedOnce_data()
{
    QTest::addColumn<bool>("boxOpen");
    QTest::addColumn<bool>("failedBefore"); // a background write failed just before the close
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("notSaid");
    QTest::newRow("written") << true << false << QStringLiteral("orders written")
                             << QStringLiteral("not stored");
    QTest::newRow("not written") << false << false << QStringLiteral("not stored")
                                 << QStringLiteral("orders written");
    QTest::newRow("written after a failed write") << true << true
                                                  << QStringLiteral("orders written")
                                                  << QStringLiteral("not stored");
}

void tst_MyAppState::closeLogSaysWhatHappenedOnce()
{
    QFETCH(bool, boxOpen);
    QFETCH(bool, failedBefore);
    QFETCH(QString, said);
    QFETCH(QString, notSaid);
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    OrderBox *box = StorageHelper::instance()->orderBox();
    MyAppState state;
    QSignalSpy restored(&state, &MyAppState::ordersRestored);
    QTRY_COMPARE(restored.size(), 1);
    state.orderNotifier()->updateList({sampleOrder(QStringLiteral("91"))});
    // Cleared after the restore, so lines logged while starting up do not count.
    s_closeLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&keepCloseLog);
    if (failedBefore) {
        // As in the program, where failures nothing awaits are reported and so logged.
        QVERIFY(CrashReporter::instance()->isInstalled()
                || CrashReporter::instance()->install(m_dir.filePath(QStringLiteral("reports")),
                                                      QStringLiteral("test")));
        // Its report is still on its way to the UI thread when the close begins.
        const QString path = box->path();
        // With the box closed, saveOrders has nowhere to write and fails. The path was taken
        // beforehand so that the same file can be opened again for the close to succeed.
        box->close();
        state.saveOrders();
        QVERIFY(box->open(path));
    }
    // Leaves the close itself without a box to write to, the case that must be logged as not
    // stored.
    if (!boxOpen)
        box->close();
    state.requestClose();
    // Whatever arrives after the close's own line is part of what the log says.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    const QString log = s_closeLog.join(QLatin1Char('\n'));
    // After a failed write followed by a good close, "orders written" must appear once and "not
    // stored" nowhere, not even from the earlier failure's late report.
    QVERIFY2(log.count(said) == 1 && !log.contains(notSaid), qPrintable(log));
    // The close's line is the last word on the orders.
    QVERIFY2(s_closeLog.last().contains(QStringLiteral("Closing")), qPrintable(log));
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    // Only the rows with an open box stored anything: updateList replaced the whole list, so the
    // next start finds order 91 alone.
    if (boxOpen) {
        MyAppState next;
        QSignalSpy nextRestored(&next, &MyAppState::ordersRestored);
        QTRY_COMPARE(nextRestored.size(), 1);
        QCOMPARE(next.orderNotifier()->getOrders().size(), 1);
    }
}

void tst_MyAppState::debugConsoleAttachedHidden()
{
    // Not waited for: the console has to be attached and hidden as soon as the state is
    // constructed, before its orders are loaded.
    MyAppState state;
    QVERIFY(state.debugConsole()->isAttached());
    QVERIFY(!state.debugConsole()->entryVisible());
    QVERIFY(!state.orderNotifier()->isDebugMode());
}

// Also creates the application object that savesWhenInactive sends its signal through.
QTEST_MAIN(tst_MyAppState)
#include "tst_my_app_state.moc"
