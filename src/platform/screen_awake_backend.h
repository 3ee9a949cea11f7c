#pragma once

// A way to keep the screen from blanking while the program runs, for where the desktop's
// screen saver service is missing (ScreenKeeper falls back on it).
class ScreenAwakeBackend
{
public:
    virtual ~ScreenAwakeBackend() = default;
    // Stops blanking; false when this backend cannot (no server, no extension).
    virtual bool keepAwake() = 0;
    // Puts back what keepAwake() changed. Harmless when nothing was changed.
    virtual void giveBack() = 0;
};
