#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class BoardKeys;
class DebugConsoleAccess;
class HomeViewNotifier;
class LanguageNotifier;
class NetworkNotifier;
class NotificationNotifier;
class OrderNotifier;
class ScrollbarPositionNotifier;
class TextSizeNotifier;
class ThemeNotifier;
class TrackHeightNotifier;

// The application root's state: creates the root state objects (one each, for the whole
// run), makes them reachable from QML by type, restores the stored orders in the background
// and writes them when the application goes inactive (not waited for) and when the window
// closes (waited for, then the application is asked to exit).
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

    // Registers the root state objects with QML (module "Kds"), in the root order, plus the
    // Helper facade, the debug console and the screen state types. Once per process.
    void registerQmlTypes();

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
