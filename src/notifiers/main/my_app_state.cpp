#include "my_app_state.h"

#include "debug/debug_console_access.h"
#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "debug/debug_log_model.h"
#include "helper/helper.h"
#include "helper/order_helper.h"
#include "helper/storage_helper.h"
#include "home/home_page_qml_types.h"
#include "models/radio_list_model.h"
#include "notifiers/home_view_notifier.h"
#include "notifiers/language_notifier.h"
#include "notifiers/network_notifier.h"
#include "notifiers/notification_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/scrollbar_position_notifier.h"
#include "notifiers/text_size_notifier.h"
#include "notifiers/theme_notifier.h"
#include "notifiers/track_height_notifier.h"
#include "platform/board_keys.h"
#include "platform/crash_reporter.h"
#include "screens/dialogs/delete_dialog_state.h"
#include "screens/settings_state.h"
#include "screens/sound_preview.h"
#include "screens/splash_state.h"
#include "screens/statistics_state.h"
#include "screens/tabs/board_qml_types.h"
#include "storage/order_box.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QTimer>

namespace {

constexpr const char *Uri = "Kds";

// A root object reached from QML by its type name. A provider rather than a registered
// instance, so any number of engines (the QML tests create one per file) can share it.
template<typename T>
void registerRootObject(const char *name, T *object)
{
    QPointer<T> guarded(object);
    qmlRegisterSingletonType<T>(Uri, 1, 0, name, [guarded](QQmlEngine *, QJSEngine *) -> QObject * {
        if (guarded)
            QJSEngine::setObjectOwnership(guarded.data(), QJSEngine::CppOwnership);
        return guarded.data();
    });
}

} // namespace

MyAppState::MyAppState(QObject *parent)
    : QObject(parent),
      m_network(new NetworkNotifier(this)),
      m_orders(new OrderNotifier(this)),
      m_theme(new ThemeNotifier(this)),
      m_language(new LanguageNotifier(this)),
      m_notification(new NotificationNotifier(this)),
      m_textSize(new TextSizeNotifier(this)),
      m_scrollbarPosition(new ScrollbarPositionNotifier(this)),
      m_trackHeight(new TrackHeightNotifier(this)),
      m_homeView(new HomeViewNotifier(this)),
      m_debugConsole(new DebugConsoleAccess(this)),
      m_boardKeys(new BoardKeys(this))
{
    setOrders();
    m_debugConsole->attach(false);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &MyAppState::onApplicationStateChanged);
    if (OrderBox *box = StorageHelper::instance()->orderBox()) {
        // Background writes that nothing awaits report their failures.
        connect(box, &OrderBox::writeFailed, this, [](const QString &error) {
            CrashReporter::instance()->captureError(
                    QStringLiteral("Writing the order list failed: ") + error);
        });
    }
}

MyAppState::~MyAppState()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void MyAppState::registerQmlTypes()
{
    // Root state objects, in the order the application root lists them.
    registerRootObject("NetworkNotifier", m_network);
    registerRootObject("OrderNotifier", m_orders);
    registerRootObject("ThemeNotifier", m_theme);
    registerRootObject("LanguageNotifier", m_language);
    registerRootObject("NotificationNotifier", m_notification);
    registerRootObject("TextSizeNotifier", m_textSize);
    registerRootObject("ScrollbarPositionNotifier", m_scrollbarPosition);
    registerRootObject("TrackHeightNotifier", m_trackHeight);
    registerRootObject("HomeViewNotifier", m_homeView);

    registerRootObject("Helper", Helper::instance());
    registerRootObject("OrderHelper", OrderHelper::instance());
    registerRootObject("DebugConsoleAccess", m_debugConsole);
    registerRootObject("BoardKeys", m_boardKeys);
    qmlRegisterType<SplashState>(Uri, 1, 0, "SplashState");
    qmlRegisterType<SettingsState>(Uri, 1, 0, "SettingsState");
    qmlRegisterType<StatisticsState>(Uri, 1, 0, "StatisticsState");
    qmlRegisterType<DeleteDialogState>(Uri, 1, 0, "DeleteDialogState");
    qmlRegisterUncreatableType<RadioListModel>(Uri, 1, 0, "RadioListModel",
                                               QStringLiteral("Made by a screen's state"));
    qmlRegisterUncreatableType<SoundPreview>(Uri, 1, 0, "SoundPreview",
                                             QStringLiteral("Made by a screen's state"));
    qmlRegisterType<DebugLogModel>(Uri, 1, 0, "DebugLogModel");
    registerHomePageQmlTypes(Uri);
    registerBoardQmlTypes(Uri);
}

void MyAppState::setOrders()
{
    // Queued: the root is built first, the board fills when the load completes.
    QTimer::singleShot(0, this, [this] {
        const bool ok = m_orders->loadStoredOrders();
        m_ordersLoaded = true;
        emit ordersRestored(ok);
    });
}

void MyAppState::attachWindow(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

quint64 MyAppState::saveOrders()
{
    return m_orders->saveOrders();
}

bool MyAppState::saveOrdersAndWait(int msecs)
{
    const quint64 ticket = saveOrders();
    OrderBox *box = StorageHelper::instance()->orderBox();
    if (ticket == 0 || !box) {
        CrashReporter::instance()->captureError(
                QStringLiteral("The order list could not be written when the window closed"));
        return false;
    }
    if (!box->waitForDurable(ticket, msecs)) {
        CrashReporter::instance()->captureError(
                QStringLiteral("The order list was not stored when the window closed"));
        return false;
    }
    return true;
}

void MyAppState::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationInactive)
        saveOrders();
}

void MyAppState::requestClose()
{
    if (m_window && m_window->isVisible()) {
        // The close event takes the same path as the user's close.
        m_window->close();
        return;
    }
    closeAfterSaving();
}

void MyAppState::closeAfterSaving()
{
    if (m_closing)
        return;
    m_closing = true;
    saveOrdersAndWait();
    StorageHelper::instance()->flush();
    DebugLog::instance()->info(lcApp, QStringLiteral("Closing; orders written"));
    // Queued, so a closing window finishes closing first.
    QMetaObject::invokeMethod(this, &MyAppState::exitRequested, Qt::QueuedConnection);
    m_closing = false;
}

bool MyAppState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_closing) {
        closeAfterSaving();
        return false;
    }
    return QObject::eventFilter(watched, event);
}
