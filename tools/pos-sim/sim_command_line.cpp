/*
 * Turns a command line into checked options or one error text, and builds the help from the same
 * option table. The Qt parser splits the arguments; parse() then answers help and version, finds
 * the command, refuses options that belong to other commands, converts the values and last checks
 * what the command cannot do without. The helpers for numbers, ports and addresses write their
 * result only on success, and the first mistake decides the error text.
 */
#include "sim_command_line.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Command = SimOptions::Command;

// One row serves the registration with the Qt parser, the check that the option suits the command,
// and the entry in the help. Converting the value is not covered, so a new row also needs its own
// step in parse().
struct OptionSpec
{
    QString name;
    QString valueName; // empty for a switch
    QList<Command> commands;
    QString description;
};

// The help lists the rows in this order. Limits and defaults in the descriptions are plain text,
// so a limit changed in parse() has to be changed here as well.
QList<OptionSpec> optionSpecs()
{
    const QList<Command> send{Command::Send};
    return {
            {QStringLiteral("to"),
             QStringLiteral("HOST[:PORT]"),
             {Command::Send, Command::Test, Command::Table},
             QStringLiteral("The display's intake address: an IP address or host name; the port "
                            "defaults to 8101. http://HOST:PORT is accepted too.")},
            {QStringLiteral("listen"),
             QStringLiteral("ADDRESS[:PORT]"),
             {Command::Send, Command::Listen},
             QStringLiteral("Play the terminal: listen on this IP address (the port defaults to "
                            "8100, the display's terminal port) and print every status update. The "
                            "address becomes the orders' \"senderIp\", so that the display posts "
                            "its updates here. On Linux every address of 127.0.0.0/8 is this "
                            "machine: 127.0.0.5 keeps the terminal apart from a display on "
                            "127.0.0.1.")},
            {QStringLiteral("sender-ip"),
             QStringLiteral("ADDRESS"),
             {Command::Send, Command::Print},
             QStringLiteral("\"senderIp\" of the orders when not listening (default 127.0.0.1). "
                            "The \"senderIp\" of orders read from files is replaced only when this "
                            "or --listen is given.")},
            {QStringLiteral("brand"),
             QStringLiteral("TEXT"),
             {Command::Send, Command::Print},
             QStringLiteral("\"brand\" of the orders (default \"Demo Bistro\"); that of orders "
                            "read from files is replaced only when given.")},
            {QStringLiteral("count"),
             QStringLiteral("N"),
             {Command::Send, Command::Print},
             QStringLiteral("Number of messages (1 to 1000000). Default: 20 generated ones, or "
                            "every message of the files once; a larger count cycles through "
                            "them.")},
            {QStringLiteral("duration"),
             QStringLiteral("SECONDS"),
             {Command::Send, Command::Listen},
             QStringLiteral("send: start no message after this many seconds (with --duration "
                            "alone, up to 1000000 messages). listen: stop after this many seconds "
                            "(default: until interrupted).")},
            {QStringLiteral("rate"), QStringLiteral("PER_SECOND"), send,
             QStringLiteral("Messages started per second (default 1, at most 1000); 0.2 is one "
                            "every 5 seconds.")},
            {QStringLiteral("interval"), QStringLiteral("MS"), send,
             QStringLiteral("Milliseconds between message starts, instead of --rate; 0 starts "
                            "the next one as soon as a reply is in.")},
            {QStringLiteral("parallel"), QStringLiteral("N"), send,
             QStringLiteral("Requests in flight at once (default 1, at most 64). Above 1 the "
                            "display may take messages out of order, so an addition or a "
                            "cancellation can arrive before its receipt.")},
            {QStringLiteral("timeout"),
             QStringLiteral("MS"),
             {Command::Send, Command::Test, Command::Table},
             QStringLiteral("How long to wait for each reply (default 10000, 100 to 120000).")},
            {QStringLiteral("linger"), QStringLiteral("SECONDS"), send,
             QStringLiteral("With --listen: keep listening this long after the last reply "
                            "(default 5).")},
            {QStringLiteral("seed"),
             QStringLiteral("N"),
             {Command::Send, Command::Print},
             QStringLiteral("Seed of the generated stream (default: a random one, printed). The "
                            "same seed and options give the same messages.")},
            {QStringLiteral("repeats"),
             QStringLiteral("PERCENT"),
             {Command::Send, Command::Print},
             QStringLiteral("Share of generated messages that add stations to an earlier receipt "
                            "(same \"receiptCid\"); default 15.")},
            {QStringLiteral("aborts"),
             QStringLiteral("PERCENT"),
             {Command::Send, Command::Print},
             QStringLiteral("Share of generated messages that cancel lines of an earlier block "
                            "(\"isAbort\" lines under the block's \"stationHash\"); default 8.")},
            {QStringLiteral("table-updates"),
             QStringLiteral("PERCENT"),
             {Command::Send, Command::Print},
             QStringLiteral("Share of generated messages that move an earlier receipt to another "
                            "table (\"tableUpdate\"); default 5.")},
            {QStringLiteral("name"),
             QStringLiteral("TEXT"),
             {Command::Test, Command::Table},
             QStringLiteral("test: the terminal name the display shows (default \"POS 1\"). "
                            "table: the new table name (required).")},
            {QStringLiteral("cid"),
             QStringLiteral("CID"),
             {Command::Table},
             QStringLiteral("The \"receiptCid\" of the receipt that moves (required).")},
            {QStringLiteral("reply-empty"),
             QString(),
             {Command::Send, Command::Listen},
             QStringLiteral("Answer status updates with an empty body instead of "
                            "{\"success\":true}, to see how the display copes.")},
            {QStringLiteral("verbose"),
             QString(),
             {Command::Send, Command::Test, Command::Table},
             QStringLiteral("Also print every message as it starts and every success.")},
    };
}

// Fills lines greedily up to width. The first line gets no indent, because the caller has already
// written that many columns in front of it; later lines get theirs here. Runs of blanks shrink to
// one, and a word too long for a line is left whole and sticks out past width.
QString wrap(const QString &text, int width, int indent)
{
    QString result;
    int column = indent;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // The 1 is the blank before the word. With width 92 and column at 85, a word of 6 letters
        // ends at 92 and stays, while one of 7 would reach 93 and moves down. At column == indent
        // the line is still empty, so a break there would only add a blank line.
        if (column > indent && column + 1 + word.size() > width) {
            result += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (column > indent) {
            result += QLatin1Char(' ');
            ++column;
        }
        result += word;
        column += int(word.size());
    }
    return result;
}

// Both limits are allowed values. On failure *value stays as it was and *error names the option,
// the range and the text given.
bool parseNumber(const QString &option, const QString &text, double low, double high, double *value,
                 QString *error)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < low || number > high) {
        *error = QStringLiteral("--%1 takes a number from %2 to %3, not \"%4\"")
                         .arg(option, QString::number(low), QString::number(high), text);
        return false;
    }
    *value = number;
    return true;
}

// Whole-number counterpart of parseNumber: "1.5" and "1e3" fail here, and so does a number too
// large for 64 bits, since toLongLong then clears ok. Callers that narrow the result rely on the
// limits they pass.
bool parseWhole(const QString &option, const QString &text, qint64 low, qint64 high, qint64 *value,
                QString *error)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < low || number > high) {
        *error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                         .arg(option, QString::number(low), QString::number(high), text);
        return false;
    }
    *value = number;
    return true;
}

// Leaves *port alone on failure and words no error; that is up to the caller. The range test has
// to come before the cast, which would turn 65536 into 0.
bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint number = text.toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    *port = quint16(number);
    return true;
}

} // namespace

bool SimCommandLine::parseTarget(const QString &text, QString *host, quint16 *port, QString *error)
{
    // Without a scheme in front, "localhost:8101" would be read as scheme "localhost" with path
    // "8101". The prefix lets one set of checks serve both spellings.
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text,
                   QUrl::StrictMode);
    // A lone slash after the port passes; another path, a query, user info or a scheme other than
    // http is refused rather than dropped. port() gives -1 when none is written, so the comparison
    // with 0 catches an explicit 0 and leaves the default to apply otherwise.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery()
        || !url.userInfo().isEmpty() || url.port() == 0) {
        *error = QStringLiteral("--to takes HOST[:PORT] or http://HOST:PORT, not \"%1\"").arg(text);
        return false;
    }
    *host = url.host();
    *port = quint16(url.port(SimOptions::intakePort));
    return true;
}

// Tells three shapes apart by punctuation: an address in brackets with an optional port, a text
// with exactly one colon as address and port, and anything else as a bare address. An IPv6 address
// such as "::1" has several colons, so it needs the brackets to carry a port. A wrong shape
// empties addressText, which the check at the end turns into the error.
bool SimCommandLine::parseListen(const QString &text, QHostAddress *address, quint16 *port,
                                 QString *error)
{
    QString addressText = text;
    QString portText;
    // For "[::1]:8100" close is 4, which gives address "::1", rest ":8100" and port "8100".
    // Without a closing bracket rest becomes "?", which fails the colon test and so empties the
    // address.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        addressText = text.mid(1, close - 1);
        const QString rest = close < 0 ? QStringLiteral("?") : text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            addressText.clear();
        portText = rest.mid(1);
        // After a lone colon portText is empty, just as with no port at all, so "[::1]:" needs
        // this test to keep it from taking the default port.
        if (rest == QLatin1String(":"))
            addressText.clear();
    } else if (text.count(QLatin1Char(':')) == 1) {
        addressText = text.section(QLatin1Char(':'), 0, 0);
        portText = text.section(QLatin1Char(':'), 1);
        if (portText.isEmpty())
            addressText.clear();
    }
    // The default survives when no port was written. setAddress below takes literal addresses and
    // looks up no names, so "localhost" is refused.
    quint16 number = SimOptions::terminalPort;
    QHostAddress parsed;
    if (addressText.isEmpty() || !parsed.setAddress(addressText)
        || (!portText.isEmpty() && !parsePort(portText, &number))) {
        *error = QStringLiteral("--listen takes an IP address with an optional port "
                                "(127.0.0.5 or 127.0.0.5:8100), not \"%1\"")
                         .arg(text);
        return false;
    }
    *address = parsed;
    *port = number;
    return true;
}

// Returns at the first mistake with outcome.error set, and options may then be half filled;
// without a mistake error stays empty. The list must start with the program name, which the Qt
// parser skips.
SimCommandLine::Outcome SimCommandLine::parse(const QStringList &arguments)
{
    Outcome outcome;
    SimOptions &options = outcome.options;
    const QList<OptionSpec> specs = optionSpecs();

    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    for (const OptionSpec &spec : specs)
        parser.addOption(QCommandLineOption(spec.name, spec.description, spec.valueName));

    // parse() reports a failure by its return value, whereas process() would print the message and
    // end the program itself.
    if (!parser.parse(arguments)) {
        outcome.error = parser.errorText();
        return outcome;
    }
    // Help and version are answered before a command is looked for, so both work without one. Help
    // wins when both are given.
    if (parser.isSet(help)) {
        outcome.showHelp = true;
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.showVersion = true;
        return outcome;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        outcome.error = QStringLiteral("no command given: send, listen, test, table or print");
        return outcome;
    }
    const QString commandText = positional.first();
    // A command left out of this list counts as unknown. The text to match comes from
    // commandName(), which also supplies the names in the errors and the help.
    const QList<Command> commands{Command::Send, Command::Listen, Command::Test, Command::Table,
                                  Command::Print};
    bool known = false;
    for (Command command : commands) {
        if (SimOptions::commandName(command) == commandText) {
            options.command = command;
            known = true;
        }
    }
    if (!known) {
        outcome.error = QStringLiteral("unknown command \"%1\": send, listen, test, table or "
                                       "print")
                                .arg(commandText);
        return outcome;
    }
    const QString commandName = SimOptions::commandName(options.command);
    options.files = positional.mid(1);
    if (!options.files.isEmpty() && options.command != Command::Send) {
        outcome.error = QStringLiteral("%1 takes no files (\"%2\")")
                                .arg(commandName, options.files.first());
        return outcome;
    }

    // An option of another command is an error rather than ignored: "test --linger 3" gives
    // "--linger is not an option of test". The conversions below can therefore go without asking
    // which command runs.
    for (const OptionSpec &spec : specs) {
        if (parser.isSet(spec.name) && !spec.commands.contains(options.command)) {
            outcome.error
                    = QStringLiteral("--%1 is not an option of %2").arg(spec.name, commandName);
            return outcome;
        }
    }

    // The helpers write through this reference into outcome.error, so a plain return hands their
    // message over.
    QString &error = outcome.error;
    auto value = [&parser](const char *name) { return parser.value(QLatin1String(name)); };
    auto isSet = [&parser](const char *name) { return parser.isSet(QLatin1String(name)); };

    if (isSet("to") && !parseTarget(value("to"), &options.targetHost, &options.targetPort, &error))
        return outcome;
    // This has to come before the --sender-ip step, which tests options.listen. senderIp gets the
    // parsed address in its printed form, not the text typed, so a port or brackets are gone.
    if (isSet("listen")) {
        if (!parseListen(value("listen"), &options.listenAddress, &options.listenPort, &error))
            return outcome;
        options.listen = true;
        options.senderIp = options.listenAddress.toString();
    }
    if (isSet("sender-ip")) {
        if (options.listen) {
            error = QStringLiteral("--sender-ip and --listen both set \"senderIp\"; give one");
            return outcome;
        }
        // A text that is no literal IP address makes a null QHostAddress, so host names are
        // refused here too.
        if (QHostAddress(value("sender-ip")).isNull()) {
            error = QStringLiteral("--sender-ip takes an IP address, not \"%1\"")
                            .arg(value("sender-ip"));
            return outcome;
        }
        options.senderIp = value("sender-ip");
        options.senderIpGiven = true;
    }
    if (isSet("brand")) {
        options.brand = value("brand");
        options.brandGiven = true;
    }
    if (isSet("count")) {
        if (!parseWhole(QStringLiteral("count"), value("count"), 1, SimOptions::maximumCount,
                        &options.count, &error))
            return outcome;
        options.countGiven = true;
    }
    if (isSet("duration")) {
        double seconds = 0;
        if (!parseNumber(QStringLiteral("duration"), value("duration"), 0.001, 86400, &seconds,
                         &error))
            return outcome;
        // 2.5 seconds gives 2500. The result must stay above 0, because durationMs > 0 is what
        // later shows that a duration was given.
        options.durationMs = std::max<qint64>(1, qint64(std::llround(seconds * 1000)));
    }
    // Both end up in intervalMs, so with the two given one would silently override the other.
    if (isSet("rate") && isSet("interval")) {
        error = QStringLiteral("give --rate or --interval, not both");
        return outcome;
    }
    if (isSet("rate")) {
        double rate = 0;
        if (!parseNumber(QStringLiteral("rate"), value("rate"), 0.0001, 1000, &rate, &error))
            return outcome;
        // 0.2 a second gives 5000 ms, 3 gives 333 and 1000 gives 1. The floor of 1 keeps a rate
        // from becoming interval 0, which has its own meaning: start the next message as soon as a
        // reply is in. The slowest rate, 0.0001, gives 10000000, well inside int.
        options.intervalMs = int(std::max(1LL, std::llround(1000.0 / rate)));
    }
    // Shared by the whole-number options below, each reading it only after its own successful
    // parse. Their limits fit the type it is cast to; the seed's upper limit is the largest
    // quint32.
    qint64 whole = 0;
    if (isSet("interval")) {
        if (!parseWhole(QStringLiteral("interval"), value("interval"), 0, 3600000, &whole, &error))
            return outcome;
        options.intervalMs = int(whole);
    }
    if (isSet("parallel")) {
        if (!parseWhole(QStringLiteral("parallel"), value("parallel"), 1, 64, &whole, &error))
            return outcome;
        options.parallel = int(whole);
    }
    if (isSet("timeout")) {
        if (!parseWhole(QStringLiteral("timeout"), value("timeout"), 100, 120000, &whole, &error))
            return outcome;
        options.timeoutMs = int(whole);
    }
    if (isSet("linger")) {
        double seconds = 0;
        if (!parseNumber(QStringLiteral("linger"), value("linger"), 0, 3600, &seconds, &error))
            return outcome;
        options.lingerMs = int(std::llround(seconds * 1000));
    }
    if (isSet("seed")) {
        if (!parseWhole(QStringLiteral("seed"), value("seed"), 0, 4294967295LL, &whole, &error))
            return outcome;
        options.seed = quint32(whole);
        options.seedGiven = true;
    }
    // Percent on the command line becomes a fraction in the options, 15 giving 0.15. A share that
    // is not given keeps its default.
    const std::pair<const char *, double *> shares[] = {
            {"repeats", &options.repeatShare},
            {"aborts", &options.abortShare},
            {"table-updates", &options.tableUpdateShare},
    };
    for (const auto &[name, share] : shares) {
        if (!isSet(name))
            continue;
        double percent = 0;
        if (!parseNumber(QLatin1String(name), value(name), 0, 100, &percent, &error))
            return outcome;
        *share = percent / 100.0;
    }
    // Defaults count too: with those named in the help, --repeats 90 alone makes 0.90 + 0.08 +
    // 0.05 = 1.03 and is refused. The small allowance is needed because fractions such as 0.15 are
    // not exact in binary, so shares that make 100 percent can add up to slightly more than 1.
    if (options.repeatShare + options.abortShare + options.tableUpdateShare > 1.0 + 1e-9) {
        error = QStringLiteral("--repeats, --aborts and --table-updates add up to more than 100");
        return outcome;
    }
    // A null name stands for a missing --name, which the test command looks for further down
    // before it fills in its default.
    options.name = isSet("name") ? value("name") : QString();
    options.receiptCid = value("cid");
    options.replyEmpty = isSet("reply-empty");
    options.verbose = isSet("verbose");

    // Runs after the value checks, so a malformed value is reported before a missing option. The
    // cases need no return, as nothing after the switch sets another error.
    switch (options.command) {
    case Command::Send:
    case Command::Test:
        if (!isSet("to"))
            error = QStringLiteral("%1 needs --to HOST[:PORT]").arg(commandName);
        break;
    case Command::Table:
        if (!isSet("to") || options.receiptCid.isEmpty() || !isSet("name"))
            error = QStringLiteral("table needs --to HOST[:PORT], --cid CID and --name TEXT");
        break;
    case Command::Listen:
        if (!options.listen)
            error = QStringLiteral("listen needs --listen ADDRESS[:PORT]");
        break;
    case Command::Print:
        break;
    }
    if (options.command == Command::Test && options.name.isNull())
        options.name = QStringLiteral("POS 1");
    // With a duration alone, time is meant to end the run, so the count is raised to its maximum.
    // A given --count stays in force, and with files the count is left alone, since they have a
    // default of their own.
    if (options.command == Command::Send && options.durationMs > 0 && !options.countGiven
        && options.files.isEmpty())
        options.count = SimOptions::maximumCount;
    return outcome;
}

// The usage, command list and examples are fixed text and need a change by hand when a command is
// added; the option part follows optionSpecs().
QString SimCommandLine::helpText()
{
    constexpr int width = 92;
    constexpr int column = 28;
    QString text = QStringLiteral(
            "Usage: kds-pos-sim COMMAND [OPTIONS] [FILE...]\n"
            "\n"
            "Plays the POS side of a kitchen display: sends it orders, table renames and device\n"
            "tests, reports every reply other than status 200 with {\"success\" : true}, and\n"
            "plays a terminal that prints every status update the display posts back.\n"
            "\n"
            "Commands:\n"
            "  send    Send order messages to --to: generated ones (receipts with several\n"
            "          stations, modifiers, notes, servings 1 to 3, additions to earlier\n"
            "          receipts, cancellations, table renames), or the messages of FILE... in\n"
            "          order (each file holds one message object or an array of them; they are\n"
            "          decoded and sent re-encoded). With --listen, also play the terminal.\n"
            "          Ends with a summary: sent, succeeded, failed, latency p50/p99.\n"
            "  listen  Only play the terminal: print every status update posted to --listen.\n"
            "  test    Send one \"test\" message; the display shows --name in its test dialog.\n"
            "  table   Send one \"tableUpdate\" message: receipt --cid moves to table --name.\n"
            "  print   Print generated messages as one JSON array; nothing is sent.\n"
            "\n"
            "Options:\n");
    for (const OptionSpec &spec : optionSpecs()) {
        QString left = QStringLiteral("  --") + spec.name;
        if (!spec.valueName.isEmpty())
            left += QLatin1Char(' ') + spec.valueName;
        QStringList names;
        for (Command command : spec.commands)
            names.append(SimOptions::commandName(command));
        // The commands that take the option stand in front, as in "[send, listen] ", and are
        // wrapped together with the description.
        const QString description
                = QStringLiteral("[%1] ").arg(names.join(QStringLiteral(", "))) + spec.description;
        // At least two blanks must part the option from its description. "  --listen
        // ADDRESS[:PORT]" has 25 characters, and 25 + 2 fits in 28, so it is padded. A left part
        // of more than 26 gets a line to itself. Both branches end at the same column, which
        // wrap() takes as its indent.
        if (left.size() + 2 > column)
            text += left + QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        else
            text += left.leftJustified(column);
        text += wrap(description, width, column) + QLatin1Char('\n');
    }
    // These two are registered in parse() without a row in optionSpecs(), so the loop above does
    // not produce them.
    text += QStringLiteral("  -h, --help").leftJustified(column) + QStringLiteral("This text.\n");
    text += QStringLiteral("  --version").leftJustified(column)
            + QStringLiteral("The version of the simulator.\n");
    text += QStringLiteral(
            "\n"
            "Examples:\n"
            "  Send 50 generated orders, two a second, and print the status updates:\n"
            "    kds-pos-sim send --to 127.0.0.1:8101 --rate 2 --count 50 --listen 127.0.0.5:8100\n"
            "  The same stream again, one order every 2 seconds for at most a minute:\n"
            "    kds-pos-sim send --to 127.0.0.1 --seed 42 --rate 0.5 --duration 60\n"
            "  The sample messages, in order, half a second apart:\n"
            "    kds-pos-sim send --to 127.0.0.1 --interval 500 tools/pos-sim/samples/*.json\n"
            "  Watch the status updates for five minutes (a display started with\n"
            "  --terminal-port N posts to port N instead of 8100):\n"
            "    kds-pos-sim listen --listen 127.0.0.5 --duration 300\n"
            "  Check the connection:\n"
            "    kds-pos-sim test --to 127.0.0.1 --name \"POS 1\"\n"
            "  Move a receipt to another table:\n"
            "    kds-pos-sim table --to 127.0.0.1 --cid 2f6c0f3e-5b8a-4d41-9e0c-7a1b2c3d4e5f "
            "--name \"Terrace 4\"\n"
            "  Look at three generated messages:\n"
            "    kds-pos-sim print --seed 7 --count 3\n"
            "\n"
            "Exit status: 0 when every message got the success reply, 1 when any did not,\n"
            "2 for a mistake on the command line, an unreadable file or a port that cannot be\n"
            "opened.\n");
    return text;
}
