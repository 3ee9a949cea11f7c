#pragma once

#include "models/service_time.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The manager's speed-of-service figures, worked out from the stored records at one moment:
// finished blocks today and over the last 7 days (today and the 6 days before, from local
// midnight in now's zone), per station the average and 90th-percentile make time (started to
// finished) of the blocks finished in those 7 days, and today hour by hour the orders
// received and the average make time of the blocks received in that hour. A block finished
// without ever being in progress counts as finished but has no make time.
class ServiceFigures
{
public:
    struct StationFigures
    {
        QString name;
        int finished = 0;
        int timed = 0; // of those, the ones with a make time
        std::optional<double> averageSeconds;
        std::optional<qint64> p90Seconds;
    };
    struct HourFigures
    {
        int hour = 0;
        int orders = 0; // receipts with a block received in this hour
        std::optional<double> averageMakeSeconds;
    };

    static constexpr int WeekDays = 7;

    ServiceFigures(const QList<ServiceTime> &records, const QDateTime &now);

    int finishedToday() const { return m_finishedToday; }
    int finishedWeek() const { return m_finishedWeek; }
    // By station name.
    const QList<StationFigures> &stations() const { return m_stations; }
    // Hours 0 to 23 of today.
    const QList<HourFigures> &hours() const { return m_hours; }

    // Local midnight daysBack days before now's date, in now's zone.
    static QDateTime dayStart(const QDateTime &now, int daysBack = 0);
    // The nearest-rank percentile (0 < p <= 100): the smallest value with at least p percent
    // of the values at or below it; none for no values.
    static std::optional<qint64> percentile(QList<qint64> values, double p);

private:
    int m_finishedToday = 0;
    int m_finishedWeek = 0;
    QList<StationFigures> m_stations;
    QList<HourFigures> m_hours;
};
