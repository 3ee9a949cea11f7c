#include "text_contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// In 8 bits a channel, as the screen draws it.
QColor mix(const QColor &from, const QColor &to, double share)
{
    const auto channelMix = [share](int a, int b) { return qRound(a + (b - a) * share); };
    return QColor(channelMix(from.red(), to.red()), channelMix(from.green(), to.green()),
                  channelMix(from.blue(), to.blue()));
}

} // namespace

double TextContrast::relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF())
            + 0.0722 * channel(rgb.blueF());
}

double TextContrast::ratio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextContrast::textOn(const QColor &fill)
{
    const QColor white(Qt::white);
    return ratio(white, fill) >= ratio(darkInk(), fill) ? white : darkInk();
}

QColor TextContrast::readableOn(const QColor &text, const QColor &fill)
{
    const QColor opaque = text.toRgb();
    if (ratio(opaque, fill) >= Minimum)
        return opaque;
    const QColor ink = textOn(fill);
    // Contrast grows steadily on the way to the ink: halve the step to the least share.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 20; ++step) {
        const double middle = (low + high) / 2;
        if (ratio(mix(opaque, ink, middle), fill) >= Minimum)
            high = middle;
        else
            low = middle;
    }
    QColor result = mix(opaque, ink, high);
    // Rounding to 8 bits a channel may take a hair off: step on until it holds.
    for (double share = high; ratio(result, fill) < Minimum && share < 1;) {
        share = std::min(1.0, share + 0.01);
        result = mix(opaque, ink, share);
    }
    return result;
}

QColor TextContrast::over(const QColor &color, double opacity, const QColor &background)
{
    return mix(background.toRgb(), color.toRgb(), std::clamp(opacity, 0.0, 1.0));
}
