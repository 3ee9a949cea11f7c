#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>

// Everything the command line decides for one run of the simulator.
struct SimOptions
{
    enum class Command { Send, Listen, Test, Table, Print };

    static constexpr quint16 intakePort = 8101;
    static constexpr quint16 terminalPort = 8100;
    static constexpr qint64 defaultCount = 20;
    // The count limit when only a duration bounds the run.
    static constexpr qint64 maximumCount = 1000000;

    Command command = Command::Send;

    QString targetHost;
    quint16 targetPort = intakePort;

    bool listen = false;
    QHostAddress listenAddress;
    quint16 listenPort = terminalPort;

    QString senderIp = QStringLiteral("127.0.0.1");
    bool senderIpGiven = false;
    QString brand = QStringLiteral("Demo Bistro");
    bool brandGiven = false;

    qint64 count = defaultCount;
    bool countGiven = false;
    qint64 durationMs = 0; // 0: no time limit of its own
    int intervalMs = 1000;
    int parallel = 1;
    int timeoutMs = 10000;
    int lingerMs = 5000;
    quint32 seed = 0;
    bool seedGiven = false;
    double repeatShare = 0.15;
    double abortShare = 0.08;
    double tableUpdateShare = 0.05;
    QStringList files;

    QString name; // test: the terminal name; table: the new table name
    QString receiptCid;
    bool replyEmpty = false;
    bool verbose = false;

    // http://HOST:PORT/
    QUrl targetUrl() const;
    static QString commandName(Command command);
};
