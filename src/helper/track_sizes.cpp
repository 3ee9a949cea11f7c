/*
 * Divides the window's size by fixed numbers to get the scroll track's sizes; the expanded and
 * collapsed heights are each kept from their first usable window, while the static functions
 * compute afresh.
 */
#include "track_sizes.h"

#include <cmath>

namespace {
constexpr double ExpandedDivisor = 6.0;
constexpr double CollapsedDivisor = 24.0;
} // namespace

double TrackSizes::expandedHeight(double windowHeight)
{
    return stored(m_expandedHeight, windowHeight, ExpandedDivisor);
}

double TrackSizes::collapsedHeight(double windowHeight)
{
    return stored(m_collapsedHeight, windowHeight, CollapsedDivisor);
}

double TrackSizes::heightFor(double windowHeight, bool expanded)
{
    return windowHeight / (expanded ? ExpandedDivisor : CollapsedDivisor);
}

double TrackSizes::collapsedWidth(double windowWidth)
{
    return windowWidth / 64.0;
}

double TrackSizes::stored(std::optional<double> &cache, double windowSize, double divisor)
{
    if (cache)
        return *cache;
    // A window without a size yet must not fix the track for the whole run.
    if (!(windowSize > 0.0) || !std::isfinite(windowSize))
        return 0.0;
    // A window 1080 high gives 180 expanded; a later call with 720 still returns 180, where
    // heightFor gives 120.
    cache = windowSize / divisor;
    return *cache;
}
