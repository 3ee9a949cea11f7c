#pragma once

#include "notifiers/monotonic_clock.h"

// A monotonic clock that a test moves by hand.
class HandClock : public MonotonicClock
{
public:
    qint64 elapsedMs() const override { return now; }
    qint64 now = 0;
};
