#pragma once

#include "screen_awake_backend.h"

#include <QByteArray>

#include <memory>

// Keeps an X screen awake without a desktop (a kiosk started by xinit): suspends the X
// server's own screen saver (MIT-SCREEN-SAVER extension, per client, so the server takes
// it back by itself if the program dies) and turns DPMS off when it was on (DPMS
// extension; a server-wide setting, switched back on by giveBack()).
//
// Uses a connection of its own to the display named (DISPLAY when empty).
class XScreenAwake : public ScreenAwakeBackend
{
public:
    explicit XScreenAwake(const QByteArray &displayName = QByteArray());
    ~XScreenAwake() override;

    bool keepAwake() override;
    void giveBack() override;

    bool isSuspended() const { return m_suspended; }
    // True when keepAwake() turned DPMS off (it was on before).
    bool turnedDpmsOff() const { return m_dpmsWasEnabled; }

private:
    struct Connection;
    QByteArray m_displayName;
    std::unique_ptr<Connection> m_connection;
    bool m_suspended = false;
    bool m_dpmsWasEnabled = false;
};
