#include "message_sender.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <limits>

MessageSender::MessageSender(const QUrl &target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
    // Only ever the address given: no proxy taken from the environment.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_pacer.setTimerType(Qt::PreciseTimer);
    connect(&m_pacer, &QTimer::timeout, this, &MessageSender::tick);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        stopStarting();
        finishIfDone();
    });
}

MessageSender::~MessageSender()
{
    // Replies must not call back into a sender that is half destroyed.
    const auto replies = m_inFlight.keys();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
    }
}

void MessageSender::start(Source source)
{
    if (m_running)
        return;
    m_source = std::move(source);
    m_running = true;
    m_starting = m_countLimit > 0;
    m_due = 1; // the first message goes at once
    if (m_durationMs > 0)
        m_deadline.start(int(std::min<qint64>(m_durationMs, std::numeric_limits<int>::max())));
    if (m_intervalMs > 0)
        m_pacer.start(m_intervalMs);
    pump();
    finishIfDone();
}

void MessageSender::tick()
{
    // Ticks missed while every slot was busy are owed, but no more than one per slot, so
    // that a display that stalls is not hit with a burst afterwards.
    m_due = std::min(m_due + 1, m_maxInFlight);
    pump();
}

void MessageSender::pump()
{
    while (m_starting && m_inFlight.size() < m_maxInFlight && (m_intervalMs == 0 || m_due > 0)) {
        const QJsonObject message = m_source();
        if (message.isEmpty()) {
            stopStarting();
            break;
        }
        if (m_due > 0)
            --m_due;
        post(message);
        if (m_started >= m_countLimit)
            stopStarting();
    }
}

void MessageSender::post(const QJsonObject &message)
{
    QNetworkRequest request(m_target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(m_timeoutMs);
    Pending pending;
    pending.sequence = ++m_started;
    pending.message = message;
    emit sending(pending.sequence, message);
    pending.clock.start();
    QNetworkReply *reply
            = m_network.post(request, QJsonDocument(message).toJson(QJsonDocument::Compact));
    m_inFlight.insert(reply, pending);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void MessageSender::onReplyFinished(QNetworkReply *reply)
{
    const Pending pending = m_inFlight.take(reply);
    reply->deleteLater();

    SendResult result;
    result.sequence = pending.sequence;
    result.message = pending.message;
    result.latencyMs = double(pending.clock.nsecsElapsed()) / 1e6;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A refused connection leaves the reply closed; reading it would only warn.
    if (reply->isOpen())
        result.body = reply->readAll();
    if (result.httpStatus == 0) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
                || reply->error() == QNetworkReply::TimeoutError;
        result.transportError = timedOut
                ? QStringLiteral("no complete answer within %1 ms").arg(m_timeoutMs)
                : reply->errorString();
    }
    m_summary.add(result);
    emit replied(result);
    pump();
    finishIfDone();
}

void MessageSender::stopStarting()
{
    m_starting = false;
    m_pacer.stop();
    m_deadline.stop();
}

void MessageSender::finishIfDone()
{
    if (!m_running || m_starting || !m_inFlight.isEmpty())
        return;
    m_running = false;
    emit finished();
}
