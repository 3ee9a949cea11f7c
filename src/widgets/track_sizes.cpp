#include "track_sizes.h"

#include <cmath>

double TrackSizes::expandedHeight(double windowHeight)
{
    return stored(m_expandedHeight, windowHeight, 6.0);
}

double TrackSizes::collapsedHeight(double windowHeight)
{
    return stored(m_collapsedHeight, windowHeight, 24.0);
}

double TrackSizes::collapsedWidth(double windowWidth)
{
    return windowWidth / 64.0;
}

// The first usable size wins: 1200 / 6 stores 200, and a later 600 still gives 200, where
// heightFor() gives 100. Zero, negative, infinite and NaN sizes give 0 and leave the cache empty.
double TrackSizes::stored(std::optional<double> &cache, double windowSize, double divisor)
{
    if (cache)
        return *cache;
    // A window without a size yet must not fix the track for the whole run.
    if (!(windowSize > 0.0) || !std::isfinite(windowSize))
        return 0.0;
    cache = windowSize / divisor;
    return *cache;
}
