#pragma once

#include "sim_options.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

// Reads the simulator's command line into SimOptions, checking every value, and writes the
// help text from the same table of options.
class SimCommandLine
{
public:
    struct Outcome
    {
        SimOptions options;
        QString error; // empty when the command line is usable
        bool showHelp = false;
        bool showVersion = false;
    };

    // arguments as QCoreApplication::arguments() gives them, the program name first.
    static Outcome parse(const QStringList &arguments);
    static QString helpText();

    // "HOST", "HOST:PORT", "[IPv6]:PORT" or "http://HOST:PORT"; the port defaults to 8101.
    static bool parseTarget(const QString &text, QString *host, quint16 *port, QString *error);
    // "ADDRESS" or "ADDRESS:PORT" with an IP address literal; the port defaults to 8100.
    static bool parseListen(const QString &text, QHostAddress *address, quint16 *port,
                            QString *error);
};
