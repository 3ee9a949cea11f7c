#pragma once

// Whole types: QML's registration of the wrappers below needs them.
#include "debug/debug_console_access.h"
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

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The application root's state: creates the root state objects (one each, for the whole
// run), makes them reachable from QML by type (the wrappers below), restores the stored
// orders in the background and writes them when the application goes inactive (not waited
// for) and when the window closes (waited for, then the application is asked to exit).
class MyAppState : public QObject
{
    Q_OBJECT
public:
    // The settings store and the order box must be open (StorageHelper).
    explicit MyAppState(QObject *parent = nullptr);
    ~MyAppState() override;

    NetworkNotifier *networkNotifier() const { return m_network; }
    OrderNotifier *orderNotifier() const { return m_orders; }
    ThemeNotifier *themeNotifier() const { return m_theme; }
    LanguageNotifier *languageNotifier() const { return m_language; }
    NotificationNotifier *notificationNotifier() const { return m_notification; }
    TextSizeNotifier *textSizeNotifier() const { return m_textSize; }
    ScrollbarPositionNotifier *scrollbarPositionNotifier() const { return m_scrollbarPosition; }
    TrackHeightNotifier *trackHeightNotifier() const { return m_trackHeight; }
    HomeViewNotifier *homeViewNotifier() const { return m_homeView; }
    DebugConsoleAccess *debugConsole() const { return m_debugConsole; }
    // The board's keys; the board points it at its window.
    BoardKeys *boardKeys() const { return m_boardKeys; }

    // Starts loading the stored orders into the store; returns at once.
    void setOrders();
    bool ordersLoaded() const { return m_ordersLoaded; }

    // Installs the window-close handler on the application window.
    void attachWindow(QWindow *window);

    // Starts writing the store's orders; returns the write's ticket (0 when not written).
    quint64 saveOrders();
    // Writes the orders and waits until they are on disk; false when that failed.
    bool saveOrdersAndWait(int msecs = 30000);

public slots:
    void onApplicationStateChanged(Qt::ApplicationState state);
    // Ends the program as closing the window does: closes the window when there is one,
    // otherwise writes the orders, waits for them and asks to exit. For termination signals.
    void requestClose();

signals:
    void ordersRestored(bool ok);
    // The window closed after its orders were written; the program should end now.
    void exitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Writes the orders, waits until they are stored, then asks to exit (queued).
    void closeAfterSaving();

    NetworkNotifier *m_network = nullptr;
    OrderNotifier *m_orders = nullptr;
    ThemeNotifier *m_theme = nullptr;
    LanguageNotifier *m_language = nullptr;
    NotificationNotifier *m_notification = nullptr;
    TextSizeNotifier *m_textSize = nullptr;
    ScrollbarPositionNotifier *m_scrollbarPosition = nullptr;
    TrackHeightNotifier *m_trackHeight = nullptr;
    HomeViewNotifier *m_homeView = nullptr;
    DebugConsoleAccess *m_debugConsole = nullptr;
    BoardKeys *m_boardKeys = nullptr;
    QPointer<QWindow> m_window;
    bool m_ordersLoaded = false;
    bool m_closing = false;
};

// The root state objects as QML singletons of module Kds, in the root order: each is the
// object of the first MyAppState still alive (none while there is none), whichever engine
// asks, and no engine deletes it. Wrappers, because the classes stay default-constructible
// for the tests, and Qt 6.4 would then make an instance of its own for each engine.
struct NetworkNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(NetworkNotifier)
    QML_NAMED_ELEMENT(NetworkNotifier)
    QML_SINGLETON
public:
    static NetworkNotifier *create(QQmlEngine *, QJSEngine *);
};

struct OrderNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(OrderNotifier)
    QML_NAMED_ELEMENT(OrderNotifier)
    QML_SINGLETON
public:
    static OrderNotifier *create(QQmlEngine *, QJSEngine *);
};

struct ThemeNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(ThemeNotifier)
    QML_NAMED_ELEMENT(ThemeNotifier)
    QML_SINGLETON
public:
    static ThemeNotifier *create(QQmlEngine *, QJSEngine *);
};

struct LanguageNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(LanguageNotifier)
    QML_NAMED_ELEMENT(LanguageNotifier)
    QML_SINGLETON
public:
    static LanguageNotifier *create(QQmlEngine *, QJSEngine *);
};

struct NotificationNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(NotificationNotifier)
    QML_NAMED_ELEMENT(NotificationNotifier)
    QML_SINGLETON
public:
    static NotificationNotifier *create(QQmlEngine *, QJSEngine *);
};

struct TextSizeNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(TextSizeNotifier)
    QML_NAMED_ELEMENT(TextSizeNotifier)
    QML_SINGLETON
public:
    static TextSizeNotifier *create(QQmlEngine *, QJSEngine *);
};

struct ScrollbarPositionNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(ScrollbarPositionNotifier)
    QML_NAMED_ELEMENT(ScrollbarPositionNotifier)
    QML_SINGLETON
public:
    static ScrollbarPositionNotifier *create(QQmlEngine *, QJSEngine *);
};

struct TrackHeightNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(TrackHeightNotifier)
    QML_NAMED_ELEMENT(TrackHeightNotifier)
    QML_SINGLETON
public:
    static TrackHeightNotifier *create(QQmlEngine *, QJSEngine *);
};

struct HomeViewNotifierRoot
{
    Q_GADGET
    QML_FOREIGN(HomeViewNotifier)
    QML_NAMED_ELEMENT(HomeViewNotifier)
    QML_SINGLETON
public:
    static HomeViewNotifier *create(QQmlEngine *, QJSEngine *);
};

struct DebugConsoleAccessRoot
{
    Q_GADGET
    QML_FOREIGN(DebugConsoleAccess)
    QML_NAMED_ELEMENT(DebugConsoleAccess)
    QML_SINGLETON
public:
    static DebugConsoleAccess *create(QQmlEngine *, QJSEngine *);
};

struct BoardKeysRoot
{
    Q_GADGET
    QML_FOREIGN(BoardKeys)
    QML_NAMED_ELEMENT(BoardKeys)
    QML_SINGLETON
public:
    static BoardKeys *create(QQmlEngine *, QJSEngine *);
};
