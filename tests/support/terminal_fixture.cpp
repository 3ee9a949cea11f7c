/*
 * Merges the requests of several fake terminals into one list and reads how an update went from
 * two process-wide singletons, the finish signal of OrderHelper and the lines of DebugLog. Both
 * live longer than one test, so reset() has to run between tests, or earlier requests, signals and
 * log lines would count toward the next one.
 */
#include "terminal_fixture.h"

#include "debug/debug_log.h"
#include "helper/order_helper.h"

#include <QJsonDocument>
#include <QTest>

#include <algorithm>

TerminalFixture::TerminalFixture(QObject *parent) : QObject(parent)
{
    for (const QString &ip : {ipA(), ipB(), ipC()}) {
        auto *terminal = new FakeTerminal(QHostAddress(ip), this);
        // All terminals append to the same list, which keeps the order across them.
        connect(terminal, &FakeTerminal::received, this,
                [this](const FakeTerminal::Request &request) { m_requests.append(request); });
        m_terminals.append(terminal);
    }
    // The port is known only once the terminals listen, so OrderHelper gets it afterwards;
    // isListening() reads 0 as failure.
    m_port = FakeTerminal::listenOnSharedPort(m_terminals);
    OrderHelper::instance()->setTerminalPort(m_port);
    reset();
}

void TerminalFixture::reset()
{
    for (FakeTerminal *terminal : std::as_const(m_terminals))
        terminal->reset();
    m_requests.clear();
    DebugLog::instance()->clear();
    // A new spy starts at zero, so signals from before the reset no longer count.
    m_finished = std::make_unique<QSignalSpy>(OrderHelper::instance(),
                                              &OrderHelper::terminalUpdateFinished);
}

QStringList TerminalFixture::arrivals() const
{
    QStringList list;
    for (const FakeTerminal::Request &request : m_requests)
        list.append(request.terminal);
    return list;
}

QList<QJsonObject> TerminalFixture::bodies() const
{
    QList<QJsonObject> list;
    for (const FakeTerminal::Request &request : m_requests)
        list.append(QJsonDocument::fromJson(request.body).object());
    return list;
}

bool TerminalFixture::waitForUpdates(int count, int timeoutMs)
{
    // Keeps the event loop running while it waits and gives false on timeout. The count is a total
    // since reset(): after one finished update, waiting for the next needs 2.
    return QTest::qWaitFor([this, count] { return m_finished->count() >= count; }, timeoutMs);
}

int TerminalFixture::startedUpdates()
{
    return logCount(QStringLiteral("Sending update to order's originating terminal: "));
}

bool TerminalFixture::logHas(const QString &text)
{
    const QList<DebugLog::Line> lines = DebugLog::instance()->lines();
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&text](const DebugLog::Line &line) { return line.text == text; });
}

int TerminalFixture::logCount(const QString &prefix)
{
    const QList<DebugLog::Line> lines = DebugLog::instance()->lines();
    return int(std::count_if(lines.cbegin(), lines.cend(), [&prefix](const DebugLog::Line &line) {
        return line.text.startsWith(prefix);
    }));
}

QStringList TerminalFixture::errorLines()
{
    QStringList list;
    for (const DebugLog::Line &line : DebugLog::instance()->lines()) {
        if (line.kind == DebugLog::Kind::Error)
            list.append(line.text);
    }
    return list;
}
