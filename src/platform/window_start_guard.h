#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Watches the start of the window system (the construction of QGuiApplication). Where no
// platform can be opened, Qt ends the process with a fatal message and abort(); while a
// guard lives, that becomes one clear line on standard error naming DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM, and exit status 1.
//
// The platform's own warnings of that phase are held back and given to the previous
// message handler when the guard goes (the window system started after all), or dropped
// in favour of the one line. At most one guard lives at a time.
class WindowStartGuard
{
public:
    WindowStartGuard();
    ~WindowStartGuard();
    WindowStartGuard(const WindowStartGuard &) = delete;
    WindowStartGuard &operator=(const WindowStartGuard &) = delete;

    // The line printed when no window can be opened, with the current values of the three
    // variables; qtMessage is Qt's fatal message, which names the platform plugins it has.
    static QString explanation(const QString &qtMessage = {});

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext &context,
                              const QString &message);

    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    QtMessageHandler m_previous = nullptr;
    QList<Held> m_held;
};
