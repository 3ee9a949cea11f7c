// The X backend of the screen keeper against a real X server: Xvfb on display :93, whose
// state `xset q` and the screen saver extension report.
#include "platform/x_screen_awake.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

const QByteArray DisplayName(":93");

QString xset(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xset"), QStringList{ QStringLiteral("-display"),
                                                       QString::fromLatin1(DisplayName) }
                          + arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The screen saver's state as the server reports it to another client.
int saverState()
{
    Display *display = XOpenDisplay(DisplayName.constData());
    if (!display)
        return -1;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    int state = -1;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        state = info->state;
    XFree(info);
    XCloseDisplay(display);
    return state;
}

} // namespace

class tst_XScreenAwake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keepsAwakeAndGivesBack();
    void dpmsLeftOffStaysOff();
    void noServer();

private:
    QProcess m_server;
    bool m_hasDpms = false;
};

void tst_XScreenAwake::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xset")).isEmpty())
        QSKIP("Xvfb and xset are needed");
    m_server.start(QStringLiteral("Xvfb"), { QString::fromLatin1(DisplayName), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp") });
    QVERIFY(m_server.waitForStarted(10000));
    QVERIFY2(QTest::qWaitFor([] { return xset({ QStringLiteral("q") }).contains(QLatin1String("DPMS")); },
                             15000),
             "Xvfb :93 did not come up (is the display taken?)");
    // Debian's Xvfb has the screen saver extension but not always DPMS.
    m_hasDpms = !xset({ QStringLiteral("q") }).contains(QLatin1String("does not have the DPMS"));
    if (!m_hasDpms)
        qInfo("this X server has no DPMS: only the screen saver is checked");
}

void tst_XScreenAwake::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}

void tst_XScreenAwake::keepsAwakeAndGivesBack()
{
    xset({ QStringLiteral("s"), QStringLiteral("600") });
    if (m_hasDpms) {
        xset({ QStringLiteral("+dpms") });
        QVERIFY(xset({ QStringLiteral("q") }).contains(QLatin1String("DPMS is Enabled")));
    }
    const int stateBefore = saverState(); // -1 where the server does not report it
    {
        XScreenAwake awake(DisplayName);
        if (!awake.keepAwake())
            QSKIP("the X server on :93 refused the screen saver extension to this test");
        QVERIFY(awake.isSuspended());
        QCOMPARE(awake.turnedDpmsOff(), m_hasDpms);
        if (m_hasDpms)
            QVERIFY(xset({ QStringLiteral("q") }).contains(QLatin1String("DPMS is Disabled")));
        // Debian's Xvfb keeps reporting the saver as off while it is suspended, so the
        // suspension is read from the keeper, not from the server's state.
    } // gone with the program
    if (m_hasDpms)
        QVERIFY(xset({ QStringLiteral("q") }).contains(QLatin1String("DPMS is Enabled")));
    QCOMPARE(saverState(), stateBefore);
}

void tst_XScreenAwake::dpmsLeftOffStaysOff()
{
    if (!m_hasDpms)
        QSKIP("this X server has no DPMS");
    // An installer who turned DPMS off keeps it off after the program.
    xset({ QStringLiteral("-dpms") });
    {
        XScreenAwake awake(DisplayName);
        QVERIFY(awake.keepAwake());
        QVERIFY(!awake.turnedDpmsOff());
        awake.giveBack();
        QVERIFY(!awake.isSuspended());
    }
    QVERIFY(xset({ QStringLiteral("q") }).contains(QLatin1String("DPMS is Disabled")));
    xset({ QStringLiteral("+dpms") });
}

void tst_XScreenAwake::noServer()
{
    // A local display number with no server: only its unix socket is looked for.
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X193")))
        QSKIP("display 193 is in use here");
    XScreenAwake awake(QByteArray("unix:193"));
    QVERIFY(!awake.keepAwake());
    QVERIFY(!awake.isSuspended());
    awake.giveBack(); // harmless
}

QTEST_GUILESS_MAIN(tst_XScreenAwake)
#include "tst_x_screen_awake.moc"
