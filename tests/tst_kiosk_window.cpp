// The program's window on an X server with no window manager, as a kiosk started by xinit
// runs it: Xvfb on a display number it picks itself, the real program, and the window's
// geometry and pixels as the server reports them to another client.
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifndef KDS_BINARY
#error "KDS_BINARY must name the kds program"
#endif

namespace {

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

// The screen's pixels as 0xRRGGBB, or an empty list when they cannot be read.
QList<quint32> screenPixels(const QByteArray &displayName, QSize size)
{
    QList<quint32> pixels;
    Display *display = XOpenDisplay(displayName.constData());
    if (!display)
        return pixels;
    XImage *image = XGetImage(display, DefaultRootWindow(display), 0, 0, size.width(),
                              size.height(), AllPlanes, ZPixmap);
    if (image) {
        pixels.reserve(size.width() * size.height());
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                pixels.append(quint32(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// The smallest rectangle holding every pure white pixel: the splash screen's card.
QRect whiteBox(const QList<quint32> &pixels, QSize size)
{
    QRect box;
    for (int y = 0; y < size.height(); y += 2) {
        for (int x = 0; x < size.width(); x += 2) {
            if (pixels.at(y * size.width() + x) == 0xFFFFFFu)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

class tst_KioskWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void coversTheScreenWithoutAWindowManager();
    void splashCoversTheScreen_data();
    void splashCoversTheScreen();

private:
    // Starts an X server of that size, with no window manager.
    bool startServer(QSize size);
    // Starts the program on it with a data folder of its own; the kit's name only when given.
    bool startProgram(QProcess &program, const QString &dataDir, const QString &kitName);

    QProcess m_server;
    QByteArray m_display;
};

void tst_KioskWindow::init()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is needed");
}

bool tst_KioskWindow::startServer(QSize size)
{
    // -displayfd: the server takes a free display number and writes it when it is ready;
    // -noreset: no reset when this test, its last client for a moment, disconnects.
    m_server.start(QStringLiteral("Xvfb"),
                   { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset") });
    if (!m_server.waitForStarted(10000)
        || !QTest::qWaitFor([this] { return m_server.canReadLine(); }, 15000))
        return false;
    m_display = ':' + m_server.readLine().trimmed();
    return true;
}

bool tst_KioskWindow::startProgram(QProcess &program, const QString &dataDir,
                                   const QString &kitName)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{ QStringLiteral("--data-dir"), dataDir, QStringLiteral("--bind"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                           QStringLiteral("18994"), QStringLiteral("--no-autostart"),
                           // No pickup page: other tests' programs may hold its default port.
                           QStringLiteral("--pickup-port"), QStringLiteral("0") };
    if (!kitName.isEmpty())
        arguments << QStringLiteral("--kit-name") << kitName << QStringLiteral("--kit-language")
                  << QStringLiteral("en");
    program.start(QStringLiteral(KDS_BINARY), arguments);
    return program.waitForStarted(10000);
}

void tst_KioskWindow::cleanup()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}

void tst_KioskWindow::coversTheScreenWithoutAWindowManager()
{
    const QRect wholeScreen(0, 0, 1920, 1080);
    QVERIFY(startServer(wholeScreen.size()));
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    QProcess program;
    QVERIFY(startProgram(program, dataDir.path(), QStringLiteral("Kiosk")));
    // Whatever ends this test, the program goes with it.
    auto stopProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });

    // Nobody acts on its full screen request: the window must stretch itself over the screen.
    const bool covered = QTest::qWaitFor(
            [&] { return shownWindows(m_display).contains(wholeScreen); }, 20000);
    const QList<QRect> shown = shownWindows(m_display);
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    QVERIFY2(covered, qPrintable(QStringLiteral("shown windows: %1")
                                         .arg(QDebug::toString(shown))));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
}

void tst_KioskWindow::splashCoversTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800x600") << QSize(800, 600);
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// The first run: no kit name yet, so the splash screen stays on the kit form. From its first
// frame the window covers the screen, and the form's white card sits in the middle of it,
// whole.
void tst_KioskWindow::splashCoversTheScreen()
{
    QFETCH(QSize, screen);
    QVERIFY(startServer(screen));
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    QProcess program;
    QVERIFY(startProgram(program, dataDir.path(), QString()));
    auto stopProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });

    const QRect wholeScreen(QPoint(0, 0), screen);
    QVERIFY2(QTest::qWaitFor([&] { return shownWindows(m_display).contains(wholeScreen); }, 20000),
             qPrintable(QDebug::toString(shownWindows(m_display))));
    // The card comes up two seconds after the logo, once the languages are read.
    QRect card;
    QList<quint32> pixels;
    const bool cardShown = QTest::qWaitFor([&] {
        pixels = screenPixels(m_display, screen);
        card = pixels.isEmpty() ? QRect() : whiteBox(pixels, screen);
        return card.width() >= screen.width() / 2 - 4;
    }, 20000);
    QVERIFY2(cardShown, qPrintable(QDebug::toString(card)));
    QTest::qWait(500); // its fade
    pixels = screenPixels(m_display, screen);
    card = whiteBox(pixels, screen);
    // The splash background in every corner: no band of bare screen.
    for (const QPoint corner : { QPoint(0, 0), QPoint(screen.width() - 1, 0),
                                 QPoint(0, screen.height() - 1),
                                 QPoint(screen.width() - 1, screen.height() - 1) })
        QCOMPARE(QString::number(pixels.at(corner.y() * screen.width() + corner.x()), 16),
                 QStringLiteral("10243c"));
    QVERIFY2(wholeScreen.contains(card), qPrintable(QDebug::toString(card)));
    QVERIFY2(qAbs(card.center().x() - wholeScreen.center().x()) <= 4
                     && qAbs(card.center().y() - wholeScreen.center().y()) <= 4,
             qPrintable(QDebug::toString(card)));
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(tst_KioskWindow)
#include "tst_kiosk_window.moc"
