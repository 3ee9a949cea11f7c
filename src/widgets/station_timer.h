#pragma once

#include "models/station.h"

#include <QtGlobal>

// The station card's own timer. It starts from the largest cooking time among the station's
// products in progress (delayed or not, 0 when none is) and counts down to zero, where it
// stops, or counts up from there when the card counts as delayed (no product in progress
// without being delayed). It is restarted whenever the store changes, as the card is made
// again then; between restarts it moves with the store's cooking clock.
class StationTimer
{
public:
    StationTimer() = default;

    // Starts the timer for the station as the card shows it, at the clock's given tick.
    static StationTimer start(const Station &station, qint64 tick);

    bool isDelay() const { return m_isDelay; }
    qint64 startSeconds() const { return m_startSeconds; }
    // The whole seconds shown at the given tick of the cooking clock.
    qint64 secondsAt(qint64 tick) const;

private:
    qint64 m_startSeconds = 0;
    qint64 m_startTick = 0;
    bool m_isDelay = false;
};
