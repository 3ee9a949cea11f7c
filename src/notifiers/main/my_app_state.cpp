#include "my_app_state.h"

#include "debug/debug_console_access.h"
#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/storage_helper.h"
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
#include "storage/order_box.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJSEngine>
#include <QThread>
#include <QTimer>

namespace {

// How long the close waits for a box that went away to be opened anew.
constexpr int ReopenWaitMsecs = 3000;

// The root QML sees: one per process, the program's; tests make more beside it.
QPointer<MyAppState> s_qmlRoot;

template<typename T>
T *rootObject(T *(MyAppState::*object)() const)
{
    if (!s_qmlRoot)
        return nullptr;
    T *found = (s_qmlRoot.data()->*object)();
    QJSEngine::setObjectOwnership(found, QJSEngine::CppOwnership);
    return found;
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
    if (!s_qmlRoot)
        s_qmlRoot = this;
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

void MyAppState::setOrders()
{
    // Queued: the root is built first, the board fills when the load completes.
    QTimer::singleShot(0, this, [this] {
        // With this as its context the call is dropped if the root is destroyed first.
        // m_ordersLoaded says only that the attempt is over; whether it succeeded is in the
        // signal.
        const bool ok = m_orders->loadStoredOrders();
        m_ordersLoaded = true;
        emit ordersRestored(ok);
    });
}

void MyAppState::attachWindow(QWindow *window)
{
    // One window at a time: attaching another, or null, takes the filter off the old one, whose
    // close then no longer saves.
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
    // Said once: by the error report's own log line, or here when no report can be written.
    const auto fail = [](const QString &message) {
        if (CrashReporter::instance()->captureError(message).isEmpty())
            DebugLog::instance()->error(lcApp, message);
        return false;
    };
    if (ticket == 0 || !box)
        return fail(QStringLiteral("The order list could not be written when the window closed"));
    bool stored = box->waitForDurable(ticket, msecs);
    if (!stored && box->isOpen() && !box->isStillAtPath()) {
        // The box file went away under the display: its report, on its way from the writer
        // thread, opens the box anew at the path and writes every order there; then this
        // save is tried again.
        const QDeadlineTimer deadline(ReopenWaitMsecs);
        while (!box->isStillAtPath() && !deadline.hasExpired()) {
            QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
            QThread::msleep(5);
        }
        stored = box->waitForDurable(saveOrders(), msecs);
    }
    if (!stored)
        return fail(QStringLiteral("The order list was not stored when the window closed"));
    return true;
}

void MyAppState::onApplicationStateChanged(Qt::ApplicationState state)
{
    // The ticket is dropped here: a failed write is reported through the writeFailed connection
    // made in the constructor.
    if (state == Qt::ApplicationInactive)
        saveOrders();
}

void MyAppState::requestClose()
{
    if (m_window && m_window->isVisible()) {
        // The close event takes the same path as the user's close.
        m_window->close();
        // The close event does the rest; going on to closeAfterSaving() from here as well would
        // save a second time.
        return;
    }
    closeAfterSaving();
}

void MyAppState::closeAfterSaving()
{
    if (m_closing)
        return;
    m_closing = true;
    const bool stored = saveOrdersAndWait();
    StorageHelper::instance()->flush();
    // Reports of earlier writes still on their way are logged before the close's own line,
    // so that line is the last word on the orders.
    if (OrderBox *box = StorageHelper::instance()->orderBox())
        QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
    // When they were not, the error report just logged says so: one account of what happened.
    DebugLog::instance()->info(lcApp, stored ? QStringLiteral("Closing; orders written")
                                             : QStringLiteral("Closing"));
    // Queued, so a closing window finishes closing first.
    QMetaObject::invokeMethod(this, &MyAppState::exitRequested, Qt::QueuedConnection);
    m_closing = false;
}

bool MyAppState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_closing) {
        closeAfterSaving();
        // The event is not swallowed: the window goes on to handle its close, now that the save
        // has been waited for.
        return false;
    }
    return QObject::eventFilter(watched, event);
}

NetworkNotifier *NetworkNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::networkNotifier);
}

OrderNotifier *OrderNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::orderNotifier);
}

ThemeNotifier *ThemeNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::themeNotifier);
}

LanguageNotifier *LanguageNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::languageNotifier);
}

NotificationNotifier *NotificationNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::notificationNotifier);
}

TextSizeNotifier *TextSizeNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::textSizeNotifier);
}

ScrollbarPositionNotifier *ScrollbarPositionNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::scrollbarPositionNotifier);
}

TrackHeightNotifier *TrackHeightNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::trackHeightNotifier);
}

HomeViewNotifier *HomeViewNotifierRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::homeViewNotifier);
}

DebugConsoleAccess *DebugConsoleAccessRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::debugConsole);
}

BoardKeys *BoardKeysRoot::create(QQmlEngine *, QJSEngine *)
{
    return rootObject(&MyAppState::boardKeys);
}
