/*
 * Tests the POS simulator within one process, from the messages it makes to the traffic it
 * exchanges over loopback. Generator tests replay a seeded stream and enter it in a ledger of
 * their own, ReceiptBook, so that a later addition, abort or rename can be held against what was
 * sent before. orderProblems() is the one description of an order's format, applied to generated
 * messages and sample files alike. In the network tests FakeDisplay takes the place of the display
 * for the sender and the runner, while postTo() plays the display towards the listener. Test
 * functions share no changing state.
 */
#include "message_file_reader.h"
#include "models/order.h"
#include "message_sender.h"
#include "menu_catalog.h"
#include "order_generator.h"
#include "send_summary.h"
#include "sim_command_line.h"
#include "sim_runner.h"
#include "status_update.h"
#include "terminal_listener.h"

#include <QAbstractHttpServer>
#include <QBuffer>
#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// A display stand-in on 127.0.0.1: answers each request with the next scripted reply (a
// success once the script is used up) and records what it was sent.
class FakeDisplay : public QAbstractHttpServer
{
public:
    // A script entry gives status, body and silent in this order. An empty {} is a plain success,
    // which runnerReportsFailuresAndSummary() uses for its first and third replies.
    struct Reply
    {
        int status = 200;
        QByteArray body = QByteArrayLiteral("{\"success\" : true}");
        bool silent = false; // never answer
    };

    // The body is kept parsed. One that is not a JSON object is recorded as an empty message, so
    // comparing it with the message sent fails.
    struct Received
    {
        QHttpServerRequest::Method method = QHttpServerRequest::Method::Unknown;
        QByteArray contentType;
        QJsonObject message;
    };

    explicit FakeDisplay(QList<Reply> script = {})
        : m_script(std::move(script))
    {
        // The unique_ptr owns the server until listening has worked; then the parent set below
        // owns it, and release() keeps it from being deleted twice. If listening fails, the server
        // is deleted here and m_port stays 0.
        auto server = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port, so test runs side by side do not get in each
        // other's way.
        if (server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
            m_port = server->serverPort();
            server->setParent(this);
            bind(server.release());
        }
    }

    quint16 port() const { return m_port; }
    // Host and port without a scheme, the form the tests hand to the "--to" option; url() is the
    // full form for MessageSender.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QUrl url() const { return QUrl(QStringLiteral("http://%1/").arg(address())); }
    // Refers to the live list, which goes on growing while the event loop runs.
    // senderRespectsItsBounds() reads its size twice to see that nothing more came in.
    const QList<Received> &received() const { return m_received; }

    // Runs for every message once it is recorded.
    std::function<void(const QJsonObject &)> onMessage;

protected:
    // Records first, then answers, then calls onMessage, so a callback finds the message in
    // received() and the reply already written.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        Received entry;
        entry.method = request.method();
        entry.contentType = request.value(QByteArrayLiteral("Content-Type"));
        entry.message = QJsonDocument::fromJson(request.body()).object();
        m_received.append(entry);
        // Replies are used up from the front in order of arrival: the second request gets the
        // second reply. After the last one the default success is given for as long as requests
        // come.
        const Reply reply = m_script.isEmpty() ? Reply() : m_script.takeFirst();
        // For a silent reply no responder is made at all. The client gets nothing and has to end
        // the wait by its own timeout.
        if (!reply.silent) {
            makeResponder(request, socket)
                    .write(reply.body, QByteArrayLiteral("application/json"),
                           QHttpServerResponder::StatusCode(reply.status));
        }
        if (onMessage)
            onMessage(entry.message);
        // True tells the server that the request is dealt with, even when it was left without an
        // answer; false would pass it on to missingHandler().
        return true;
    }

    // The base class demands this function, but handleRequest() returns true for each request, so
    // nothing reaches it.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    QList<Reply> m_script;
    QList<Received> m_received;
    // Stays 0 if the server could not listen.
    quint16 m_port = 0;
};

// JSON has one number type, so whole numbers are told by their value: 5 and 5.0 pass, 2.5 does
// not. Infinity equals its own truncated value and would pass without the check for a finite
// number.
bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble())
            && value.toDouble() == std::trunc(value.toDouble());
}

// StringOrNull still wants the key to be there: null is a value, a missing key is a problem. Of
// the order keys, "cookingNote" uses it.
enum class JsonKind { Integer, String, Boolean, Array, Object, StringOrNull };

bool hasKind(const QJsonValue &value, JsonKind kind)
{
    // There is no default label, so a compiler can warn when a new kind is added without a case.
    // The return after the switch is there for values outside the enum.
    switch (kind) {
    case JsonKind::Integer:
        return isInteger(value);
    case JsonKind::String:
        return value.isString();
    case JsonKind::Boolean:
        return value.isBool();
    case JsonKind::Array:
        return value.isArray();
    case JsonKind::Object:
        return value.isObject();
    case JsonKind::StringOrNull:
        return value.isString() || value.isNull();
    }
    return false;
}

// Appends to what is in problems already, so several calls build up one list. A key gives at most
// one entry, either missing or of the wrong type, and keys that are not listed are not reported.
void checkKeys(const QJsonObject &object, const QList<std::pair<QString, JsonKind>> &keys,
               const QString &where, QStringList *problems)
{
    for (const auto &[key, kind] : keys) {
        if (!object.contains(key))
            problems->append(QStringLiteral("%1: \"%2\" missing").arg(where, key));
        else if (!hasKind(object.value(key), kind))
            problems->append(QStringLiteral("%1: \"%2\" of the wrong type").arg(where, key));
    }
}

// Everything the display requires of an "order" message, with the types the simulator
// promises (integers as integers, "rp_cid" a string, arrays as arrays).
QStringList orderProblems(const QJsonObject &message)
{
    // Problems are collected rather than ended at the first, so one failed test shows the whole
    // state of a message. An empty list means the message is well formed.
    QStringList problems;
    checkKeys(message,
              {{QStringLiteral("type"), JsonKind::String},
               {QStringLiteral("brand"), JsonKind::String},
               {QStringLiteral("senderIp"), JsonKind::String},
               {QStringLiteral("payload"), JsonKind::Array}},
              QStringLiteral("message"), &problems);
    if (message.value(QStringLiteral("type")).toString() != QLatin1String("order"))
        problems.append(QStringLiteral("type is not \"order\""));
    const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
    if (payload.isEmpty())
        problems.append(QStringLiteral("payload is empty"));
    for (qsizetype s = 0; s < payload.size(); ++s) {
        const QString where = QStringLiteral("station %1").arg(s);
        // Without this step a number or string would turn into an empty object and be reported
        // once for each of the station keys.
        if (!payload.at(s).isObject()) {
            problems.append(where + QStringLiteral(" is not an object"));
            continue;
        }
        const QJsonObject station = payload.at(s).toObject();
        checkKeys(station,
                  {{QStringLiteral("receiptId"), JsonKind::Integer},
                   {QStringLiteral("receiptCid"), JsonKind::String},
                   {QStringLiteral("dailyId"), JsonKind::Integer},
                   {QStringLiteral("orderNumber"), JsonKind::Integer},
                   {QStringLiteral("saleType"), JsonKind::String},
                   {QStringLiteral("tableName"), JsonKind::String},
                   {QStringLiteral("waiterName"), JsonKind::String},
                   {QStringLiteral("guestCount"), JsonKind::Integer},
                   {QStringLiteral("stationId"), JsonKind::Integer},
                   {QStringLiteral("stationHash"), JsonKind::String},
                   {QStringLiteral("stationName"), JsonKind::String},
                   {QStringLiteral("terminalName"), JsonKind::String},
                   {QStringLiteral("comment"), JsonKind::String},
                   {QStringLiteral("list"), JsonKind::Array}},
                  where, &problems);
        const QJsonArray lines = station.value(QStringLiteral("list")).toArray();
        if (lines.isEmpty())
            problems.append(where + QStringLiteral(": no lines"));
        for (qsizetype l = 0; l < lines.size(); ++l) {
            const QString lineWhere = QStringLiteral("%1 line %2").arg(where).arg(l);
            // An entry that is not an object becomes an empty one here, and shows up as a line
            // with its keys missing.
            const QJsonObject line = lines.at(l).toObject();
            checkKeys(line,
                      {{QStringLiteral("productHash"), JsonKind::String},
                       {QStringLiteral("product_id"), JsonKind::Integer},
                       {QStringLiteral("rp_cid"), JsonKind::String},
                       {QStringLiteral("count"), JsonKind::Integer},
                       {QStringLiteral("name"), JsonKind::String},
                       {QStringLiteral("position"), JsonKind::Integer},
                       {QStringLiteral("cookingTime"), JsonKind::Integer},
                       {QStringLiteral("isAbort"), JsonKind::Boolean},
                       {QStringLiteral("portionSize"), JsonKind::String},
                       {QStringLiteral("isSoldByWeight"), JsonKind::Integer},
                       {QStringLiteral("cookingType"), JsonKind::Array},
                       {QStringLiteral("cookingNote"), JsonKind::StringOrNull},
                       {QStringLiteral("rpmGroups"), JsonKind::Array},
                       {QStringLiteral("mainRPMNames"), JsonKind::Array},
                       {QStringLiteral("rpmsGroups"), JsonKind::Array},
                       {QStringLiteral("batch_id"), JsonKind::String}},
                      lineWhere, &problems);
            // toInt() gives 0 for a missing key or a value that is not a whole number, so such a
            // position is reported here as well as by checkKeys().
            const int position = line.value(QStringLiteral("position")).toInt();
            if (position < 1 || position > 3)
                problems.append(lineWhere + QStringLiteral(": position outside 1..3"));
            if (line.value(QStringLiteral("count")).toInt() < 1)
                problems.append(lineWhere + QStringLiteral(": count below 1"));
            // This flag travels as the integer 0 or 1, unlike "isAbort", which is a JSON boolean.
            const int byWeight = line.value(QStringLiteral("isSoldByWeight")).toInt();
            if (byWeight != 0 && byWeight != 1)
                problems.append(lineWhere + QStringLiteral(": isSoldByWeight not 0 or 1"));
            for (const QJsonValue &type : line.value(QStringLiteral("cookingType")).toArray()) {
                if (!type.isString())
                    problems.append(lineWhere + QStringLiteral(": cooking type not a string"));
            }
            // An entry is a pair: a string, then an array that must not be empty. It is a plain
            // array without keys, so checkKeys() cannot be used for it.
            for (const QJsonValue &group : line.value(QStringLiteral("rpmGroups")).toArray()) {
                const QJsonArray pair = group.toArray();
                if (!group.isArray() || pair.size() != 2 || !pair.at(0).isString()
                    || !pair.at(1).isArray() || pair.at(1).toArray().isEmpty())
                    problems.append(lineWhere + QStringLiteral(": rpmGroups entry malformed"));
            }
            // Not the key checked above, though the names differ by one letter: "rpmGroups" holds
            // pairs, "rpmsGroups" holds objects with ids. A line has to carry both, and each may
            // be empty.
            for (const QJsonValue &group : line.value(QStringLiteral("rpmsGroups")).toArray()) {
                const QJsonObject object = group.toObject();
                checkKeys(object,
                          {{QStringLiteral("id"), JsonKind::Integer},
                           {QStringLiteral("cid"), JsonKind::String},
                           {QStringLiteral("rpms"), JsonKind::Array}},
                          lineWhere + QStringLiteral(" rpmsGroup"), &problems);
                for (const QJsonValue &rpm : object.value(QStringLiteral("rpms")).toArray()) {
                    checkKeys(rpm.toObject(),
                              {{QStringLiteral("id"), JsonKind::Integer},
                               {QStringLiteral("cid"), JsonKind::String},
                               {QStringLiteral("isMain"), JsonKind::Boolean},
                               {QStringLiteral("count"), JsonKind::Integer}},
                              lineWhere + QStringLiteral(" rpm"), &problems);
                }
            }
        }
    }
    return problems;
}

// Takes one station block, not a whole message. A block without a "list" gives an empty result, so
// callers can loop over it unchecked.
QList<QJsonObject> lines(const QJsonObject &block)
{
    QList<QJsonObject> result;
    for (const QJsonValue &line : block.value(QStringLiteral("list")).toArray())
        result.append(line.toObject());
    return result;
}

// True when the lines of the message are cancellations without exception; a single ordinary line
// makes it false. A table update is false too, because its payload is an object and reads as an
// empty array.
bool isAbortMessage(const QJsonObject &message)
{
    const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
    for (const QJsonValue &block : payload) {
        for (const QJsonObject &line : lines(block.toObject())) {
            if (!line.value(QStringLiteral("isAbort")).toBool())
                return false;
        }
    }
    return !payload.isEmpty();
}

// What the receipts of a stream have ordered so far, to check later messages against.
struct ReceiptBook
{
    // Keeps the line as it was ordered and adds up, over later aborts, how much of its count was
    // taken back. The sum may reach the count but not pass it.
    struct Line
    {
        QJsonObject line;
        int cancelled = 0;
    };
    // The station block as last received, with the lines ordered under its hash.
    struct Block
    {
        QJsonObject station;
        QHash<QString, Line> lines; // by productHash
    };
    struct Receipt
    {
        QJsonObject header; // the first block's header keys
        bool atTable = false;
        QHash<QString, Block> blocks; // by stationHash
    };

    QHash<QString, Receipt> receipts; // by receiptCid
    // Covers the blocks of the whole stream, not of one receipt, so a hash used again by a
    // different receipt is caught as well.
    QSet<QString> stationHashes;

    // The keys that blocks of one receipt have in common. A key missing from the block stays
    // missing in the result, so two headers are equal only if they lack the same keys.
    static QJsonObject header(const QJsonObject &block)
    {
        QJsonObject result;
        for (const char *key : {"receiptId", "dailyId", "orderNumber", "saleType", "tableName",
                                "waiterName", "guestCount"})
            result.insert(QLatin1String(key), block.value(QLatin1String(key)));
        return result;
    }

    // Files the blocks under their station hash and notes the hashes as used. A check that a hash
    // is new therefore has to come before this call; afterwards it would fail for the message's
    // own blocks.
    void addBlocks(Receipt &receipt, const QJsonArray &payload)
    {
        for (const QJsonValue &value : payload) {
            const QJsonObject block = value.toObject();
            // operator[] makes the entry when the hash is new. The reference is used within this
            // pass alone, since inserting the next block may move the entries.
            Block &stored = receipt.blocks[block.value(QStringLiteral("stationHash")).toString()];
            stored.station = block;
            for (const QJsonObject &line : lines(block))
                stored.lines.insert(line.value(QStringLiteral("productHash")).toString(),
                                    Line{line, 0});
            stationHashes.insert(block.value(QStringLiteral("stationHash")).toString());
        }
    }
};

// QJsonObject writes its keys in sorted order, so equal messages give equal texts and can be
// compared as strings.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Tests edit this text by searching for exact pieces of it, such as "id":1042 or p7001ribeye1, so
// its spacing and spelling matter. The first product is the one they change: a replacement of the
// first occurrence has to hit it, not the second one.
QByteArray statusUpdateBody()
{
    return QByteArrayLiteral(
            "{\"brand\":\"Demo Bistro\",\"fn\":\"kds\",\"type\":\"order\",\"ip\":\"127.0.0.5\","
            "\"payload\":{\"data\":{\"id\":1042,\"cid\":\"6b0d4c9e-2f1a\",\"products\":["
            "{\"product_id\":201,\"product_hash\":\"p7001ribeye1\",\"receipt_product_cid\":"
            "\"2b3c4d5e\",\"rpm_groups\":[{\"id\":11,\"cid\":\"a1\",\"rpms\":[]}],\"status\":"
            "\"IN_PROGRESS\",\"cookingTime_diff\":-75,\"cookingTime\":675,\"station_id\":2,"
            "\"count\":1,\"batch_id\":\"B7002\"},"
            "{\"product_id\":304,\"product_hash\":\"p7001lemon01\",\"receipt_product_cid\":"
            "\"3c4d5e6f\",\"rpm_groups\":[],\"status\":\"READY\",\"cookingTime_diff\":420,"
            "\"cookingTime\":180,\"station_id\":3,\"count\":3,\"batch_id\":\"B7003\"}]}}}");
}

// POSTs body as the display does (text/plain, UTF-8) and waits for the answer.
std::pair<int, QByteArray> postTo(quint16 port, const QByteArray &body)
{
    QNetworkAccessManager network;
    // Keeps a proxy set up on the machine from being asked for a loopback address.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/plain;charset=utf-8"));
    // Shorter than the 10 s waited below, so a request without an answer ends by itself before the
    // wait is given up.
    request.setTransferTimeout(5000);
    QNetworkReply *reply = network.post(request, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    // Runs the event loop, which also serves the listener, as that lives in this same thread. A
    // plain blocking wait would keep the listener from ever answering.
    done.wait(10000);
    // Without an HTTP reply the attribute is unset and the status comes out as 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return {status, answer};
}

// Puts the program's name in front, because the parser expects a full argument list. A rejected
// line is logged instead of failed: QVERIFY returns without a value and cannot be used in a
// function that returns one.
SimOptions parsed(const QStringList &arguments)
{
    const SimCommandLine::Outcome outcome
            = SimCommandLine::parse(QStringList{QStringLiteral("kds-pos-sim")} + arguments);
    if (!outcome.error.isEmpty())
        qWarning("command line rejected: %s", qPrintable(outcome.error));
    return outcome.options;
}

// The other settings keep their defaults, so two generators made with the same seed here differ in
// nothing.
GeneratorSettings seeded(quint32 seed)
{
    GeneratorSettings settings;
    settings.seed = seed;
    return settings;
}

// The path is looked up from this source file, among other places. An empty string means the
// folder was not found, which callers check for.
QString samplesDir()
{
    return QFINDTESTDATA("../tools/pos-sim/samples");
}

// The sample messages in file name order; empty when the folder or a file cannot be read.
QList<QJsonObject> sampleMessages()
{
    // One unreadable file empties the whole result instead of leaving a gap, so the callers' check
    // for an empty list is enough to notice it.
    QList<QJsonObject> messages;
    const QString dir = samplesDir();
    if (dir.isEmpty())
        return {};
    // The numbers that start the file names give the order: 01-dine-in-order.json comes before
    // 05-table-update.json.
    for (const QString &name :
         QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(QDir(dir).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Takes a file as one object. A sample that held an array would come in here as an empty
        // message, though MessageFileReader reads arrays too.
        messages.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return messages;
}

} // namespace

// Has no fields and no init function: a test builds the generator, display or listener it needs,
// so it can be run alone by its name. A slot ending in _data fills the table for the function of
// the same name.
class tst_PosSim : public QObject
{
    Q_OBJECT
private slots:
    // Generator
    void generatedOrdersAreWellFormed_data();
    void generatedOrdersAreWellFormed();
    void streamIsRealistic();
    void sameSeedGivesSameStream();
    void additionsReuseTheReceipt();
    void abortBlocksCancelEarlierLines();
    void tableUpdatesRenameDineInReceipts();
    void nothingToBuildOnGivesNoMessage();
    void generatedOrdersAreAcceptedByTheOrderParser();
    void dishesKeepTheirOwnModifiersAndNotes();
    void orderNumbersNeverMeetTheSamples();
    void portionsNameTheirUnit_data();
    void portionsNameTheirUnit();

    // Files
    void messageFilesAreRead_data();
    void messageFilesAreRead();
    void samplesFormOneStory();

    // Replies and summary
    void successReplyIsRecognised_data();
    void successReplyIsRecognised();
    void summaryCountsAndPercentiles_data();
    void summaryCountsAndPercentiles();

    // Sender against a fake display
    void senderReportsEveryNonSuccessReply();
    void senderReportsSilenceAndRefusal();
    void senderRespectsItsBounds_data();
    void senderRespectsItsBounds();

    // Terminal side
    void listenerDecodesStatusUpdate();
    void listenerFlagsDeviations_data();
    void listenerFlagsDeviations();
    void listenerCanAnswerEmpty();
    void listenerReportsTakenPort();

    // Command line and runner
    void commandLineIsParsed_data();
    void commandLineIsParsed();
    void commandLineRejectsMistakes_data();
    void commandLineRejectsMistakes();
    void helpListsEveryOptionTheParserTakes();
    void runnerReportsFailuresAndSummary();
    void runnerSaysWhatItSends_data();
    void runnerSaysWhatItSends();
    void runnerPlaysTheTerminal();
    void runnerSendsFiles_data();
    void runnerSendsFiles();
};

void tst_PosSim::generatedOrdersAreWellFormed_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 7") << 7u;
    QTest::newRow("seed 424242") << 424242u;
    // The top of the quint32 range. Narrowed to a signed 32-bit number on its way it would turn
    // into -1.
    QTest::newRow("largest seed") << 4294967295u;
}

// Checks the format of a long mixed stream for several seeds. It looks at one message at a time;
// how messages refer to each other is left to the tests with a ReceiptBook.
void tst_PosSim::generatedOrdersAreWellFormed()
{
    QFETCH(quint32, seed);
    GeneratorSettings settings;
    settings.seed = seed;
    settings.senderIp = QStringLiteral("127.0.0.5");
    settings.brand = QStringLiteral("Test brand");
    OrderGenerator generator(settings);
    for (int i = 0; i < 300; ++i) {
        const QJsonObject message = generator.next();
        // What goes on the wire must read back as the same message.
        const QJsonObject reread
                = QJsonDocument::fromJson(QJsonDocument(message).toJson(QJsonDocument::Compact))
                          .object();
        // Catches values that a QJsonObject can hold but JSON text cannot: an infinite number, for
        // one, is written as null and would read back differently.
        QCOMPARE(reread, message);
        // A rename has no stations, sender or brand, so the checks for orders do not fit it.
        // tableUpdatesRenameDineInReceipts() looks at its form.
        if (generator.lastKind() == OrderGenerator::Kind::TableUpdate) {
            QCOMPARE(message.value(QStringLiteral("type")).toString(),
                     QStringLiteral("tableUpdate"));
            continue;
        }
        const QStringList problems = orderProblems(message);
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("message %1: %2")
                                    .arg(i)
                                    .arg(problems.join(QStringLiteral("; ")))));
        QCOMPARE(message.value(QStringLiteral("senderIp")).toString(), settings.senderIp);
        QCOMPARE(message.value(QStringLiteral("brand")).toString(), settings.brand);
    }
}

// Counts what turns up in 400 messages. As the seed is fixed, the result is the same on each run;
// a change in how the generator draws its numbers can shift it, though.
void tst_PosSim::streamIsRealistic()
{
    OrderGenerator generator(seeded(3));
    QSet<int> kinds;
    QSet<QString> stationNames;
    QSet<int> positions;
    QSet<QString> saleTypes;
    int multiStation = 0, withModifiers = 0, sets = 0, byWeight = 0, withNotes = 0,
        withCookingTypes = 0;
    for (int i = 0; i < 400; ++i) {
        const QJsonObject message = generator.next();
        kinds.insert(int(generator.lastKind()));
        if (generator.lastKind() == OrderGenerator::Kind::TableUpdate)
            continue;
        const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
        // Counts new receipts alone, since an addition with two blocks would say nothing about how
        // receipts start.
        if (generator.lastKind() == OrderGenerator::Kind::NewReceipt && payload.size() > 1)
            ++multiStation;
        for (const QJsonValue &value : payload) {
            const QJsonObject block = value.toObject();
            stationNames.insert(block.value(QStringLiteral("stationName")).toString());
            saleTypes.insert(block.value(QStringLiteral("saleType")).toString());
            for (const QJsonObject &line : lines(block)) {
                positions.insert(line.value(QStringLiteral("position")).toInt());
                // The comparison gives a bool, which adds 1 or 0. The counters below work the same
                // way.
                withModifiers += !line.value(QStringLiteral("rpmGroups")).toArray().isEmpty();
                sets += !line.value(QStringLiteral("mainRPMNames")).toArray().isEmpty();
                byWeight += line.value(QStringLiteral("isSoldByWeight")).toInt() == 1;
                withNotes += line.value(QStringLiteral("cookingNote")).isString();
                withCookingTypes += !line.value(QStringLiteral("cookingType")).toArray().isEmpty();
            }
        }
    }
    // New receipts, additions, aborts and table updates: each kind has to turn up at least once.
    QCOMPARE(kinds.size(), 4);
    QCOMPARE(positions, (QSet<int>{1, 2, 3}));
    // The sets must match exactly. A station added to the menu has to be added here, and one that
    // no generated line uses fails the test too.
    QCOMPARE(stationNames,
             (QSet<QString>{QStringLiteral("Kitchen"), QStringLiteral("Grill"),
                            QStringLiteral("Bar"), QStringLiteral("Pizza"),
                            QStringLiteral("Desserts")}));
    QCOMPARE(saleTypes.size(), 3);
    QVERIFY(multiStation > 0);
    QVERIFY(withModifiers > 0);
    QVERIFY(sets > 0);
    QVERIFY(byWeight > 0);
    QVERIFY(withNotes > 0);
    QVERIFY(withCookingTypes > 0);
}

// The stream must depend on the seed and the settings alone. Anything taken from the clock or a
// shared random source would make the first comparison fail.
void tst_PosSim::sameSeedGivesSameStream()
{
    // Makes a fresh generator on each call, so nothing is carried over between the streams being
    // compared.
    auto stream = [](quint32 seed) {
        OrderGenerator generator(seeded(seed));
        QStringList texts;
        for (int i = 0; i < 60; ++i)
            texts.append(compact(generator.next()));
        return texts;
    };
    QCOMPARE(stream(11), stream(11));
    QVERIFY(stream(11) != stream(12));

    // Receipt ids and client ids never repeat within a stream of new receipts.
    OrderGenerator generator(seeded(5));
    QSet<QString> cids;
    QSet<qint64> ids;
    for (int i = 0; i < 100; ++i) {
        // Calls newReceipt() directly, because next() would mix in additions and aborts, which
        // repeat the ids of earlier receipts.
        const QJsonObject first = generator.newReceipt()
                                          .value(QStringLiteral("payload"))
                                          .toArray()
                                          .first()
                                          .toObject();
        cids.insert(first.value(QStringLiteral("receiptCid")).toString());
        ids.insert(first.value(QStringLiteral("receiptId")).toInteger());
    }
    // A set drops duplicates, so a size of 100 after 100 inserts means that no id came twice.
    QCOMPARE(cids.size(), 100);
    QCOMPARE(ids.size(), 100);
}

// Replays a stream into the book and checks each addition against the receipt it names: same
// header, same cid, fresh station hashes and no cancelled lines. Aborts match neither branch and
// pass by; they have a test of their own.
void tst_PosSim::additionsReuseTheReceipt()
{
    OrderGenerator generator(seeded(21));
    ReceiptBook book;
    int additions = 0;
    for (int i = 0; i < 400; ++i) {
        const QJsonObject message = generator.next();
        const OrderGenerator::Kind kind = generator.lastKind();
        if (kind == OrderGenerator::Kind::TableUpdate) {
            // In a table update the payload is a single object; in the other kinds it is an array
            // of blocks.
            const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
            const QString cid = payload.value(QStringLiteral("receiptCid")).toString();
            QVERIFY(book.receipts.contains(cid));
            // The stored header has to follow the rename, because the next addition is compared
            // with it, table name included.
            book.receipts[cid].header.insert(QStringLiteral("tableName"),
                                             payload.value(QStringLiteral("tableName")));
            continue;
        }
        const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
        const QString cid
                = payload.first().toObject().value(QStringLiteral("receiptCid")).toString();
        if (kind == OrderGenerator::Kind::NewReceipt) {
            // Has to come before the line below, where operator[] would create the entry and make
            // the cid look known.
            QVERIFY2(!book.receipts.contains(cid), "a new receipt reused a cid");
            ReceiptBook::Receipt &receipt = book.receipts[cid];
            // The first block stands for the receipt here; additions are compared with this header
            // block by block.
            receipt.header = ReceiptBook::header(payload.first().toObject());
            for (const QJsonValue &block : payload)
                QVERIFY(!book.stationHashes.contains(
                        block.toObject().value(QStringLiteral("stationHash")).toString()));
            book.addBlocks(receipt, payload);
        } else if (kind == OrderGenerator::Kind::AddStations) {
            ++additions;
            QVERIFY2(book.receipts.contains(cid), "an addition to an unknown receipt");
            ReceiptBook::Receipt &receipt = book.receipts[cid];
            for (const QJsonValue &value : payload) {
                const QJsonObject block = value.toObject();
                // Every block repeats the receipt's header, with the table as last renamed.
                QCOMPARE(ReceiptBook::header(block), receipt.header);
                QCOMPARE(block.value(QStringLiteral("receiptCid")).toString(), cid);
                QVERIFY2(!book.stationHashes.contains(
                                 block.value(QStringLiteral("stationHash")).toString()),
                         "an addition reused a station hash");
                for (const QJsonObject &line : lines(block))
                    QVERIFY(!line.value(QStringLiteral("isAbort")).toBool());
            }
            book.addBlocks(receipt, payload);
        }
    }
    // Makes sure the branch for additions was really taken often enough to mean something.
    QVERIFY(additions > 10);

    // Directly: an addition right after a receipt belongs to that receipt.
    OrderGenerator single(seeded(8));
    // With a single receipt in the generator, the addition has just one it can belong to, so the
    // cids can be compared without a book.
    const QJsonObject receipt = single.newReceipt();
    const QJsonObject addition = single.addStations();
    auto cidOf = [](const QJsonObject &message) {
        return message.value(QStringLiteral("payload"))
                .toArray()
                .first()
                .toObject()
                .value(QStringLiteral("receiptCid"));
    };
    QCOMPARE(cidOf(addition), cidOf(receipt));
    QVERIFY(orderProblems(addition).isEmpty());
}

// Follows each abort back to the block and lines it cancels and keeps count, so that several
// aborts together cannot take back more than was ordered.
void tst_PosSim::abortBlocksCancelEarlierLines()
{
    GeneratorSettings settings = seeded(99);
    // A share of 0.3 over 400 messages asks for about 120 aborts, far more than the 20 the last
    // check wants.
    settings.abortShare = 0.3;
    OrderGenerator generator(settings);
    ReceiptBook book;
    int aborts = 0;
    for (int i = 0; i < 400; ++i) {
        const QJsonObject message = generator.next();
        const OrderGenerator::Kind kind = generator.lastKind();
        // Renames can be left out because the table name is not among the values compared here.
        if (kind == OrderGenerator::Kind::TableUpdate)
            continue;
        const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
        const QString cid
                = payload.first().toObject().value(QStringLiteral("receiptCid")).toString();
        if (kind != OrderGenerator::Kind::Abort) {
            QVERIFY(!isAbortMessage(message));
            // Creates the receipt if the cid is new and adds to it otherwise, so new receipts and
            // additions need no separate branches.
            book.addBlocks(book.receipts[cid], payload);
            continue;
        }
        ++aborts;
        QVERIFY(isAbortMessage(message));
        QVERIFY(OrderGenerator::describe(message).startsWith(QStringLiteral("abort")));
        // An abort is about one station: it carries a single block, which repeats the hash of the
        // block it cancels from.
        QCOMPARE(payload.size(), 1);
        QVERIFY2(book.receipts.contains(cid), "an abort for an unknown receipt");
        const QJsonObject block = payload.first().toObject();
        const QString hash = block.value(QStringLiteral("stationHash")).toString();
        // The two contains() checks come first on purpose: operator[] on the next line would
        // quietly create an empty receipt or block.
        QVERIFY2(book.receipts[cid].blocks.contains(hash), "an abort for an unknown block");
        // A reference, not a copy, so the cancelled counts below last until the next abort of the
        // same block.
        ReceiptBook::Block &earlier = book.receipts[cid].blocks[hash];
        QCOMPARE(block.value(QStringLiteral("stationId")),
                 earlier.station.value(QStringLiteral("stationId")));
        QCOMPARE(block.value(QStringLiteral("stationName")),
                 earlier.station.value(QStringLiteral("stationName")));
        QVERIFY(!lines(block).isEmpty());
        for (const QJsonObject &line : lines(block)) {
            const QString productHash = line.value(QStringLiteral("productHash")).toString();
            QVERIFY2(earlier.lines.contains(productHash), "an abort line for an unknown product");
            ReceiptBook::Line &ordered = earlier.lines[productHash];
            // "count" is missing from these keys because it may differ: an abort can take back a
            // part of a line.
            for (const char *key : {"product_id", "rp_cid", "name", "position"})
                QCOMPARE(line.value(QLatin1String(key)), ordered.line.value(QLatin1String(key)));
            // With 3 ordered, aborts of 2 and then 1 pass; one more of 1 would make 4 and fail.
            ordered.cancelled += line.value(QStringLiteral("count")).toInt();
            QVERIFY2(ordered.cancelled <= ordered.line.value(QStringLiteral("count")).toInt(),
                     "more cancelled than ordered");
        }
    }
    QVERIFY(aborts > 20);
}

// Checks the form of a rename and that it makes sense at its place in the stream: the receipt is
// known, is eaten at a table, and really gets another table name.
void tst_PosSim::tableUpdatesRenameDineInReceipts()
{
    GeneratorSettings settings = seeded(17);
    settings.tableUpdateShare = 0.3;
    OrderGenerator generator(settings);
    QHash<QString, QJsonObject> receipts; // cid -> first block
    int renames = 0;
    for (int i = 0; i < 300; ++i) {
        const QJsonObject message = generator.next();
        if (generator.lastKind() != OrderGenerator::Kind::TableUpdate) {
            const QJsonObject first
                    = message.value(QStringLiteral("payload")).toArray().first().toObject();
            // Later orders for the same cid replace the entry with their own first block, so the
            // entry holds the header as last sent.
            receipts.insert(first.value(QStringLiteral("receiptCid")).toString(), first);
            continue;
        }
        ++renames;
        // Exactly "type" and "payload", and below exactly two keys in the payload: a rename that
        // also carried a sender or brand would fail.
        QCOMPARE(message.size(), 2);
        QCOMPARE(message.value(QStringLiteral("type")).toString(), QStringLiteral("tableUpdate"));
        const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
        QCOMPARE(payload.size(), 2);
        QVERIFY(payload.value(QStringLiteral("tableName")).isString());
        const QString cid = payload.value(QStringLiteral("receiptCid")).toString();
        QVERIFY2(receipts.contains(cid), "a rename of an unknown receipt");
        QCOMPARE(receipts[cid].value(QStringLiteral("saleType")).toString(),
                 QStringLiteral("Dine in"));
        QVERIFY(payload.value(QStringLiteral("tableName"))
                != receipts[cid].value(QStringLiteral("tableName")));
        // The new name is kept, so a second rename is compared with the first one and not with the
        // name on the original order.
        receipts[cid].insert(QStringLiteral("tableName"),
                             payload.value(QStringLiteral("tableName")));
    }
    QVERIFY(renames > 20);
}

// An empty object is how the generator says that there is nothing to send. MessageSender's source
// uses the same sign for its end, as senderRespectsItsBounds() shows.
void tst_PosSim::nothingToBuildOnGivesNoMessage()
{
    OrderGenerator generator;
    QVERIFY(generator.addStations().isEmpty());
    QVERIFY(generator.abortLines().isEmpty());
    QVERIFY(generator.tableUpdate().isEmpty());

    // With only cancellations asked for, the stream still starts with a receipt to cancel from.
    GeneratorSettings onlyAborts;
    // Asks for aborts alone. The first message cannot be one, as nothing has been ordered yet, so
    // next() has to fall back to a new receipt; the second can then cancel from it.
    onlyAborts.abortShare = 1.0;
    OrderGenerator cancelling(onlyAborts);
    const QJsonObject first = cancelling.next();
    QCOMPARE(cancelling.lastKind(), OrderGenerator::Kind::NewReceipt);
    QVERIFY(!isAbortMessage(first));
    QVERIFY(isAbortMessage(cancelling.next()));
    QCOMPARE(cancelling.lastKind(), OrderGenerator::Kind::Abort);
}

// Ties the generator to the class that reads orders, so a change of format on one side alone fails
// here.
void tst_PosSim::generatedOrdersAreAcceptedByTheOrderParser()
{
    // The display's own reading of an "order" message, fed the bytes the sender would post.
    OrderGenerator generator(seeded(31));
    int parsedCount = 0;
    for (int i = 0; i < 200; ++i) {
        const QJsonObject message = generator.next();
        if (generator.lastKind() == OrderGenerator::Kind::TableUpdate)
            continue;
        // Passes through text and back, so the parser sees what would survive the wire, not values
        // that exist in memory alone.
        const QJsonObject wire
                = QJsonDocument::fromJson(QJsonDocument(message).toJson(QJsonDocument::Compact))
                          .object();
        QString error;
        const std::optional<Order> order
                = Order::fromMessage(wire, QStringLiteral("manual"), &error);
        QVERIFY2(order.has_value(), qPrintable(QStringLiteral("message %1: %2").arg(i).arg(error)));
        ++parsedCount;
        const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
        const QJsonObject first = payload.first().toObject();
        QCOMPARE(order->cid, first.value(QStringLiteral("receiptCid")).toString());
        // The id is a number in the message but text in Order, so it is turned into text for the
        // comparison.
        QCOMPARE(order->id, QString::number(first.value(QStringLiteral("receiptId")).toInteger()));
        QCOMPARE(order->stations.size(), payload.size());
        for (qsizetype s = 0; s < payload.size(); ++s) {
            const QJsonObject block = payload.at(s).toObject();
            QCOMPARE(order->stations.at(s).stationHash,
                     block.value(QStringLiteral("stationHash")).toString());
            // Order marks cancellation per station, while the generator knows it per message, so
            // each station of an abort has to carry the mark.
            QCOMPARE(order->stations.at(s).isAbort,
                     generator.lastKind() == OrderGenerator::Kind::Abort);
        }
    }
    // Table updates are skipped, so fewer than 200 are parsed; this makes sure that the skipping
    // did not leave too little.
    QVERIFY(parsedCount > 150);
}

void tst_PosSim::messageFilesAreRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("error");
    QTest::newRow("one object") << QByteArray(R"({"type":"test","payload":"POS 1"})") << 1
                                << QString();
    // "type" is all the reader asks for at this stage: the second message passes without a
    // payload.
    QTest::newRow("array") << QByteArray(R"([{"type":"test","payload":"a"},{"type":"order"}])") << 2
                           << QString();
    QTest::newRow("not JSON") << QByteArray("{\"type\":") << 0 << QStringLiteral("not JSON");
    QTest::newRow("no type") << QByteArray(R"({"payload":1})") << 0 << QStringLiteral("message 1");
    // Messages are counted from 1. One bad entry refuses the whole file: the first message is
    // fine, yet none is returned.
    QTest::newRow("type not a string")
            << QByteArray(R"([{"type":"test"},{"type":3}])") << 0 << QStringLiteral("message 2");
    QTest::newRow("number in array")
            << QByteArray(R"([{"type":"test"},5])") << 0 << QStringLiteral("message 2");
    // A file without a message is an error as well, so it cannot be mistaken for one that was read
    // and sent.
    QTest::newRow("empty array") << QByteArray("[]") << 0 << QStringLiteral("no message");
}

// The error column holds a piece of the text, not all of it. An error has to start with the file's
// name, so that a reader giving several files knows which one to mend.
void tst_PosSim::messageFilesAreRead()
{
    QFETCH(QByteArray, text);
    QFETCH(int, messages);
    QFETCH(QString, error);
    const MessageFileReader::Result result
            = MessageFileReader::parse(text, QStringLiteral("f.json"));
    QCOMPARE(result.messages.size(), messages);
    if (error.isEmpty()) {
        QVERIFY(result.error.isEmpty());
    } else {
        QVERIFY2(result.error.startsWith(QStringLiteral("f.json: ")), qPrintable(result.error));
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
    }

    // The same through read(), for a file that cannot be opened: its path has to be in the error.
    const MessageFileReader::Result missing
            = MessageFileReader::read({QStringLiteral("/nonexistent/kds/sample.json")});
    QVERIFY(missing.error.contains(QStringLiteral("/nonexistent/kds/sample.json")));
}

// Compares generated lines with the menu they were drawn from, to see that a note or modifier
// belongs to the dish it is printed under.
void tst_PosSim::dishesKeepTheirOwnModifiersAndNotes()
{
    QHash<int, MenuCatalog::Dish> dishes;
    const MenuCatalog menu;
    for (const MenuCatalog::Station &station : menu.stations()) {
        // The dishes of all stations go into one table, so product ids have to be unique across
        // the menu; a repeated one would replace the earlier dish and give false failures.
        for (const MenuCatalog::Dish &dish : station.dishes)
            dishes.insert(dish.productId, dish);
    }
    int notes = 0, modifiers = 0;
    for (quint32 seed : {1u, 2u, 3u}) {
        OrderGenerator generator(seeded(seed));
        for (int i = 0; i < 300; ++i) {
            const QJsonObject message = generator.next();
            if (generator.lastKind() == OrderGenerator::Kind::TableUpdate)
                continue;
            for (const QJsonValue &block : message.value(QStringLiteral("payload")).toArray()) {
                for (const QJsonValue &value : block[QStringLiteral("list")].toArray()) {
                    const QJsonObject line = value.toObject();
                    const int id = line.value(QStringLiteral("product_id")).toInt();
                    QVERIFY2(dishes.contains(id), qPrintable(QString::number(id)));
                    const MenuCatalog::Dish &dish = dishes[id];
                    const QJsonValue note = line.value(QStringLiteral("cookingNote"));
                    // Null means that the line has no note, which is fine for any dish.
                    if (note.isString()) {
                        ++notes;
                        QVERIFY2(dish.notes.contains(note.toString()),
                                 qPrintable(dish.name + QStringLiteral(": ") + note.toString()));
                    }
                    // The ids from all the dish's groups go into one set, so the test asks whether
                    // a modifier belongs to the dish, not whether it came in the right group.
                    QSet<int> own;
                    for (const MenuCatalog::ModifierGroup &group : dish.modifierGroups) {
                        for (const MenuCatalog::Ingredient &ingredient : group.ingredients)
                            own.insert(ingredient.id);
                    }
                    // Reads "rpmsGroups" because its entries carry ids; the pairs in "rpmGroups"
                    // have none to look up.
                    for (const QJsonValue &group : line.value(QStringLiteral("rpmsGroups")).toArray()) {
                        for (const QJsonValue &rpm : group[QStringLiteral("rpms")].toArray()) {
                            ++modifiers;
                            const int modifier = rpm[QStringLiteral("id")].toInt();
                            QVERIFY2(own.contains(modifier),
                                     qPrintable(QStringLiteral("%1 with modifier %2")
                                                        .arg(dish.name)
                                                        .arg(modifier)));
                        }
                    }
                }
            }
        }
    }
    // The stream must have exercised both, or the checks above proved nothing.
    QVERIFY(notes > 20);
    QVERIFY(modifiers > 20);
}

// Collects the order numbers in the sample files and checks that the generator stays clear of
// them.
void tst_PosSim::orderNumbersNeverMeetTheSamples()
{
    QSet<QString> sampleNumbers;
    const QList<QJsonObject> samples = sampleMessages();
    QVERIFY(!samples.isEmpty());
    for (const QJsonObject &message : samples) {
        // Table updates and test messages have no array as payload, so this loop simply does
        // nothing for them.
        for (const QJsonValue &block : message.value(QStringLiteral("payload")).toArray()) {
            const QJsonValue number = block[QStringLiteral("orderNumber")];
            // Goes through QVariant so that a number and the same number written as text end up
            // alike and are found to clash.
            if (!number.isUndefined())
                sampleNumbers.insert(number.toVariant().toString());
        }
    }
    // An empty set would let the checks below pass without having compared anything.
    QVERIFY(!sampleNumbers.isEmpty());
    OrderGenerator generator(seeded(4));
    for (int i = 0; i < 300; ++i) {
        const QJsonObject message = generator.next();
        // Additions and aborts repeat the number of their receipt, so the new receipts are enough.
        if (generator.lastKind() != OrderGenerator::Kind::NewReceipt)
            continue;
        // Looks at the first block alone, since the order number is part of the header that the
        // blocks of a receipt share.
        const QString number = message.value(QStringLiteral("payload"))[0][QStringLiteral("orderNumber")]
                                       .toVariant()
                                       .toString();
        QVERIFY2(!sampleNumbers.contains(number), qPrintable(number));
    }
}

// Builds the two message lists here, so the test can treat samples and generated messages alike.
// The generated list still holds other kinds, which the test filters by "type".
void tst_PosSim::portionsNameTheirUnit_data()
{
    QTest::addColumn<QList<QJsonObject>>("messages");
    const QList<QJsonObject> samples = sampleMessages();
    QVERIFY(!samples.isEmpty());
    QList<QJsonObject> generated;
    OrderGenerator generator(seeded(5));
    for (int i = 0; i < 300; ++i)
        generated.append(generator.next());
    QTest::newRow("samples") << samples;
    QTest::newRow("generator") << generated;
}

// The board shows a portion as given ("Lemonade / Portion: 0.5"), so a bare number other
// than one portion leaves the cook guessing; a weight gets its unit from the display.
void tst_PosSim::portionsNameTheirUnit()
{
    QFETCH(QList<QJsonObject>, messages);
    // Matches digits with an optional fraction after a point or comma: "0.5", "1,5" and "2" are
    // bare, while "0.5 l" is not.
    static const QRegularExpression bareNumber(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
    int portions = 0;
    for (const QJsonObject &message : std::as_const(messages)) {
        if (message.value(QStringLiteral("type")).toString() != QLatin1String("order"))
            continue;
        for (const QJsonValue &block : message.value(QStringLiteral("payload")).toArray()) {
            for (const QJsonValue &value : block[QStringLiteral("list")].toArray()) {
                const QJsonObject line = value.toObject();
                const QString portion = line.value(QStringLiteral("portionSize")).toString();
                // Two cases may be bare: a dish sold by weight, whose unit the display adds, and
                // exactly one portion.
                if (line.value(QStringLiteral("isSoldByWeight")).toInt() == 1
                    || portion == QLatin1String("1"))
                    continue;
                // Counted after the exceptions, so the last check proves that lines were really
                // tested and not all skipped.
                ++portions;
                QVERIFY2(!bareNumber.match(portion).hasMatch(),
                         qPrintable(line.value(QStringLiteral("name")).toString()
                                    + QStringLiteral(": ") + portion));
            }
        }
    }
    // Lines with a portion were there to be checked.
    QVERIFY(portions > 0);
}

// Reads the sample files through MessageFileReader, as the simulator would, and replays them into
// a ReceiptBook. A new sample has to fit in by its file name: sorted before the order it refers
// to, it fails.
void tst_PosSim::samplesFormOneStory()
{
    const QString dir = samplesDir();
    QVERIFY2(!dir.isEmpty(), "samples folder not found");
    QStringList paths;
    for (const QString &name :
         QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        paths.append(QDir(dir).filePath(name));
    QVERIFY(paths.size() >= 4);
    // read() returns the messages of the files in one list, in the order of the paths.
    const MessageFileReader::Result read = MessageFileReader::read(paths);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));

    // The files, in name order, tell one story: every addition, cancellation and rename
    // refers to a receipt, block and lines sent before it.
    ReceiptBook book;
    // Collects the message types met, plus "abort" and "addition" as marks of this test's own;
    // both travel as type "order".
    QSet<QString> types;
    for (const QJsonObject &message : read.messages) {
        const QString type = message.value(QStringLiteral("type")).toString();
        types.insert(type);
        if (type == QLatin1String("tableUpdate")) {
            QVERIFY(book.receipts.contains(message.value(QStringLiteral("payload"))
                                                   .toObject()
                                                   .value(QStringLiteral("receiptCid"))
                                                   .toString()));
            continue;
        }
        // A test message has a plain string as payload, so it has to be dealt with before the
        // checks for orders.
        if (type == QLatin1String("test")) {
            QVERIFY(message.value(QStringLiteral("payload")).isString());
            continue;
        }
        const QStringList problems = orderProblems(message);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        QString error;
        QVERIFY2(Order::fromMessage(message, QStringLiteral("manual"), &error).has_value(),
                 qPrintable(error));
        const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
        const QString cid
                = payload.first().toObject().value(QStringLiteral("receiptCid")).toString();
        if (isAbortMessage(message)) {
            const QJsonObject block = payload.first().toObject();
            // operator[] makes empty entries for an unknown receipt or block, so a wrong reference
            // shows up just below, where the product hash is not found.
            const auto &earlier
                    = book.receipts[cid]
                              .blocks[block.value(QStringLiteral("stationHash")).toString()];
            for (const QJsonObject &line : lines(block)) {
                const QString hash = line.value(QStringLiteral("productHash")).toString();
                QVERIFY2(earlier.lines.contains(hash), qPrintable(hash));
                QCOMPARE(line.value(QStringLiteral("rp_cid")),
                         earlier.lines[hash].line.value(QStringLiteral("rp_cid")));
            }
            types.insert(QStringLiteral("abort"));
        } else {
            // Has to be asked before the next step, because operator[] there creates the receipt
            // and would make each order look like an addition.
            if (book.receipts.contains(cid))
                types.insert(QStringLiteral("addition"));
            book.addBlocks(book.receipts[cid], payload);
        }
    }
    // The comparison is exact: the samples must show each of the five cases, and a new message
    // type has to be added here.
    QCOMPARE(types,
             (QSet<QString>{QStringLiteral("order"), QStringLiteral("tableUpdate"),
                            QStringLiteral("test"), QStringLiteral("abort"),
                            QStringLiteral("addition")}));
}

// Success is narrow: status 200 and an object with "success" as the boolean true and nothing else.
// The rows go wrong in one respect at a time, while the spacing of the JSON does not matter.
void tst_PosSim::successReplyIsRecognised_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::newRow("display's success") << 200 << QByteArray("{\"success\" : true}") << true;
    QTest::newRow("compact success") << 200 << QByteArray("{\"success\":true}") << true;
    QTest::newRow("error reply") << 500
                                 << QByteArray("{\"success\" : false, \"errorMessage\":\"x\"}")
                                 << false;
    QTest::newRow("success false") << 200 << QByteArray("{\"success\" : false}") << false;
    QTest::newRow("success as text") << 200 << QByteArray("{\"success\" : \"true\"}") << false;
    QTest::newRow("extra key") << 200 << QByteArray("{\"success\":true,\"name\":\"k\"}") << false;
    QTest::newRow("options reply") << 200 << QByteArray("Ok") << false;
    QTest::newRow("empty body") << 200 << QByteArray() << false;
    // Other codes in the 200 range do not count, even with the right body.
    QTest::newRow("other 2xx") << 201 << QByteArray("{\"success\" : true}") << false;
    // Status 0 is how a result says that no HTTP reply came at all.
    QTest::newRow("no reply") << 0 << QByteArray() << false;
}

// Checks the static rule and the text built on it together: failureText() is empty for a success
// and for nothing else.
void tst_PosSim::successReplyIsRecognised()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QCOMPARE(SendResult::isSuccessReply(status, body), success);
    SendResult result;
    result.httpStatus = status;
    result.body = body;
    // Set for each row, also the successful ones, so an error text by itself must not turn a
    // success into a failure.
    result.transportError = QStringLiteral("Connection refused");
    QCOMPARE(result.failureText().isEmpty(), success);
    if (!success && status != 0)
        QVERIFY(result.failureText().startsWith(QStringLiteral("HTTP %1").arg(status)));
    // With no reply to quote, the transport error is what the text has to show.
    if (status == 0)
        QVERIFY(result.failureText().contains(QStringLiteral("Connection refused")));
}

void tst_PosSim::summaryCountsAndPercentiles_data()
{
    QTest::addColumn<QList<double>>("latencies"); // negative: no HTTP reply
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("succeeded");
    QTest::addColumn<double>("p50");
    QTest::addColumn<double>("p99");

    // Sorted, the values are 1 to 5. The median is the third, 3, and it belongs to the reply with
    // status 500: a refused message still has a latency. Without it 1, 2, 4, 5 would give 2. For
    // p99, 0.99 times 5 is 4.95, rounded up to the fifth value, 5.
    QTest::newRow("five, unordered") << QList<double>{5, 1, 3, 2, 4}
                                     << QList<int>{200, 200, 500, 200, 200} << 4 << 3.0 << 5.0;
    QList<double> hundred;
    QList<int> ok100;
    // Added from 100 down to 1, so a summary that forgot to sort would give wrong percentiles.
    for (int i = 100; i >= 1; --i) {
        hundred.append(i);
        ok100.append(200);
    }
    QTest::newRow("one to hundred") << hundred << ok100 << 100 << 50.0 << 99.0;
    QTest::newRow("single") << QList<double>{7.5} << QList<int>{200} << 1 << 7.5 << 7.5;
    // The two results with status 0 are left out, which leaves 2 and 4. Half of two values is the
    // first one, 2; a summary that averaged the middle pair would give 3.
    QTest::newRow("no-reply ones have no latency")
            << QList<double>{1000, 2, 1000, 4} << QList<int>{0, 200, 0, 200} << 2 << 2.0 << 4.0;
}

void tst_PosSim::summaryCountsAndPercentiles()
{
    QFETCH(QList<double>, latencies);
    QFETCH(QList<int>, statuses);
    QFETCH(int, succeeded);
    QFETCH(double, p50);
    QFETCH(double, p99);
    SendSummary summary;
    // Without results there is no percentile, and the optional is empty rather than 0.
    QVERIFY(!summary.latencyPercentile(50));
    for (qsizetype i = 0; i < latencies.size(); ++i) {
        SendResult result;
        result.httpStatus = statuses.at(i);
        result.body = statuses.at(i) == 200 ? QByteArray("{\"success\" : true}") : QByteArray();
        // Set for failed results too, so it is the status that has to keep them out of the
        // percentiles.
        result.latencyMs = latencies.at(i);
        summary.add(result);
    }
    QCOMPARE(summary.sent(), int(latencies.size()));
    QCOMPARE(summary.succeeded(), succeeded);
    QCOMPARE(summary.failed(), int(latencies.size()) - succeeded);
    // If a percentile is missing, -1 takes its place, which no row expects, so the test fails with
    // a readable value.
    QCOMPARE(summary.latencyPercentile(50).value_or(-1), p50);
    QCOMPARE(summary.latencyPercentile(99).value_or(-1), p99);
    QVERIFY2(summary.text().startsWith(QStringLiteral("sent %1, succeeded %2, failed %3")
                                               .arg(latencies.size())
                                               .arg(succeeded)
                                               .arg(latencies.size() - succeeded)),
             qPrintable(summary.text()));
    // Latencies are printed with one decimal: 99 becomes "p99 99.0 ms".
    QVERIFY2(summary.text().contains(QStringLiteral("p99 %1 ms").arg(p99, 0, 'f', 1)),
             qPrintable(summary.text()));
}

// Plays six scripted replies, good and bad, and checks both ends: what the sender reports for each
// message and what the display received.
void tst_PosSim::senderReportsEveryNonSuccessReply()
{
    FakeDisplay display({{200, "{\"success\" : true}", false},
                         {500, "{\"success\" : false, \"errorMessage\":\"bad order\"}", false},
                         {200, "Ok", false},
                         {200, "{\"success\" : false}", false},
                         {201, "{\"success\" : true}", false},
                         {200, "{\"success\":true}", false}});
    QVERIFY(display.port() != 0);
    OrderGenerator generator(seeded(4));
    QList<QJsonObject> made;
    MessageSender sender(display.url());
    sender.setIntervalMs(0);
    sender.setCountLimit(6);
    QList<SendResult> results;
    // Results are copied as they arrive, so each one can be compared with its message after the
    // run.
    connect(&sender, &MessageSender::replied, this,
            [&results](const SendResult &result) { results.append(result); });
    QSignalSpy finished(&sender, &MessageSender::finished);
    // The sender asks this function whenever it needs a message. A copy of each one is kept in
    // made, to compare with the results and with what the display saw.
    sender.start([&] {
        made.append(generator.next());
        return made.last();
    });
    QVERIFY(finished.wait(10000));
    // The end is announced once, however the last reply turned out.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!sender.isRunning());

    QCOMPARE(sender.summary().sent(), 6);
    QCOMPARE(sender.summary().succeeded(), 2);
    QCOMPARE(sender.summary().failed(), 4);
    QCOMPARE(results.size(), 6);
    // The same order as the script above. Just the first and the last are successes: the others
    // have a wrong status, a wrong body, or "success" set to false.
    const QList<int> statuses{200, 500, 200, 200, 201, 200};
    const QList<bool> successes{true, false, false, false, false, true};
    for (int i = 0; i < 6; ++i) {
        // Messages are numbered from 1, the numbering seen in the runner's output as "#2 FAILED".
        QCOMPARE(results.at(i).sequence, i + 1);
        QCOMPARE(results.at(i).httpStatus, statuses.at(i));
        QCOMPARE(results.at(i).succeeded(), successes.at(i));
        QCOMPARE(results.at(i).message, made.at(i));
    }
    QVERIFY(results.at(1).failureText().contains(QStringLiteral("bad order")));

    // The display saw POSTs of JSON, in the order they were made.
    QCOMPARE(display.received().size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(display.received().at(i).method, QHttpServerRequest::Method::Post);
        QCOMPARE(display.received().at(i).contentType, QByteArrayLiteral("application/json"));
        QCOMPARE(display.received().at(i).message, made.at(i));
    }
}

void tst_PosSim::senderReportsSilenceAndRefusal()
{
    // A display that never answers the first message: it times out, the next one still goes.
    FakeDisplay silent({{200, {}, true}});
    // The script has one silent entry, so the second message meets the default success.
    MessageSender sender(silent.url());
    sender.setIntervalMs(0);
    // Short, to keep the test quick, and looked for in the failure text below: a timeout has to
    // say how long was waited.
    sender.setTimeoutMs(300);
    sender.setCountLimit(2);
    QList<SendResult> results;
    connect(&sender, &MessageSender::replied, this,
            [&results](const SendResult &result) { results.append(result); });
    QSignalSpy finished(&sender, &MessageSender::finished);
    sender.start([] { return OrderGenerator::testMessage(QStringLiteral("POS 1")); });
    QVERIFY(finished.wait(10000));
    QCOMPARE(results.size(), 2);
    // A timeout is no HTTP reply, so the status is 0, the same as for a refused connection.
    QCOMPARE(results.at(0).httpStatus, 0);
    QVERIFY2(results.at(0).failureText().contains(QStringLiteral("300 ms")),
             qPrintable(results.at(0).failureText()));
    QVERIFY(results.at(1).succeeded());

    // Nobody listening at all.
    quint16 closedPort = 0;
    {
        // Opens a port just to learn a free number. The server is closed again at the end of this
        // block, before the sender is made, so its connections are refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        closedPort = probe.serverPort();
    }
    MessageSender refused(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    refused.setIntervalMs(0);
    refused.setCountLimit(3);
    QSignalSpy refusedDone(&refused, &MessageSender::finished);
    refused.start([] { return OrderGenerator::testMessage(QStringLiteral("POS 1")); });
    QVERIFY(refusedDone.wait(10000));
    // Refused messages count as sent and as failed, and they do not stop the run before its limit.
    QCOMPARE(refused.summary().sent(), 3);
    QCOMPARE(refused.summary().failed(), 3);
    // Three results are there, but none with an HTTP reply, so there is nothing to take a
    // percentile of.
    QVERIFY(!refused.summary().latencyPercentile(50));
}

// Each row lets another limit end the run. A duration of 0 means no time limit, and an interval of
// 0 no pause.
void tst_PosSim::senderRespectsItsBounds_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("supply"); // messages the source gives before running dry; -1 endless
    QTest::addColumn<int>("parallel");
    QTest::addColumn<int>("interval");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("expected"); // -1: some, but fewer than count

    QTest::newRow("count, one at a time") << qint64(5) << -1 << 1 << 0 << qint64(0) << 5;
    QTest::newRow("count, several at once") << qint64(9) << -1 << 4 << 0 << qint64(0) << 9;
    QTest::newRow("paced count") << qint64(3) << -1 << 1 << 20 << qint64(0) << 3;
    // The source has two messages though ten are allowed, so it is the source that ends the run.
    QTest::newRow("source runs dry") << qint64(10) << 2 << 1 << 0 << qint64(0) << 2;
    // At one message each 25 ms, 300 ms have room for about 12, far below the count of 100000. The
    // exact number depends on the machine, hence the -1.
    QTest::newRow("duration") << qint64(100000) << -1 << 1 << 25 << qint64(300) << -1;
}

void tst_PosSim::senderRespectsItsBounds()
{
    QFETCH(qint64, count);
    QFETCH(int, supply);
    QFETCH(int, parallel);
    QFETCH(int, interval);
    QFETCH(qint64, duration);
    QFETCH(int, expected);

    FakeDisplay display;
    MessageSender sender(display.url());
    sender.setCountLimit(count);
    sender.setMaxInFlight(parallel);
    sender.setIntervalMs(interval);
    sender.setDurationMs(duration);
    QSignalSpy finished(&sender, &MessageSender::finished);
    int given = 0;
    // Returns an empty object once the supply is used up, which tells the sender that there is no
    // more. A supply of -1 skips that test and never runs dry.
    sender.start([&] {
        if (supply >= 0 && given >= supply)
            return QJsonObject();
        ++given;
        return OrderGenerator::testMessage(QString::number(given));
    });
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    // The display's own count has to agree, so no message is counted without being sent, or sent
    // twice.
    QCOMPARE(sender.summary().sent(), int(display.received().size()));
    QCOMPARE(sender.summary().failed(), 0);
    if (expected >= 0) {
        QCOMPARE(sender.summary().sent(), expected);
    } else {
        QVERIFY(sender.summary().sent() > 0);
        QVERIFY(sender.summary().sent() < count);
    }
    // Nothing more goes out after the end.
    const int after = int(display.received().size());
    // Keeps the event loop going for four more intervals of the duration row, time enough for a
    // timer left running to show itself.
    QTest::qWait(100);
    QCOMPARE(int(display.received().size()), after);
}

// Follows one well-formed status update through the listener: the HTTP answer, the signal, the
// decoded fields and the printed text.
void tst_PosSim::listenerDecodesStatusUpdate()
{
    TerminalListener listener;
    // Port 0 leaves the choice to the system; port() then tells which one it is.
    QVERIFY(listener.start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QVERIFY(listener.port() != 0);
    QSignalSpy spy(&listener, &TerminalListener::updateReceived);

    const auto [status, answer] = postTo(listener.port(), statusUpdateBody());
    QCOMPARE(status, 200);
    // Compared as JSON, so the spacing of the answer is left open.
    QCOMPARE(QJsonDocument::fromJson(answer).object(),
             (QJsonObject{{QStringLiteral("success"), true}}));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(listener.receivedCount(), 1);

    // The signal is recorded as a list of QVariant values, from which the update is taken out
    // again by its type.
    const auto update = spy.first().first().value<StatusUpdate>();
    QVERIFY(update.isReadable());
    QVERIFY2(update.problems().isEmpty(), qPrintable(update.problems().join(QLatin1Char(';'))));
    QCOMPARE(update.brand, QStringLiteral("Demo Bistro"));
    QCOMPARE(update.fn, QStringLiteral("kds"));
    QCOMPARE(update.ip, QStringLiteral("127.0.0.5"));
    // A number in the message but text in StatusUpdate, which leaves room for "null" and "?" in
    // the rows of the next test.
    QCOMPARE(update.orderId, QStringLiteral("1042"));
    QCOMPARE(update.orderCid, QStringLiteral("6b0d4c9e-2f1a"));
    // This is where the connection came from, not what the body claims: its "ip" field says
    // 127.0.0.5.
    QCOMPARE(update.from, QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(update.receivedAt.isValid());
    QCOMPARE(update.products.size(), 2);
    const StatusUpdate::Product &steak = update.products.at(0);
    QCOMPARE(steak.productHash, QStringLiteral("p7001ribeye1"));
    QCOMPARE(steak.productId, qint64(201));
    QCOMPARE(steak.receiptProductCid, QStringLiteral("2b3c4d5e"));
    QCOMPARE(steak.status, QStringLiteral("IN_PROGRESS"));
    // Negative values have to keep their sign.
    QCOMPARE(steak.cookingTimeDiff, qint64(-75));
    QCOMPARE(steak.cookingTime, qint64(675));
    QCOMPARE(steak.stationId, qint64(2));
    QCOMPARE(steak.count, qint64(1));
    QCOMPARE(steak.batchId, QStringLiteral("B7002"));
    // The groups themselves are not kept, just how many there were; the sample has one for the
    // first product and none for the second.
    QCOMPARE(steak.rpmGroupCount, 1);
    QCOMPARE(update.products.at(1).status, QStringLiteral("READY"));
    QCOMPARE(update.products.at(1).stationId, qint64(3));

    const QString text = update.toText();
    for (const QString &part :
         {QStringLiteral("order id 1042"), QStringLiteral("cid 6b0d4c9e-2f1a"),
          QStringLiteral("product_hash p7001ribeye1"), QStringLiteral("cookingTime_diff -75"),
          QStringLiteral("cookingTime 675"), QStringLiteral("station_id 2"),
          QStringLiteral("product_hash p7001lemon01"), QStringLiteral("READY")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in ") + text));
    // The products are printed in the order of the message.
    QVERIFY(text.indexOf(QStringLiteral("p7001ribeye1"))
            < text.indexOf(QStringLiteral("p7001lemon01")));
    // In the text a problem is marked with "! ", so an update without problems must not contain
    // that sign.
    QVERIFY(!text.contains(QLatin1Char('!')));
}

// Each row spoils one thing in the sample body. Readable means no more than that the body is a
// JSON object: wrong or missing fields are listed as problems, but the update still counts.
void tst_PosSim::listenerFlagsDeviations_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to"); // replaces the first occurrence of from; empty body: to
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("problem"); // empty: none expected
    QTest::addColumn<QString>("orderId");

    // Null is a legal id and shown as such, while an id of the wrong type in the next row becomes
    // "?".
    QTest::newRow("null id is allowed") << QByteArray("\"id\":1042") << QByteArray("\"id\":null")
                                        << true << QString() << QStringLiteral("null");
    QTest::newRow("id as text") << QByteArray("\"id\":1042") << QByteArray("\"id\":\"1042\"")
                                << true
                                << QStringLiteral("\"id\" should be an integer, is a string")
                                << QStringLiteral("?");
    QTest::newRow("not JSON") << QByteArray() << QByteArray("status: ready") << false
                              << QStringLiteral("not JSON") << QString();
    QTest::newRow("array body") << QByteArray() << QByteArray("[1,2]") << false
                                << QStringLiteral("not a JSON object") << QString();
    QTest::newRow("unknown status")
            << QByteArray("\"IN_PROGRESS\"") << QByteArray("\"DONE\"") << true
            << QStringLiteral("\"status\" \"DONE\"") << QStringLiteral("1042");
    QTest::newRow("time as text")
            << QByteArray("\"cookingTime_diff\":-75") << QByteArray("\"cookingTime_diff\":\"-75\"")
            << true
            << QStringLiteral("products[0].\"cookingTime_diff\" should be an integer, is a string")
            << QStringLiteral("1042");
    // The JSON type is right but the value is not whole, so the text says "is a number" where an
    // integer was wanted.
    QTest::newRow("fractional station")
            << QByteArray("\"station_id\":2") << QByteArray("\"station_id\":2.5") << true
            << QStringLiteral("products[0].\"station_id\" should be an integer, is a number")
            << QStringLiteral("1042");
    // The empty replacement deletes the field together with its comma, so the rest is still valid
    // JSON.
    QTest::newRow("missing hash") << QByteArray("\"product_hash\":\"p7001ribeye1\",")
                                  << QByteArray() << true
                                  << QStringLiteral("products[0].\"product_hash\" should be a "
                                                    "string, is missing")
                                  << QStringLiteral("1042");
    QTest::newRow("wrong fn") << QByteArray("\"fn\":\"kds\"") << QByteArray("\"fn\":\"pos\"")
                              << true << QStringLiteral("\"fn\" should be \"kds\"")
                              << QStringLiteral("1042");
    // Renames the key "data", so the order inside is not found and its id is shown as "?".
    QTest::newRow("no payload data")
            << QByteArray("\"payload\":{\"data\"") << QByteArray("\"payload\":{\"info\"") << true
            << QStringLiteral("payload.\"data\" should be an object, is "
                              "missing")
            << QStringLiteral("?");
}

void tst_PosSim::listenerFlagsDeviations()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, readable);
    QFETCH(QString, problem);
    QFETCH(QString, orderId);

    QByteArray body = to;
    // An empty from means that the replacement is the whole body, for the rows that are not an
    // update at all.
    if (!from.isEmpty()) {
        body = statusUpdateBody();
        const qsizetype at = body.indexOf(from);
        // Fails the row if the piece to replace is no longer in the sample, instead of testing an
        // unchanged body.
        QVERIFY(at >= 0);
        body.replace(at, from.size(), to);
    }
    TerminalListener listener;
    QVERIFY(listener.start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QSignalSpy spy(&listener, &TerminalListener::updateReceived);
    const auto [status, answer] = postTo(listener.port(), body);
    // Unreadable bodies are signalled too, so the user gets to see them.
    QCOMPARE(spy.size(), 1);
    const auto update = spy.first().first().value<StatusUpdate>();
    QCOMPARE(update.isReadable(), readable);
    // A readable update is acknowledged as a terminal would; garbage is refused.
    QCOMPARE(status, readable ? 200 : 400);
    // The answer follows readability alone: an update with problems is still acknowledged.
    QCOMPARE(QJsonDocument::fromJson(answer).object().value(QStringLiteral("success")).toBool(),
             readable);
    if (problem.isEmpty()) {
        QVERIFY2(update.problems().isEmpty(), qPrintable(update.problems().join(QLatin1Char(';'))));
    } else {
        // Joined by newlines, so the expected piece may be in any of the problems and the failure
        // message shows them all.
        const QString all = update.problems().join(QLatin1Char('\n'));
        QVERIFY2(all.contains(problem), qPrintable(all));
        QVERIFY(update.toText().contains(QStringLiteral("! ") + update.problems().first()));
    }
    if (readable)
        QCOMPARE(update.orderId, orderId);
}

// With this option the status stays 200 and just the body is left out. The update must be
// signalled as usual.
void tst_PosSim::listenerCanAnswerEmpty()
{
    TerminalListener listener;
    listener.setReplyEmpty(true);
    QVERIFY(listener.start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QSignalSpy spy(&listener, &TerminalListener::updateReceived);
    const auto [status, answer] = postTo(listener.port(), statusUpdateBody());
    QCOMPARE(status, 200);
    QVERIFY(answer.isEmpty());
    QCOMPARE(spy.size(), 1);
}

// The second listener asks for the port the first one holds. Its start() returns false, and its
// port() stays 0 rather than naming the port it did not get.
void tst_PosSim::listenerReportsTakenPort()
{
    TerminalListener first;
    QVERIFY(first.start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    TerminalListener second;
    QVERIFY(!second.start(QHostAddress(QStringLiteral("127.0.0.1")), first.port()));
    QCOMPARE(second.port(), quint16(0));
    // Started once, a listener does not start again.
    QVERIFY(!first.start(QHostAddress(QStringLiteral("127.0.0.1")), 0));
}

// The column senderIp is what the options should hold in the end, whether it was given, taken from
// the listener or filled in by default.
void tst_PosSim::commandLineIsParsed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("senderIp");
    QTest::addColumn<int>("listenPort"); // 0: not listening
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("interval");

    const QString local = QStringLiteral("127.0.0.1");
    // Sets down the defaults: port 8101, 20 messages and a pause of 1000 ms.
    QTest::newRow("defaults") << QStringList{QStringLiteral("send"), QStringLiteral("--to"), local}
                              << local << 8101 << local << 0 << qint64(20) << 1000;
    // A rate of 4 per second becomes a pause of 1000 / 4 = 250 ms. The listener's address doubles
    // as the sender's, and without a port of its own it gets 8100.
    QTest::newRow("port, listener, rate, count")
            << QStringLiteral("send --to 127.0.0.1:9000 --listen 127.0.0.5 --rate 4 --count 7")
                       .split(QLatin1Char(' '))
            << local << 9000 << QStringLiteral("127.0.0.5") << 8100 << qint64(7) << 250;
    QTest::newRow("url, listener port, no pause")
            << QStringLiteral(
                       "send --to http://127.0.0.1:9001 --listen 127.0.0.5:9100 --interval 0")
                       .split(QLatin1Char(' '))
            << local << 9001 << QStringLiteral("127.0.0.5") << 9100 << qint64(20) << 0;
    // The brackets keep the port apart from the address and are not part of the host that comes
    // out.
    QTest::newRow("IPv6")
            << QStringLiteral("send --to [::1]:9002 --sender-ip 127.0.0.9").split(QLatin1Char(' '))
            << QStringLiteral("::1") << 9002 << QStringLiteral("127.0.0.9") << 0 << qint64(20)
            << 1000;
    // Rates below one are allowed: 1000 / 0.2 = 5000 ms.
    QTest::newRow("slow rate")
            << QStringLiteral("send --to 127.0.0.1 --rate 0.2").split(QLatin1Char(' ')) << local
            << 8101 << local << 0 << qint64(20) << 5000;
    // With a duration and no count, the usual 20 must not cut the run short, so the count goes up
    // to its maximum.
    QTest::newRow("duration alone lifts the count")
            << QStringLiteral("send --to 127.0.0.1 --duration 2").split(QLatin1Char(' ')) << local
            << 8101 << local << 0 << SimOptions::maximumCount << 1000;
    // Has no target, so the host stays empty and the test skips the check of targetUrl().
    QTest::newRow("listen only")
            << QStringLiteral("listen --listen 127.0.0.5").split(QLatin1Char(' ')) << QString()
            << 8101 << QStringLiteral("127.0.0.5") << 8100 << qint64(20) << 1000;
}

void tst_PosSim::commandLineIsParsed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, senderIp);
    QFETCH(int, listenPort);
    QFETCH(qint64, count);
    QFETCH(int, interval);

    const SimCommandLine::Outcome outcome
            = SimCommandLine::parse(QStringList{QStringLiteral("kds-pos-sim")} + arguments);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    const SimOptions &options = outcome.options;
    QCOMPARE(options.targetHost, host);
    QCOMPARE(int(options.targetPort), port);
    QCOMPARE(options.senderIp, senderIp);
    QCOMPARE(options.listen, listenPort != 0);
    if (listenPort != 0) {
        QCOMPARE(int(options.listenPort), listenPort);
        // Compared with senderIp, because the address listened on and the one named in the orders
        // have to be the same for answers to come back.
        QCOMPARE(options.listenAddress, QHostAddress(senderIp));
    }
    QCOMPARE(options.count, count);
    QCOMPARE(options.intervalMs, interval);
    if (!host.isEmpty())
        QCOMPARE(options.targetUrl().port(), port);
}

// The second column is a piece the error must contain, mostly the option at fault, so the wording
// around it can change freely.
void tst_PosSim::commandLineRejectsMistakes_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("error");
    // An empty text gives no arguments beyond the program's name, as the test skips empty parts
    // when splitting.
    QTest::newRow("no command") << QString() << QStringLiteral("no command");
    QTest::newRow("unknown command") << QStringLiteral("frobnicate") << QStringLiteral("unknown");
    QTest::newRow("send without --to") << QStringLiteral("send") << QStringLiteral("--to");
    QTest::newRow("zero rate") << QStringLiteral("send --to 127.0.0.1 --rate 0")
                               << QStringLiteral("--rate");
    QTest::newRow("rate and interval")
            << QStringLiteral("send --to 127.0.0.1 --rate 2 --interval 5")
            << QStringLiteral("not both");
    // "--to" may be a name in principle, but an address to listen on has to be written as numbers.
    QTest::newRow("host name to listen on")
            << QStringLiteral("send --to 127.0.0.1 --listen localhost")
            << QStringLiteral("--listen");
    // Ports end at 65535.
    QTest::newRow("listen port too large")
            << QStringLiteral("listen --listen 127.0.0.5:99999") << QStringLiteral("--listen");
    QTest::newRow("zero count") << QStringLiteral("send --to 127.0.0.1 --count 0")
                                << QStringLiteral("--count");
    QTest::newRow("port zero") << QStringLiteral("send --to 127.0.0.1:0") << QStringLiteral("--to");
    QTest::newRow("path") << QStringLiteral("send --to 127.0.0.1/orders") << QStringLiteral("--to");
    QTest::newRow("option of another command")
            << QStringLiteral("listen --listen 127.0.0.5 --to 127.0.0.1")
            << QStringLiteral("not an option of listen");
    QTest::newRow("table without name")
            << QStringLiteral("table --to 127.0.0.1 --cid abc") << QStringLiteral("--name");
    QTest::newRow("files to test")
            << QStringLiteral("test --to 127.0.0.1 a.json") << QStringLiteral("takes no files");
    // The shares are percentages of one stream: 60 and 50 make 110.
    QTest::newRow("shares over 100")
            << QStringLiteral("print --repeats 60 --aborts 50") << QStringLiteral("more than 100");
    QTest::newRow("sender not an address") << QStringLiteral("send --to 127.0.0.1 --sender-ip pos1")
                                           << QStringLiteral("--sender-ip");
    // Listening already sets the sender's address, so a second one would contradict it.
    QTest::newRow("sender and listener")
            << QStringLiteral("send --to 127.0.0.1 --sender-ip 127.0.0.2 --listen 127.0.0.5")
            << QStringLiteral("give one");
    QTest::newRow("too many in flight")
            << QStringLiteral("send --to 127.0.0.1 --parallel 65") << QStringLiteral("--parallel");
    QTest::newRow("unknown option")
            << QStringLiteral("send --to 127.0.0.1 --fast") << QStringLiteral("fast");
}

void tst_PosSim::commandLineRejectsMistakes()
{
    QFETCH(QString, arguments);
    QFETCH(QString, error);
    const SimCommandLine::Outcome outcome
            = SimCommandLine::parse(QStringList{QStringLiteral("kds-pos-sim")}
                                    + arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    QVERIFY2(outcome.error.contains(error), qPrintable(outcome.error));
}

// Goes from the help to the parser: each option the help lists is tried with each command named in
// its brackets, and the parser must know it there.
void tst_PosSim::helpListsEveryOptionTheParserTakes()
{
    const QString help = SimCommandLine::helpText();
    // Each option line: "  --name [VALUE]   [command, ...] description".
    static const QRegularExpression line(
            QStringLiteral(R"(^  --([a-z-]+)( [A-Z_\[\]:]+)?\s+\[([a-z, ]+)\])"),
            QRegularExpression::MultilineOption);
    int options = 0;
    for (auto it = line.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ++options;
        const QString name = match.captured(1);
        const bool takesValue = !match.captured(2).isEmpty();
        const QStringList commands = match.captured(3).split(QStringLiteral(", "));
        // Each listed command takes the option; the error, if any, is about a missing
        // required option or value range, never about the option being unknown or misplaced.
        for (const QString &command : commands) {
            QStringList arguments{QStringLiteral("kds-pos-sim"), command,
                                  QStringLiteral("--") + name};
            // One value does for all options. Where 1 is not a valid value, the parser complains
            // about the value, which this test lets pass.
            if (takesValue)
                arguments.append(QStringLiteral("1"));
            const QString error = SimCommandLine::parse(arguments).error;
            QVERIFY2(!error.contains(QStringLiteral("Unknown option"))
                             && !error.contains(QStringLiteral("not an option")),
                     qPrintable(QStringLiteral("%1 --%2: %3").arg(command, name, error)));
        }
    }
    // If the pattern stopped matching, the loop would do nothing and pass; this makes that case
    // fail.
    QVERIFY(options >= 15);
    QVERIFY(help.contains(QStringLiteral("Examples:")));
    // The space after the command is part of the search, so a longer word that starts the same way
    // does not count.
    for (const QString &command :
         {QStringLiteral("send"), QStringLiteral("listen"), QStringLiteral("test"),
          QStringLiteral("table"), QStringLiteral("print")})
        QVERIFY2(help.contains(QStringLiteral("kds-pos-sim ") + command + QLatin1Char(' ')),
                 qPrintable(command + QStringLiteral(" has no example")));
}

// Runs the whole simulator against a display that refuses the second of three orders, and reads
// the result from its output and exit code.
void tst_PosSim::runnerReportsFailuresAndSummary()
{
    FakeDisplay display(
            {{}, {500, "{\"success\" : false, \"errorMessage\":\"no list\"}", false}, {}});
    // Takes the place of the console; the text is read from it once the run is over.
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    SimRunner runner(
            parsed({QStringLiteral("send"), QStringLiteral("--to"), display.address(),
                    QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--interval"),
                    QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("5")}),
            &output);
    QSignalSpy finished(&runner, &SimRunner::finished);
    runner.start();
    QVERIFY(finished.wait(10000));
    // One refused message is enough for a non-zero exit code, even though the run went on to its
    // end.
    QCOMPARE(runner.exitCode(), 1);
    QCOMPARE(runner.seed(), 5u);
    const QString text = QString::fromUtf8(output.data());
    QVERIFY2(text.contains(QStringLiteral("seed 5")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("#2 FAILED")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("HTTP 500")) && text.contains(QStringLiteral("no list")),
             qPrintable(text));
    // Successful messages must not be reported as failures; just the second one may be.
    QVERIFY2(!text.contains(QStringLiteral("#1 FAILED"))
                     && !text.contains(QStringLiteral("#3 FAILED")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Summary: sent 3, succeeded 2, failed 1")),
             qPrintable(text));

    // The same seed sends the same stream.
    OrderGenerator again(seeded(5));
    // Whole messages are compared, sender and brand included, so this also needs the defaults of
    // GeneratorSettings to agree with those of the command line.
    for (const FakeDisplay::Received &received : display.received())
        QCOMPARE(received.message, again.next());
}

void tst_PosSim::runnerSaysWhatItSends_data()
{
    QTest::addColumn<QStringList>("limits");
    QTest::addColumn<QString>("said"); // the start of the first line
    // The demo's way: a while, the count left at its safety limit, which says nothing to a reader.
    QTest::newRow("for a while")
            << QStringList{QStringLiteral("--duration"), QStringLiteral("1"),
                           QStringLiteral("--interval"), QStringLiteral("400")}
            << QStringLiteral("Sending generated messages (seed 3) for 1 s to http");
    // With both limits given, the line names both: "up to 2" for the count and "within 5 s" for
    // the time.
    QTest::newRow("a count within a while")
            << QStringList{QStringLiteral("--count"), QStringLiteral("2"),
                           QStringLiteral("--duration"), QStringLiteral("5"),
                           QStringLiteral("--interval"), QStringLiteral("0")}
            << QStringLiteral("Sending up to 2 generated messages (seed 3) within 5 s to http");
    QTest::newRow("a count")
            << QStringList{QStringLiteral("--count"), QStringLiteral("2"),
                           QStringLiteral("--interval"), QStringLiteral("0")}
            << QStringLiteral("Sending up to 2 generated messages (seed 3) to http");
}

// The first line of output has to say what is about to be sent. The expected start ends at "http",
// because the display's port differs from run to run.
void tst_PosSim::runnerSaysWhatItSends()
{
    QFETCH(QStringList, limits);
    QFETCH(QString, said);
    FakeDisplay display;
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    SimRunner runner(parsed(QStringList{QStringLiteral("send"), QStringLiteral("--to"),
                                        display.address(), QStringLiteral("--seed"),
                                        QStringLiteral("3")}
                            + limits),
                     &output);
    QSignalSpy finished(&runner, &SimRunner::finished);
    runner.start();
    QVERIFY(finished.wait(15000));
    QCOMPARE(runner.exitCode(), 0);
    // Cuts out the text before the first newline.
    const QString first = QString::fromUtf8(output.data()).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(first.startsWith(said), qPrintable(first));
}

// Closes the circle: the simulator sends orders, the fake display posts status updates back to its
// listener, and the output has to show them.
void tst_PosSim::runnerPlaysTheTerminal()
{
    FakeDisplay display;
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    // Captured by reference below and still 0 when the callback is set. It gets its value after
    // runner.start() and before the event loop runs, so the callback finds the real port.
    quint16 terminalPort = 0;
    // Like the display: each accepted order is answered with a status update posted to the
    // order's "senderIp" at the terminal port.
    display.onMessage = [&](const QJsonObject &message) {
        const QJsonObject block
                = message.value(QStringLiteral("payload")).toArray().first().toObject();
        const QJsonObject line = block.value(QStringLiteral("list")).toArray().first().toObject();
        QByteArray body = statusUpdateBody();
        // Puts the hash of the order's first line into the sample update, so the output can be
        // traced back to that very order.
        body.replace("p7001ribeye1", line.value(QStringLiteral("productHash")).toString().toUtf8());
        QNetworkRequest request(
                QUrl(QStringLiteral("http://%1:%2")
                             .arg(message.value(QStringLiteral("senderIp")).toString())
                             .arg(terminalPort)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        request.setTransferTimeout(3000);
        QNetworkReply *reply = network.post(request, body);
        // Each reply frees itself when it is done, since nothing here waits for it.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    };

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    // Only "order" messages carry a "senderIp" to answer: no table renames in this stream.
    SimRunner runner(parsed({QStringLiteral("send"), QStringLiteral("--to"), display.address(),
                             QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--count"), QStringLiteral("2"),
                             QStringLiteral("--interval"), QStringLiteral("0"),
                             QStringLiteral("--linger"), QStringLiteral("1"),
                             QStringLiteral("--table-updates"), QStringLiteral("0")}),
                     &output);
    QSignalSpy finished(&runner, &SimRunner::finished);
    runner.start();
    // The runner was told to listen on port 0, so the real number is known only now. It must be
    // read before the wait below, during which the display starts to answer.
    terminalPort = runner.listenPort();
    QVERIFY(terminalPort != 0);
    QVERIFY(finished.wait(15000));
    QCOMPARE(runner.exitCode(), 0);

    QCOMPARE(display.received().size(), 2);
    const QString text = QString::fromUtf8(output.data());
    for (const FakeDisplay::Received &received : display.received()) {
        QCOMPARE(received.message.value(QStringLiteral("senderIp")).toString(),
                 QStringLiteral("127.0.0.1"));
        const QString hash = received.message.value(QStringLiteral("payload"))
                                     .toArray()
                                     .first()
                                     .toObject()
                                     .value(QStringLiteral("list"))
                                     .toArray()
                                     .first()
                                     .toObject()
                                     .value(QStringLiteral("productHash"))
                                     .toString();
        // Searched with its label, as a status update prints it, so a hash that appeared in the
        // output for another reason does not count.
        QVERIFY2(text.contains(QStringLiteral("product_hash ") + hash), qPrintable(text));
    }
    // Two orders, one update for each.
    QVERIFY2(text.contains(QStringLiteral("Status updates received: 2")), qPrintable(text));
}

void tst_PosSim::runnerSendsFiles_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("senderIp");
    QTest::addColumn<QString>("brand");
    QTest::newRow("as written") << QStringList() << QStringLiteral("127.0.0.1")
                                << QStringLiteral("Demo Bistro");
    // Options given on the command line win over what the files say.
    QTest::newRow("sender and brand replaced")
            << QStringList{QStringLiteral("--sender-ip"), QStringLiteral("127.0.0.7"),
                           QStringLiteral("--brand"), QStringLiteral("Other")}
            << QStringLiteral("127.0.0.7") << QStringLiteral("Other");
}

// Sends an order and a table update from the samples and looks at what the display got, once with
// the files as written and once with sender and brand replaced.
void tst_PosSim::runnerSendsFiles()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, senderIp);
    QFETCH(QString, brand);
    const QString dir = samplesDir();
    QVERIFY(!dir.isEmpty());
    // The two names are fixed, so renaming these samples breaks the test. The order expected below
    // has three stations.
    const QStringList files{QDir(dir).filePath(QStringLiteral("01-dine-in-order.json")),
                            QDir(dir).filePath(QStringLiteral("05-table-update.json"))};

    FakeDisplay display;
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    SimRunner runner(
            parsed(QStringList{QStringLiteral("send"), QStringLiteral("--to"), display.address(),
                               QStringLiteral("--interval"), QStringLiteral("0")}
                   + extra + files),
            &output);
    QSignalSpy finished(&runner, &SimRunner::finished);
    runner.start();
    QVERIFY(finished.wait(10000));
    QCOMPARE(runner.exitCode(), 0);
    // Each message once, in order; only orders carry a sender and brand.
    QCOMPARE(display.received().size(), 2);
    // Two files give two messages, though the count was left at its default of 20: the files are
    // not sent over again to fill it.
    const QJsonObject order = display.received().at(0).message;
    QCOMPARE(order.value(QStringLiteral("senderIp")).toString(), senderIp);
    QCOMPARE(order.value(QStringLiteral("brand")).toString(), brand);
    QCOMPARE(order.value(QStringLiteral("payload")).toArray().size(), 3);
    const QJsonObject rename = display.received().at(1).message;
    QCOMPARE(rename.value(QStringLiteral("type")).toString(), QStringLiteral("tableUpdate"));
    // Holds in the second row as well, where a sender and brand are given: they replace values in
    // orders and must not be added to a rename.
    QVERIFY(!rename.contains(QStringLiteral("senderIp")));
    QVERIFY(!rename.contains(QStringLiteral("brand")));
}

// Makes an application object without a GUI. The tests need its event loop for the network but
// draw nothing, so they run without a screen.
QTEST_GUILESS_MAIN(tst_PosSim)
#include "tst_pos_sim.moc"
