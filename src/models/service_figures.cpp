/*
 * Works out all figures in the constructor, in one pass over the records followed by a step that
 * turns the collected make times into averages and percentiles. Finished counts and station
 * figures go by the finish time, hourly figures by the time of receipt, so one record can feed
 * either, both or neither.
 */
#include "models/service_figures.h"

#include <QMap>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

std::optional<double> average(const QList<qint64> &values)
{
    if (values.isEmpty())
        return std::nullopt;
    return double(std::accumulate(values.cbegin(), values.cend(), qint64(0))) / values.size();
}

} // namespace

QDateTime ServiceFigures::dayStart(const QDateTime &now, int daysBack)
{
    // Steps back by calendar date, not by 24-hour spans, so a clock change in between does not
    // shift the start of the day.
    return QDateTime(now.date().addDays(-daysBack), QTime(0, 0), now.timeZone());
}

std::optional<qint64> ServiceFigures::percentile(QList<qint64> values, double p)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // With 4 values and p = 90 the rank is ceil(3.6) = 4, so index 3, the largest. The clamp keeps
    // the index inside the list.
    const qsizetype rank = qsizetype(std::ceil(p / 100.0 * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank, 1, values.size()) - 1);
}

ServiceFigures::ServiceFigures(const QList<ServiceTime> &records, const QDateTime &now)
{
    const qint64 todayMs = dayStart(now).toMSecsSinceEpoch();
    const qint64 weekMs = dayStart(now, WeekDays - 1).toMSecsSinceEpoch();

    QMap<QString, QList<qint64>> makeByStation;
    QMap<QString, int> finishedByStation;
    QList<QSet<QString>> ordersByHour(24);
    QList<QList<qint64>> makeByHour(24);
    for (const ServiceTime &record : records) {
        const std::optional<qint64> make = record.makeSeconds();
        if (record.finishedMs && *record.finishedMs >= weekMs) {
            ++m_finishedWeek;
            if (*record.finishedMs >= todayMs)
                ++m_finishedToday;
            ++finishedByStation[record.stationName];
            if (make)
                makeByStation[record.stationName].append(*make);
        }
        if (record.receivedMs >= todayMs) {
            const int hour =
                    QDateTime::fromMSecsSinceEpoch(record.receivedMs, now.timeZone()).time().hour();
            // A set, so several station blocks of one receipt count as one order within the hour.
            ordersByHour[hour].insert(record.receiptCid);
            if (make)
                makeByHour[hour].append(*make);
        }
    }

    for (auto it = finishedByStation.cbegin(); it != finishedByStation.cend(); ++it) {
        // A station whose finished blocks all lack a make time gets an empty list here, hence no
        // average or percentile.
        const QList<qint64> makes = makeByStation.value(it.key());
        m_stations.append({ it.key(), it.value(), int(makes.size()), average(makes),
                            percentile(makes, 90) });
    }
    for (int hour = 0; hour < 24; ++hour)
        m_hours.append({ hour, int(ordersByHour.at(hour).size()), average(makeByHour.at(hour)) });
}
