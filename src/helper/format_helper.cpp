/*
 * Turns settings, durations and moments into the sizes and texts the views show; no function keeps
 * state.
 */
#include "format_helper.h"

#include <QDateTime>

double FormatHelper::getTextSize(double base, const QString &textSize)
{
    bool ok = false;
    const double added = textSize.trimmed().toDouble(&ok);
    return ok ? base + added : base;
}

QString FormatHelper::formatDuration(qint64 seconds)
{
    // Negating in unsigned arithmetic also works for the smallest qint64, whose positive value
    // does not fit in qint64. For -3906 the magnitude is 3906: 1 hour, 65 % 60 = 5 minutes and 6
    // seconds, giving "-1:05:06".
    const quint64 magnitude = seconds < 0 ? quint64(0) - quint64(seconds) : quint64(seconds);
    const quint64 hours = magnitude / 3600;
    QString text = QStringLiteral("%1:%2")
                           .arg((magnitude / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        text = QString::number(hours) + QLatin1Char(':') + text;
    return seconds < 0 ? QLatin1Char('-') + text : text;
}

QString FormatHelper::formatTime12(qint64 msecsSinceEpoch)
{
    // The format string overload spells AM/PM in English whatever the system locale.
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("hh:mm AP"));
}

QString FormatHelper::formatClock(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("HH:mm"));
}
