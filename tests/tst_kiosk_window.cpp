// The program's window on an X server with no window manager, as a kiosk started by xinit
// runs it: Xvfb at 1920x1080 on a display number it picks itself, the real program, and the
// window's geometry as the server reports it to another client.
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>

#ifndef KDS_BINARY
#error "KDS_BINARY must name the kds program"
#endif

namespace {

const QRect WholeScreen(0, 0, 1920, 1080);

// A window the program destroys between the tree query and the look at it is no error of
// ours; Xlib's default handler would end this test there and leave the program running.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// The viewable top-level windows of the display: without a window manager the program's
// window is a child of the root window itself.
QList<QRect> shownWindows(const QByteArray &displayName)
{
    QList<QRect> shown;
    Display *display = XOpenDisplay(displayName.constData());
    if (!display)
        return shown;
    XErrorHandler previous = XSetErrorHandler(ignoreXError);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable) {
                shown.append(QRect(attributes.x, attributes.y, attributes.width,
                                   attributes.height));
            }
        }
        XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return shown;
}

} // namespace

class tst_KioskWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void coversTheScreenWithoutAWindowManager();

private:
    QProcess m_server;
    QByteArray m_display;
};

void tst_KioskWindow::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is needed");
    // -displayfd: the server takes a free display number and writes it when it is ready;
    // -noreset: no reset when this test, its last client for a moment, disconnects.
    m_server.start(QStringLiteral("Xvfb"),
                   { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset") });
    QVERIFY(m_server.waitForStarted(10000));
    QVERIFY2(QTest::qWaitFor([this] { return m_server.canReadLine(); }, 15000),
             "Xvfb did not come up");
    m_display = ':' + m_server.readLine().trimmed();
}

void tst_KioskWindow::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}

void tst_KioskWindow::coversTheScreenWithoutAWindowManager()
{
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KDS_BINARY),
                  { QStringLiteral("--data-dir"), dataDir.path(), QStringLiteral("--bind"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QStringLiteral("18994"), QStringLiteral("--kit-name"),
                    QStringLiteral("Kiosk"), QStringLiteral("--kit-language"),
                    QStringLiteral("en"), QStringLiteral("--no-autostart"),
                    // No pickup page: other tests' programs may hold its default port.
                    QStringLiteral("--pickup-port"), QStringLiteral("0") });
    QVERIFY(program.waitForStarted(10000));
    // Whatever ends this test, the program goes with it.
    auto stopProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });

    // The window first opens at its normal size; nobody acts on its full screen request,
    // so it must stretch itself over the screen.
    const bool covered = QTest::qWaitFor(
            [this] { return shownWindows(m_display).contains(WholeScreen); }, 20000);
    const QList<QRect> shown = shownWindows(m_display);
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    QVERIFY2(covered, qPrintable(QStringLiteral("shown windows: %1")
                                         .arg(QDebug::toString(shown))));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(tst_KioskWindow)
#include "tst_kiosk_window.moc"
