/*
 * Turns parsed options into the URL messages go to, plain http with path "/", and names each
 * command.
 */
#include "sim_options.h"

QUrl SimOptions::targetUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(targetHost);
    url.setPort(targetPort);
    url.setPath(QStringLiteral("/"));
    return url;
}

QString SimOptions::commandName(Command command)
{
    switch (command) {
    case Command::Send:
        return QStringLiteral("send");
    case Command::Listen:
        return QStringLiteral("listen");
    case Command::Test:
        return QStringLiteral("test");
    case Command::Table:
        return QStringLiteral("table");
    case Command::Print:
        return QStringLiteral("print");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}
