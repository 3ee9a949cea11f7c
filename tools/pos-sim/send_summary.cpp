/*
 * Collects results one at a time, counting each but timing just those with an HTTP status, error
 * replies included, and turns the sorted latencies into percentiles and one line of text.
 */
#include "send_summary.h"

#include <algorithm>
#include <cmath>

void SendSummary::add(const SendResult &result)
{
    ++m_sent;
    if (result.succeeded())
        ++m_succeeded;
    if (result.httpStatus != 0) {
        // Inserting at the place found by binary search spares the percentile lookup a sort.
        const auto at = std::upper_bound(m_latencies.begin(), m_latencies.end(), result.latencyMs);
        m_latencies.insert(at, result.latencyMs);
    }
}

std::optional<double> SendSummary::latencyPercentile(double percent) const
{
    if (m_latencies.isEmpty() || percent <= 0 || percent > 100)
        return std::nullopt;
    // With four replies, 50 gives rank 2, index 1; 99 gives 3.96, rounded up to rank 4, index 3.
    const auto rank = qsizetype(std::ceil(percent / 100.0 * double(m_latencies.size())));
    return m_latencies.at(std::clamp<qsizetype>(rank, 1, m_latencies.size()) - 1);
}

QString SendSummary::text() const
{
    QString line = QStringLiteral("sent %1, succeeded %2, failed %3")
                           .arg(m_sent)
                           .arg(m_succeeded)
                           .arg(failed());
    const auto p50 = latencyPercentile(50);
    const auto p99 = latencyPercentile(99);
    if (p50 && p99)
        line += QStringLiteral("; latency p50 %1 ms, p99 %2 ms")
                        .arg(*p50, 0, 'f', 1)
                        .arg(*p99, 0, 'f', 1);
    else
        line += QStringLiteral("; no replies, no latency");
    return line;
}
