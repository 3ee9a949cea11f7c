#pragma once

#include <QString>

// Text formats and font sizes shared by the board's views.
class FormatHelper
{
public:
    // The base font size plus the text-size setting ("-2", "0", "2", "4"); an unreadable
    // setting adds nothing.
    static double getTextSize(double base, const QString &textSize);
    // "mm:ss" of a duration under an hour, "h:mm:ss" from an hour on ("1:29:57"), independent
    // of the time zone. A negative duration keeps its sign in front ("-1:05:06").
    static QString formatDuration(qint64 seconds);
    // The local clock time of the moment as "hh:mm AM" / "hh:mm PM".
    static QString formatTime12(qint64 msecsSinceEpoch);
    // The local clock time as "HH:mm" (the tab bar's clock).
    static QString formatClock(qint64 msecsSinceEpoch);
};
