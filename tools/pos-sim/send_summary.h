#pragma once

#include "send_result.h"

#include <QList>
#include <QString>

#include <optional>

// Counts of a run and the latency of its replies.
class SendSummary
{
public:
    void add(const SendResult &result);

    int sent() const { return m_sent; }
    int succeeded() const { return m_succeeded; }
    int failed() const { return m_sent - m_succeeded; }

    // Nearest-rank percentile (0 < percent <= 100) of the time to an HTTP reply, in
    // milliseconds; messages that got no reply at all have no latency. None without replies.
    std::optional<double> latencyPercentile(double percent) const;

    // "sent 50, succeeded 48, failed 2; latency p50 3.1 ms, p99 17.9 ms"
    QString text() const;

private:
    QList<double> m_latencies; // kept sorted
    int m_sent = 0;
    int m_succeeded = 0;
};
