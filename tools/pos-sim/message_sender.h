#pragma once

#include "send_result.h"
#include "send_summary.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

class QNetworkReply;

// POSTs messages to the display at a steady pace, a bounded number of them and for a bounded
// time, and collects what came back. With one request in flight (the default) the display
// receives the messages in the order they were made, which additions and cancellations of
// earlier receipts rely on.
class MessageSender : public QObject
{
    Q_OBJECT
public:
    // Gives the next message; an empty object ends the stream early.
    using Source = std::function<QJsonObject()>;

    explicit MessageSender(const QUrl &target, QObject *parent = nullptr);
    ~MessageSender() override;

    QUrl target() const { return m_target; }

    void setIntervalMs(int milliseconds) { m_intervalMs = std::max(0, milliseconds); }
    void setMaxInFlight(int count) { m_maxInFlight = std::max(1, count); }
    void setTimeoutMs(int milliseconds) { m_timeoutMs = std::max(1, milliseconds); }
    // At most this many messages are sent (at least one limit always applies).
    void setCountLimit(qint64 count) { m_countLimit = std::max<qint64>(0, count); }
    // No new message starts after this time; 0 leaves only the count limit.
    void setDurationMs(qint64 milliseconds) { m_durationMs = std::max<qint64>(0, milliseconds); }

    // Starts sending; finished() follows once no more messages will start and every one
    // sent has an outcome.
    void start(Source source);
    bool isRunning() const { return m_running; }
    const SendSummary &summary() const { return m_summary; }

signals:
    void sending(int sequence, const QJsonObject &message);
    void replied(const SendResult &result);
    void finished();

private:
    void tick();
    void pump();
    void post(const QJsonObject &message);
    void onReplyFinished(QNetworkReply *reply);
    void stopStarting();
    void finishIfDone();

    struct Pending
    {
        int sequence = 0;
        QJsonObject message;
        QElapsedTimer clock;
    };

    QUrl m_target;
    QNetworkAccessManager m_network;
    QTimer m_pacer;
    QTimer m_deadline;
    Source m_source;
    QHash<QNetworkReply *, Pending> m_inFlight;
    SendSummary m_summary;
    int m_intervalMs = 1000;
    int m_maxInFlight = 1;
    int m_timeoutMs = 10000;
    qint64 m_countLimit = 1;
    qint64 m_durationMs = 0;
    int m_started = 0;
    int m_due = 0; // pacing ticks not yet used because every slot was busy
    bool m_starting = false; // new messages may still start
    bool m_running = false;
};
