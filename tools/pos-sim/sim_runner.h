#pragma once

#include "generator_settings.h"
#include "sim_options.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class MessageSender;
class OrderGenerator;
class QIODevice;
class TerminalListener;
struct SendResult;

// Runs one command of the simulator and writes its report, readable, to the output.
// finished() carries the exit status: 0 all replies were successes, 1 some were not,
// 2 the run could not start (unreadable file, port that cannot be opened).
class SimRunner : public QObject
{
    Q_OBJECT
public:
    SimRunner(const SimOptions &options, QIODevice *output, QObject *parent = nullptr);
    ~SimRunner() override;

    void start();
    bool isFinished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }
    // The seed of the generated stream, chosen at start() when none was given.
    quint32 seed() const { return m_seed; }
    // The port the terminal side listens on, once started.
    quint16 listenPort() const;

signals:
    void finished(int exitCode);

private:
    void runSend();
    void runListen();
    void runSingle(const QJsonObject &message);
    void runPrint();
    GeneratorSettings generatorSettings() const;
    bool prepareMessages();
    bool startListener();
    QJsonObject nextMessage();
    void report(const SendResult &result, bool single);
    void afterSending();
    void finish(int exitCode);
    void print(const QString &text);

    SimOptions m_options;
    QIODevice *m_output;
    std::unique_ptr<OrderGenerator> m_generator;
    QList<QJsonObject> m_fileMessages;
    qsizetype m_nextFile = 0;
    MessageSender *m_sender = nullptr;
    TerminalListener *m_listener = nullptr;
    QTimer m_stopTimer;
    quint32 m_seed = 0;
    int m_exitCode = 0;
    bool m_finished = false;
};
