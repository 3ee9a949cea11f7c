#include "sim_runner.h"

#include "message_file_reader.h"
#include "message_sender.h"
#include "order_generator.h"
#include "terminal_listener.h"

#include <QFileDevice>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

// The options are copied because prepareMessages() may change the count. The output is only
// pointed to, so it must outlive the runner.
SimRunner::SimRunner(const SimOptions &options, QIODevice *output, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_output(output)
{
    m_stopTimer.setSingleShot(true);
}

// Defined here, where OrderGenerator is a complete type; the header only declares it, and the
// unique_ptr cannot delete an incomplete type.
SimRunner::~SimRunner() = default;

quint16 SimRunner::listenPort() const
{
    return m_listener ? m_listener->port() : 0;
}

void SimRunner::start()
{
    // Settled once, before any command runs, so that the generator, the line printed by runSend()
    // and seed() all agree on the same number.
    m_seed = m_options.seedGiven ? m_options.seed : QRandomGenerator::global()->generate();
    switch (m_options.command) {
    case SimOptions::Command::Send:
        runSend();
        break;
    case SimOptions::Command::Listen:
        runListen();
        break;
    case SimOptions::Command::Test:
        runSingle(OrderGenerator::testMessage(m_options.name));
        break;
    case SimOptions::Command::Table:
        runSingle(OrderGenerator::tableUpdateMessage(m_options.receiptCid, m_options.name));
        break;
    case SimOptions::Command::Print:
        runPrint();
        break;
    }
}

GeneratorSettings SimRunner::generatorSettings() const
{
    GeneratorSettings settings;
    settings.seed = m_seed;
    settings.brand = m_options.brand;
    settings.senderIp = m_options.senderIp;
    settings.repeatShare = m_options.repeatShare;
    settings.abortShare = m_options.abortShare;
    settings.tableUpdateShare = m_options.tableUpdateShare;
    return settings;
}

// Sets up one of two sources: the generator when no files are named, otherwise the messages read
// from the files. Returns false after printing the error, and runSend() then ends with code 2.
bool SimRunner::prepareMessages()
{
    if (m_options.files.isEmpty()) {
        m_generator = std::make_unique<OrderGenerator>(generatorSettings());
        return true;
    }
    const MessageFileReader::Result read = MessageFileReader::read(m_options.files);
    if (!read.error.isEmpty()) {
        print(QStringLiteral("error: %1\n").arg(read.error));
        return false;
    }
    m_fileMessages = read.messages;
    // With a listener of our own, or an address given explicitly, the one stored in the files
    // gives way to the option. The line printed by runSend() tests the same condition, so change
    // both together.
    const bool replaceSender = m_options.listen || m_options.senderIpGiven;
    for (QJsonObject &message : m_fileMessages) {
        // Messages of another type keep their content exactly as read.
        if (message.value(QStringLiteral("type")).toString() != QLatin1String("order"))
            continue;
        if (replaceSender)
            message.insert(QStringLiteral("senderIp"), m_options.senderIp);
        if (m_options.brandGiven)
            message.insert(QStringLiteral("brand"), m_options.brand);
    }
    // Without an explicit count each message goes out at most once: three messages in the files
    // make the limit 3, not the default 20.
    if (!m_options.countGiven)
        m_options.count = m_fileMessages.size();
    return true;
}

QJsonObject SimRunner::nextMessage()
{
    if (m_generator)
        return m_generator->next();
    if (m_fileMessages.isEmpty())
        return {};
    // Wraps around when the count exceeds the messages read: with 3 messages and a count of 5 the
    // indexes are 0, 1, 2, 0, 1. The empty check above also keeps the modulo from dividing by
    // zero.
    return m_fileMessages.at(m_nextFile++ % m_fileMessages.size());
}

bool SimRunner::startListener()
{
    // The runner is the parent and so deletes the listener. The pointer stays set from here on,
    // and afterSending() uses it to tell whether updates were being collected.
    m_listener = new TerminalListener(this);
    m_listener->setReplyEmpty(m_options.replyEmpty);
    if (!m_listener->start(m_options.listenAddress, m_options.listenPort)) {
        print(QStringLiteral("error: cannot listen on %1 port %2 (taken, or not an address of "
                             "this machine)\n")
                      .arg(m_options.listenAddress.toString(),
                           QString::number(m_options.listenPort)));
        return false;
    }
    connect(m_listener, &TerminalListener::updateReceived, this,
            [this](const StatusUpdate &update) { print(update.toText()); });
    print(QStringLiteral("Terminal side listening on %1 port %2 for status updates\n")
                  .arg(m_listener->address().toString(), QString::number(m_listener->port())));
    return true;
}

void SimRunner::runSend()
{
    if (!prepareMessages()) {
        finish(2);
        return;
    }
    if (m_options.listen && !startListener()) {
        finish(2);
        return;
    }

    const QString source = m_generator
            ? QStringLiteral("generated messages (seed %1)").arg(m_seed)
            : QStringLiteral("messages from %1 file(s)").arg(m_options.files.size());
    // A stream bounded by time alone has a count only as a safety limit: not worth saying.
    const bool countSays = m_options.countGiven || m_options.durationMs <= 0;
    const QString count = countSays ? QStringLiteral("up to %1 ").arg(m_options.count) : QString();
    const QString during = m_options.durationMs <= 0 ? QString()
            : QStringLiteral(" %1 %2 s")
                      .arg(countSays ? QStringLiteral("within") : QStringLiteral("for"))
                      .arg(double(m_options.durationMs) / 1000.0);
    const QString pace = m_options.intervalMs > 0
            ? QStringLiteral("one every %1 ms").arg(m_options.intervalMs)
            : QStringLiteral("each as soon as a reply is in");
    print(QStringLiteral("Sending %1%2%3 to %4, %5; \"senderIp\" %6\n")
                  .arg(count, source, during, m_options.targetUrl().toString(), pace,
                       m_generator || m_options.listen || m_options.senderIpGiven
                               ? m_options.senderIp
                               : QStringLiteral("as in the files")));

    m_sender = new MessageSender(m_options.targetUrl(), this);
    m_sender->setIntervalMs(m_options.intervalMs);
    m_sender->setMaxInFlight(m_options.parallel);
    m_sender->setTimeoutMs(m_options.timeoutMs);
    m_sender->setCountLimit(m_options.count);
    m_sender->setDurationMs(m_options.durationMs);
    if (m_options.verbose) {
        connect(m_sender, &MessageSender::sending, this,
                [this](int sequence, const QJsonObject &message) {
                    print(QStringLiteral("#%1 sending %2\n")
                                  .arg(QString::number(sequence),
                                       OrderGenerator::describe(message)));
                });
    }
    connect(m_sender, &MessageSender::replied, this,
            [this](const SendResult &result) { report(result, false); });
    connect(m_sender, &MessageSender::finished, this, &SimRunner::afterSending);
    m_sender->start([this] { return nextMessage(); });
}

void SimRunner::afterSending()
{
    print(QStringLiteral("Summary: %1\n").arg(m_sender->summary().text()));
    // The code is fixed by the replies alone; updates that arrive, or fail to arrive, while
    // lingering do not alter it.
    const int code = m_sender->summary().failed() > 0 ? 1 : 0;
    if (!m_listener || m_options.lingerMs <= 0) {
        if (m_listener)
            print(QStringLiteral("Status updates received: %1\n").arg(m_listener->receivedCount()));
        finish(code);
        return;
    }
    print(QStringLiteral("Listening %1 s more for status updates\n")
                  .arg(double(m_options.lingerMs) / 1000.0));
    // The code is captured by value because this runs after afterSending() has returned.
    connect(&m_stopTimer, &QTimer::timeout, this, [this, code] {
        print(QStringLiteral("Status updates received: %1\n").arg(m_listener->receivedCount()));
        finish(code);
    });
    m_stopTimer.start(m_options.lingerMs);
}

void SimRunner::runListen()
{
    if (!startListener()) {
        finish(2);
        return;
    }
    // No timer is started here, so finished() is not emitted and the process has to be stopped
    // from outside.
    if (m_options.durationMs <= 0) {
        print(QStringLiteral("Press Ctrl+C to stop\n"));
        return;
    }
    connect(&m_stopTimer, &QTimer::timeout, this, [this] {
        print(QStringLiteral("Status updates received: %1\n").arg(m_listener->receivedCount()));
        finish(0);
    });
    // The timer takes an int, so a longer duration is capped at 2147483647 ms, a little under 25
    // days, instead of overflowing.
    m_stopTimer.start(int(std::min<qint64>(m_options.durationMs, std::numeric_limits<int>::max())));
}

// Sends one prepared message through the same MessageSender as a send run, but reports its success
// even without verbose, and ends without lingering.
void SimRunner::runSingle(const QJsonObject &message)
{
    m_sender = new MessageSender(m_options.targetUrl(), this);
    m_sender->setIntervalMs(0);
    m_sender->setTimeoutMs(m_options.timeoutMs);
    m_sender->setCountLimit(1);
    if (m_options.verbose)
        print(QStringLiteral("Sending %1 to %2\n")
                      .arg(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)),
                           m_options.targetUrl().toString()));
    connect(m_sender, &MessageSender::replied, this,
            [this](const SendResult &result) { report(result, true); });
    connect(m_sender, &MessageSender::finished, this,
            [this] { finish(m_sender->summary().failed() > 0 ? 1 : 0); });
    // The lambda holds its own copy of the message, since the reference may be gone when the
    // sender asks for it. It is mutable so that it can remember having handed the message over;
    // later calls get an empty object.
    m_sender->start([message, sent = false]() mutable {
        if (sent)
            return QJsonObject();
        sent = true;
        return message;
    });
}

// Needs neither network nor event loop. The whole array is built in memory before it is written,
// so the output is one JSON document.
void SimRunner::runPrint()
{
    OrderGenerator generator(generatorSettings());
    QJsonArray messages;
    for (qint64 i = 0; i < m_options.count; ++i)
        messages.append(generator.next());
    print(QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Indented)));
    finish(0);
}

// Failures are printed in every mode; successes only for a single message or with verbose, which
// keeps long send runs short.
void SimRunner::report(const SendResult &result, bool single)
{
    const QString what = OrderGenerator::describe(result.message);
    if (!result.succeeded()) {
        print(QStringLiteral("#%1 FAILED %2: %3\n")
                      .arg(QString::number(result.sequence), what, result.failureText()));
    } else if (single || m_options.verbose) {
        print(QStringLiteral("#%1 ok %2 ms: %3\n")
                      .arg(QString::number(result.sequence),
                           QString::number(result.latencyMs, 'f', 1), what));
    }
}

void SimRunner::finish(int exitCode)
{
    // The first call wins: later ones neither change the exit code nor emit the signal again.
    if (m_finished)
        return;
    m_finished = true;
    m_exitCode = exitCode;
    // State is complete and the timer stopped before the signal goes out, so a slot can already
    // rely on isFinished() and exitCode().
    m_stopTimer.stop();
    emit finished(exitCode);
}

void SimRunner::print(const QString &text)
{
    m_output->write(text.toUtf8());
    // Files are flushed after every text so that progress shows at once; other devices, such as a
    // memory buffer, have no flush() to call.
    if (auto *file = qobject_cast<QFileDevice *>(m_output))
        file->flush();
}
