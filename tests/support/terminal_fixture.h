#pragma once

#include "fake_terminal.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <memory>

// Three fake POS terminals (127.0.0.2, .3, .4, called A, B and C) on one shared port, with
// OrderHelper pointed at that port, and what they received in arrival order.
class TerminalFixture : public QObject
{
    Q_OBJECT
public:
    explicit TerminalFixture(QObject *parent = nullptr);

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    FakeTerminal *a() const { return m_terminals.at(0); }
    FakeTerminal *b() const { return m_terminals.at(1); }
    FakeTerminal *c() const { return m_terminals.at(2); }
    static QString ipA() { return QStringLiteral("127.0.0.2"); }
    static QString ipB() { return QStringLiteral("127.0.0.3"); }
    static QString ipC() { return QStringLiteral("127.0.0.4"); }

    // Forgets everything received and logged; terminals answer JSON again.
    void reset();

    // Addresses of the terminals in the order their requests arrived.
    QStringList arrivals() const;
    QList<FakeTerminal::Request> requests() const { return m_requests; }
    QList<QJsonObject> bodies() const;

    // Waits until `count` sendToTerminal calls have served every terminal.
    bool waitForUpdates(int count, int timeoutMs = 2000);
    int finishedUpdates() const { return int(m_finished->count()); }
    // sendToTerminal calls that got past the switch and started posting since reset().
    static int startedUpdates();

    static bool logHas(const QString &text);
    static int logCount(const QString &prefix);
    static QStringList errorLines();

private:
    QList<FakeTerminal *> m_terminals;
    QList<FakeTerminal::Request> m_requests;
    std::unique_ptr<QSignalSpy> m_finished;
    quint16 m_port = 0;
};
