/*
 * Stands in as Qt's message handler while the window system starts. Non-fatal messages are queued
 * in the active guard, and its destructor reinstates the earlier handler and replays them in
 * order. A fatal message instead prints the text built by explanation() from the environment and
 * Qt's own wording, then ends the process.
 */
#include "window_start_guard.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// The guard that the message handler reports to; a message handler is a plain function.
WindowStartGuard *g_activeGuard = nullptr;

// Shows unset and empty differently, as "DISPLAY unset" and "DISPLAY=""", though explanation()
// treats both alike when it picks a server to blame.
QString variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return QString::fromLatin1(name) + QStringLiteral(" unset");
    return QString::fromLatin1(name) + QStringLiteral("=\"") + qEnvironmentVariable(name)
            + QLatin1Char('"');
}

} // namespace

WindowStartGuard::WindowStartGuard()
{
    Q_ASSERT(!g_activeGuard);
    // Set before the handler is installed, so that the first message already finds its guard.
    g_activeGuard = this;
    m_previous = qInstallMessageHandler(&WindowStartGuard::handleMessage);
}

WindowStartGuard::~WindowStartGuard()
{
    // The handler goes back before the pointer is cleared and the queue replayed, so a message
    // logged during the replay is not queued again.
    qInstallMessageHandler(m_previous);
    g_activeGuard = nullptr;
    // The window system started: its warnings may still matter.
    for (const Held &held : std::as_const(m_held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        if (m_previous)
            m_previous(held.type, context, held.message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(held.message));
    }
}

QString WindowStartGuard::explanation(const QString &qtMessage)
{
    // Passing the values to one arg() call substitutes them in a single pass, so a "%1" inside a
    // variable's value is left as it is.
    const QString variables = QStringLiteral("%1, %2, %3")
            .arg(variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("QT_QPA_PLATFORM"));
    // A variable that is set names a server that did not answer: telling the installer to
    // set it would send them the wrong way.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("kds: cannot reach the X server at DISPLAY=\"%1\" (%2): is it "
                                  "running, and may this user draw on it (xauth, XAUTHORITY)?")
                    .arg(qEnvironmentVariable("DISPLAY"), variables);
        // Qt names the plugins it has; without a Wayland one the compositor was never asked.
        static const QRegularExpression available(
                QStringLiteral("Available platform plugins are: ([^\n]*)"));
        const QRegularExpressionMatch plugins = available.match(qtMessage);
        // With DISPLAY empty, WAYLAND_DISPLAY "wayland-0" and a list of "eglfs, xcb", the capture
        // lacks "wayland" and the plugin is reported missing. A message without a list proves
        // nothing about plugins and falls through to the unreachable compositor text.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && plugins.hasMatch()
            && !plugins.captured(1).contains(QLatin1String("wayland")))
            return QStringLiteral("kds: cannot draw on the Wayland compositor at WAYLAND_DISPLAY="
                                  "\"%1\" (%2): Qt's Wayland plugin is not installed (Debian "
                                  "package qt6-wayland); install it, or set DISPLAY to draw "
                                  "through XWayland")
                    .arg(qEnvironmentVariable("WAYLAND_DISPLAY"), variables);
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return QStringLiteral("kds: cannot reach the Wayland compositor at WAYLAND_DISPLAY="
                                  "\"%1\" (%2): is it running, and is XDG_RUNTIME_DIR this "
                                  "user's?")
                    .arg(qEnvironmentVariable("WAYLAND_DISPLAY"), variables);
    }
    return QStringLiteral("kds: cannot open a window (%1): set DISPLAY for X11 or "
                          "WAYLAND_DISPLAY for Wayland, or QT_QPA_PLATFORM=eglfs to draw "
                          "straight on the screen of a kiosk with no desktop")
            .arg(variables);
}

void WindowStartGuard::handleMessage(QtMsgType type, const QMessageLogContext &context,
                                     const QString &message)
{
    WindowStartGuard *guard = g_activeGuard;
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(explanation(message)));
        std::fflush(stderr);
        // Returning would let Qt abort. _Exit runs no destructors, so the queued warnings are
        // never replayed.
        std::_Exit(1);
    }
    if (guard) {
        // The category is copied because the context's pointer may not outlive this call; file,
        // line and function are not kept, so the replay passes them as null and 0.
        guard->m_held.append({ type, QByteArray(context.category ? context.category : ""), message });
        return;
    }
}
