/*
 * Turns the command line into one run of the simulator. A help or version request is answered on
 * stdout with exit code 0, and a bad command line is reported on stderr with 2. Otherwise the
 * runner works inside the event loop, and its finished signal ends the process.
 */
#include "sim_command_line.h"
#include "sim_runner.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kds-pos-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KDS_POS_SIM_VERSION));

    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 2;

    const SimCommandLine::Outcome outcome = SimCommandLine::parse(QCoreApplication::arguments());
    if (outcome.showHelp) {
        out.write(SimCommandLine::helpText().toUtf8());
        return 0;
    }
    if (outcome.showVersion) {
        out.write(QByteArrayLiteral("kds-pos-sim " KDS_POS_SIM_VERSION "\n"));
        return 0;
    }
    if (!outcome.error.isEmpty()) {
        err.write(QStringLiteral("kds-pos-sim: %1\nRun kds-pos-sim --help for the options.\n")
                          .arg(outcome.error)
                          .toUtf8());
        return 2;
    }

    SimRunner runner(outcome.options, &out);
    // Queued, because a finished() emitted inside start() would otherwise call exit() before
    // exec() runs, where it has no effect.
    QObject::connect(&runner, &SimRunner::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    runner.start();
    return app.exec();
}
