/*
 * Suspends the X screen saver and DPMS over a private connection and keeps that connection open
 * for as long as the suspension should last. keepAwake() hands it to m_connection only once
 * everything has succeeded, and giveBack() undoes the changes over the same connection. The
 * destructor calls giveBack(), so a forgotten call leaves nothing switched off.
 */
#include "x_screen_awake.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

struct XScreenAwake::Connection
{
    Display *display = nullptr;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

XScreenAwake::XScreenAwake(const QByteArray &displayName) : m_displayName(displayName) { }

XScreenAwake::~XScreenAwake()
{
    giveBack();
}

bool XScreenAwake::keepAwake()
{
    if (m_suspended)
        return true;
    // Held locally at first, so each early return below closes the display again.
    auto connection = std::make_unique<Connection>();
    connection->display =
            XOpenDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
    if (!connection->display)
        return false;
    Display *display = connection->display;

    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return false;
    XScreenSaverSuspend(display, True);

    int dpmsEvent = 0;
    int dpmsError = 0;
    if (DPMSQueryExtension(display, &dpmsEvent, &dpmsError) && DPMSCapable(display)) {
        CARD16 level = 0;
        BOOL enabled = False;
        // DPMS that was already off is left alone and not recorded, so giveBack() will not switch
        // it on.
        if (DPMSInfo(display, &level, &enabled) && enabled) {
            DPMSDisable(display);
            m_dpmsWasEnabled = true;
        }
    }
    // Xlib buffers requests; without this they could sit unsent, as no event loop serves this
    // connection.
    XSync(display, False);
    m_connection = std::move(connection);
    m_suspended = true;
    return true;
}

void XScreenAwake::giveBack()
{
    if (!m_connection)
        return;
    Display *display = m_connection->display;
    if (m_dpmsWasEnabled)
        DPMSEnable(display);
    XScreenSaverSuspend(display, False);
    XSync(display, False);
    m_connection.reset();
    m_suspended = false;
    m_dpmsWasEnabled = false;
}
