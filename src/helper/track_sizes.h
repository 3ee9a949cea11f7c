#pragma once

#include <optional>

// The thickness of the board's scroll track: expanded a sixth of the window height,
// collapsed a twenty-fourth. Both are fixed by the first call with a laid-out window and
// then read from memory; the collapsed width (a sixty-fourth of the window width) is not.
class TrackSizes
{
public:
    double expandedHeight(double windowHeight);
    double collapsedHeight(double windowHeight);
    static double collapsedWidth(double windowWidth);
    // The height in force for a window height, computed afresh.
    static double heightFor(double windowHeight, bool expanded);

private:
    static double stored(std::optional<double> &cache, double windowSize, double divisor);

    std::optional<double> m_expandedHeight;
    std::optional<double> m_collapsedHeight;
};
