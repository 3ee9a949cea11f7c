#pragma once

#include <QColor>

// Text colours that stay readable on their fill: the relative luminance and contrast ratio
// of two opaque colours (as WCAG defines them), the ink for text on a coloured fill, and a
// text colour darkened (or lightened) until it reads on its fill.
class TextContrast
{
public:
    // The contrast every text of the board reaches on its fill (WCAG AA for normal text).
    static constexpr double Minimum = 4.5;

    // The dark ink for text on light fills. Only black leaves no fill below Minimum with
    // both white and it (a lighter navy leaves mid blues and browns at about 4:1).
    static QColor darkInk() { return QColor::fromRgb(0, 0, 0); }

    static double relativeLuminance(const QColor &color);
    // 1 (the same) to 21 (black on white), whichever of the two is lighter.
    static double ratio(const QColor &a, const QColor &b);
    // White or the dark ink, whichever stands out more from the fill.
    static QColor textOn(const QColor &fill);
    // The text colour itself when it reaches Minimum on the fill, otherwise the same hue
    // moved towards the ink that textOn(fill) gives, just far enough to reach it.
    static QColor readableOn(const QColor &text, const QColor &fill);
    // The colour seen where colour at opacity lies over an opaque background.
    static QColor over(const QColor &color, double opacity, const QColor &background);
};
