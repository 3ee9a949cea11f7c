/*
 * Loads the debug console page into a real window, drives it with keys and clicks, and finds items
 * by objectName to see which view is shown. One MyAppState lives through the whole run and holds
 * the console's lock, while each showPage() makes a new view. A test sets the password and fills
 * the log first, then opens the page; cleanup() afterwards drops the view and the password.
 */
#include "debug/debug_console_access.h"
#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/storage_helper.h"
#include "notifiers/main/my_app_state.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Registers the statically linked QML plugin; without it the linker may leave the plugin out. The
// macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(KdsPlugin)

// The debug console page: shut without a password, a prompt with one, the logs once opened.
// With KDS_SCREENSHOT_DIR set, each view is also saved as a picture.
class tst_DebugConsoleScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void noPasswordConfigured();
    void wrongPasswordKeepsItShut();
    void rightPasswordShowsTheLogs();
    void loggedMarkupIsShownAsText();

private:
    bool showPage();
    QQuickItem *item(const char *objectName) const;
    bool visibleItem(const char *objectName) const;
    void click(QQuickItem *target);
    void typeText(const QString &text);
    void screenshot(const QString &name);
    // The page, opened with the right password; true once the logs show.
    bool showUnlockedPage();

    QTemporaryDir m_dir;
    std::unique_ptr<MyAppState> m_appState;
    std::unique_ptr<QQuickView> m_view;
};

// The storage is opened before the application state is made, and cleanupTestCase() undoes both in
// reverse order.
void tst_DebugConsoleScreen::initTestCase()
{
    QVERIFY(StorageHelper::instance()->open(m_dir.path()));
    m_appState = std::make_unique<MyAppState>();
}

void tst_DebugConsoleScreen::cleanupTestCase()
{
    m_appState.reset();
    StorageHelper::instance()->close();
}

// Runs after failed tests too. The view goes first, so no page is left to react to the password
// change, and the empty password restores the state that noPasswordConfigured() starts from.
void tst_DebugConsoleScreen::cleanup()
{
    m_view.reset();
    m_appState->debugConsole()->setPassword(QString());
}

// False when the QML fails to load, with its errors in the test output, or when the window is not
// exposed in time. Key events and grabbed pictures need the window up.
bool tst_DebugConsoleScreen::showPage()
{
    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(1280, 800);
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kds/qml/screens/DebugConsole.qml")));
    if (m_view->status() != QQuickView::Ready) {
        qWarning() << m_view->errors();
        return false;
    }
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get());
}

// findChild() looks at descendants only, so the root is compared by itself. Gives null when
// nothing has that name, and needs a page loaded by showPage().
QQuickItem *tst_DebugConsoleScreen::item(const char *objectName) const
{
    if (QLatin1String(objectName) == m_view->rootObject()->objectName())
        return m_view->rootObject();
    return m_view->rootObject()->findChild<QQuickItem *>(QLatin1String(objectName));
}

// isVisible() is also false when a parent is hidden. An item that does not exist counts as not
// visible, so a negated check passes for either reason.
bool tst_DebugConsoleScreen::visibleItem(const char *objectName) const
{
    QQuickItem *found = item(objectName);
    return found && found->isVisible();
}

// Clicks the middle of the target in window coordinates: a 100 by 40 button at (200, 10) is hit at
// (250, 30). A null target marks the test as failed but returns only from this helper.
void tst_DebugConsoleScreen::click(QQuickItem *target)
{
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
}

// Sends each character as the event's text with no real key code, so capitals and hyphens need no
// key mapping. The text goes to whichever item has the focus; the tests click no field first, so
// the page has to focus its password field itself.
void tst_DebugConsoleScreen::typeText(const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, m_view.get(), Qt::Key_unknown, QString(c), {});
}

void tst_DebugConsoleScreen::screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Time for the scene to be drawn before the window is grabbed.
    QTest::qWait(200);
    QVERIFY(m_view->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Goes through the prompt as a user would, rather than unlocking the access object directly, so
// the page's own handling of the Return key is covered as well.
bool tst_DebugConsoleScreen::showUnlockedPage()
{
    m_appState->debugConsole()->setPassword(QStringLiteral("kitchen-42"));
    if (!showPage())
        return false;
    typeText(QStringLiteral("kitchen-42"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    return QTest::qWaitFor([this] { return visibleItem("logs"); });
}

void tst_DebugConsoleScreen::noPasswordConfigured()
{
    QVERIFY(showPage());
    QVERIFY(visibleItem("notConfigured"));
    QVERIFY(!visibleItem("passwordPrompt"));
    QVERIFY(!visibleItem("logs"));
    screenshot(QStringLiteral("debug_console_not_configured"));
}

void tst_DebugConsoleScreen::wrongPasswordKeepsItShut()
{
    m_appState->debugConsole()->setPassword(QStringLiteral("kitchen-42"));
    QVERIFY(showPage());
    QVERIFY(visibleItem("passwordPrompt"));
    QVERIFY(!visibleItem("notConfigured"));
    // Only the last character is wrong.
    typeText(QStringLiteral("kitchen-41"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // Retried, because the page may need a few event rounds to show the refusal. The checks after
    // it rely on that having happened.
    QTRY_VERIFY(visibleItem("refused"));
    QVERIFY(!visibleItem("logs"));
    // The attempt is cleared from the field, never shown.
    QCOMPARE(item("passwordField")->property("text").toString(), QString());
    screenshot(QStringLiteral("debug_console_refused"));
}

void tst_DebugConsoleScreen::rightPasswordShowsTheLogs()
{
    // One line of each kind, so that every tab has something to show.
    DebugLog::instance()->info(lcBoard, QStringLiteral("Intake server listening on 127.0.0.1:8101"));
    DebugLog::instance()->error(lcBoard, QStringLiteral("Terminal 127.0.0.2 did not answer"));
    DebugLog::NetworkEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.url = QStringLiteral("qrc:/translations/version.json");
    entry.method = QStringLiteral("READ");
    entry.statusCode = 200;
    entry.responseBody = QStringLiteral("{\"version\": \"1.0.0\"}");
    DebugLog::instance()->network(lcBoard, entry);

    QVERIFY(showUnlockedPage());
    QVERIFY(!visibleItem("passwordPrompt"));
    screenshot(QStringLiteral("debug_console_info"));

    // Leaving the page shuts the console again.
    m_view.reset();
    // The lock belongs to m_appState and not to the view, so it can still be asked after the page
    // is gone.
    QVERIFY(!m_appState->debugConsole()->unlocked());
}

namespace {
// The shown items of the scene under root, delegates included.
QList<QQuickItem *> shownItems(QQuickItem *root)
{
    QList<QQuickItem *> found;
    // Children of a hidden item are not shown either, so the whole branch is skipped. This walks
    // childItems(), since delegates need not be QObject children that findChild() would reach.
    if (!root || !root->isVisible())
        return found;
    found.append(root);
    for (QQuickItem *child : root->childItems())
        found.append(shownItems(child));
    return found;
}
} // namespace

// Logged texts carry what POS terminals and servers sent; none of it is drawn as markup.
void tst_DebugConsoleScreen::loggedMarkupIsShownAsText()
{
    // Stands in for the image host: port 0 lets the system choose a free port, and any attempt to
    // load a logged image would connect here.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // Filled in two steps, because arg() replaces the lowest marker left. The port takes %1 here
    // and each use below fills %2, so port 5000 and then "info" end in :5000/info.png.
    const QString img = QStringLiteral("<img src=\"http://127.0.0.1:%1/%2.png\">")
                                .arg(listener.serverPort());
    DebugLog::instance()->info(lcBoard, img.arg(QStringLiteral("info")));
    DebugLog::instance()->error(lcBoard, img.arg(QStringLiteral("error")));
    DebugLog::NetworkEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.url = QStringLiteral("http://127.0.0.2:8100/");
    entry.method = QStringLiteral("POST");
    entry.statusCode = 200;
    entry.responseBody = img.arg(QStringLiteral("response"));
    DebugLog::instance()->network(lcBoard, entry);

    QVERIFY(showUnlockedPage());

    // Each tab of the log in turn.
    QStringList shown;
    // Collected before the first click, because clicking a tab changes which items are shown.
    QList<QQuickItem *> tabButtons;
    for (QQuickItem *item : shownItems(m_view->rootObject())) {
        if (item->objectName() == QLatin1String("logTabButton"))
            tabButtons.append(item);
    }
    QCOMPARE(tabButtons.size(), 3);
    for (QQuickItem *button : tabButtons) {
        click(button);
        QTest::qWait(300); // time for any image request to go out
        for (QQuickItem *item : shownItems(m_view->rootObject())) {
            // Checked by class name, since QQuickText is not part of Qt's public C++ API.
            if (!item->inherits("QQuickText"))
                continue;
            const QString text = item->property("text").toString();
            if (!text.contains(QLatin1String("<img")))
                continue;
            // Any other format could read the tag as markup instead of drawing its characters.
            QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
            shown.append(text);
        }
    }
    // The first check finds connections that came in during the waits above; the second gives a
    // late one another 200 ms.
    QVERIFY2(!listener.hasPendingConnections() && !listener.waitForNewConnection(200),
             "the debug console fetched an address from a logged text");
    const QString all = shown.join(QLatin1Char('|'));
    // Shows that all three texts were really on screen; otherwise the checks in the loop could
    // pass by never meeting one.
    for (const char *name : {"info", "error", "response"})
        QVERIFY2(all.contains(img.arg(QLatin1String(name))), name);
}

// Windows and QML items need a GUI application, so the guiless variant would not do here.
QTEST_MAIN(tst_DebugConsoleScreen)
#include "tst_debug_console_screen.moc"
