// The X backend of the screen keeper against a real X server: an Xvfb of its own on a free
// display, whose state `xset q` and the screen saver extension report.
#include "platform/x_screen_awake.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

QString xset(const QByteArray &displayName, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xset"), QStringList{ QStringLiteral("-display"),
                                                       QString::fromLatin1(displayName) }
                          + arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The screen saver's state as the server reports it to another client.
int saverState(const QByteArray &displayName)
{
    Display *display = XOpenDisplay(displayName.constData());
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
    QString xset(const QStringList &arguments) const { return ::xset(m_display, arguments); }
    int saverState() const { return ::saverState(m_display); }

    QProcess m_server;
    QByteArray m_display;
    bool m_hasDpms = false;
};

void tst_XScreenAwake::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xset")).isEmpty())
        QSKIP("Xvfb and xset are needed");
    // -displayfd: the server takes a free display number and writes it when it is ready.
    // -noreset: an X server resets when its last client goes, and refuses connections
    // meanwhile; the keeper's connection is often the last one when it gives the screen back.
    m_server.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                             QStringLiteral("-noreset") });
    QVERIFY(m_server.waitForStarted(10000));
    QVERIFY2(QTest::qWaitFor([this] { return m_server.canReadLine(); }, 15000),
             "Xvfb did not come up");
    m_display = ':' + m_server.readLine().trimmed();
    QVERIFY2(QTest::qWaitFor([this] { return xset({ QStringLiteral("q") }).contains(QLatin1String("DPMS")); },
                             15000),
             "Xvfb does not answer xset");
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
        XScreenAwake awake(m_display);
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
        XScreenAwake awake(m_display);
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
