/*
 * Builds order messages shaped like those of a POS terminal and times what the models do with
 * them: reading a message, writing and reading the stored list, and summing it up. Two helpers
 * nest to make one message, and storedOrders() turns 1000 of these into Order objects for the list
 * benchmarks. The intake benchmarks take their body from a template file instead. Inputs are made
 * before the timed loops, so making them is not counted. The variants on Qt's own JSON code get
 * the same input as their counterparts, so the figures can be set side by side.
 */
#include "home/intake_server.h"
#include "models/json_reader.h"
#include "models/order.h"
#include "models/stored_format.h"
#include "widgets/all_day_summary_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// 5 x 10 gives 50 lines a message, so the 1000 stored orders hold 50000 lines. Comments further
// down quote these sizes as plain text and do not follow a change here.
constexpr int Stations = 5;
constexpr int LinesPerStation = 10;
constexpr int StoredOrders = 1000;

// Carries modifiers in two shapes: plain names under rpmGroups, and records with id, cid and count
// under rpmsGroups. The keys differ by one letter, so take care when editing. productHash and
// rp_cid come from station and line alone: they are unique within one message but repeat from
// order to order in storedOrders().
QJsonObject posLine(int station, int line)
{
    QJsonObject rpm;
    rpm.insert(QLatin1String("id"), qint64(line));
    rpm.insert(QLatin1String("cid"), QStringLiteral("rpm-%1-%2").arg(station).arg(line));
    rpm.insert(QLatin1String("isMain"), line % 2 == 0);
    rpm.insert(QLatin1String("count"), qint64(1));
    QJsonObject group;
    group.insert(QLatin1String("id"), qint64(station));
    group.insert(QLatin1String("cid"), QStringLiteral("group-%1").arg(station));
    // The same record goes in twice, so a group has two entries with equal id and cid.
    group.insert(QLatin1String("rpms"), QJsonArray{rpm, rpm});

    QJsonObject object;
    object.insert(QLatin1String("productHash"), QStringLiteral("ph-%1-%2").arg(station).arg(line));
    object.insert(QLatin1String("product_id"), qint64(1000 + line));
    object.insert(QLatin1String("rp_cid"), QStringLiteral("rp-%1-%2").arg(station).arg(line));
    object.insert(QLatin1String("count"), qint64(1 + line % 3));
    // The quotes have to be escaped in JSON text, so the text benchmarks include that work as
    // well.
    object.insert(QLatin1String("name"), QStringLiteral("Product \"%1\"").arg(line));
    object.insert(QLatin1String("position"), qint64(1 + line % 3));
    object.insert(QLatin1String("cookingTime"), qint64(300));
    object.insert(QLatin1String("isAbort"), false);
    // BM_ParsePosMessageTextWithFractions searches for this field by its exact compact text; a new
    // value here needs the same change there.
    object.insert(QLatin1String("portionSize"), QStringLiteral("1 portion"));
    object.insert(QLatin1String("isSoldByWeight"), qint64(0));
    object.insert(QLatin1String("cookingType"), QJsonArray{QStringLiteral("Grill"), QStringLiteral("Spicy")});
    object.insert(QLatin1String("cookingNote"), QStringLiteral("no onions"));
    object.insert(QLatin1String("rpmGroups"),
                  QJsonArray{QJsonArray{QStringLiteral("Sauce"),
                                        QJsonArray{QStringLiteral("Ketchup"), QStringLiteral("Mayo")}},
                             QJsonArray{QStringLiteral("Side"), QJsonArray{QStringLiteral("Fries")}}});
    object.insert(QLatin1String("mainRPMNames"), QJsonArray{QStringLiteral("Ketchup")});
    object.insert(QLatin1String("rpmsGroups"), QJsonArray{group});
    object.insert(QLatin1String("batch_id"), QStringLiteral("batch-%1").arg(line));
    return object;
}

// A receipt of 5 stations x 10 lines, as a POS terminal sends it.
QJsonObject posMessage(int n)
{
    QJsonArray payload;
    for (int s = 0; s < Stations; ++s) {
        QJsonArray lines;
        for (int l = 0; l < LinesPerStation; ++l)
            lines.append(posLine(s, l));
        // The receipt's own fields are repeated in each station entry, because the message has no
        // place for them above the payload.
        QJsonObject station;
        station.insert(QLatin1String("receiptId"), QStringLiteral("R-%1").arg(n));
        station.insert(QLatin1String("dailyId"), QString::number(n));
        station.insert(QLatin1String("orderNumber"), QStringLiteral("A-%1").arg(n));
        station.insert(QLatin1String("receiptCid"), QStringLiteral("cid-%1").arg(n));
        station.insert(QLatin1String("saleType"), QStringLiteral("Dine in"));
        station.insert(QLatin1String("tableName"), QStringLiteral("Table %1").arg(n % 40));
        station.insert(QLatin1String("waiterName"), QStringLiteral("Waiter"));
        station.insert(QLatin1String("guestCount"), qint64(4));
        // Ids start at 1 while the hash and name use s from 0: for n = 7 the first station has id
        // 1 and hash "sh-7-0".
        station.insert(QLatin1String("stationId"), qint64(s + 1));
        station.insert(QLatin1String("stationHash"), QStringLiteral("sh-%1-%2").arg(n).arg(s));
        station.insert(QLatin1String("stationName"), QStringLiteral("Station %1").arg(s));
        station.insert(QLatin1String("terminalName"), QStringLiteral("POS 1"));
        station.insert(QLatin1String("comment"), QString());
        station.insert(QLatin1String("list"), lines);
        payload.append(station);
    }
    QJsonObject message;
    message.insert(QLatin1String("type"), QStringLiteral("order"));
    message.insert(QLatin1String("brand"), QStringLiteral("alpha"));
    message.insert(QLatin1String("senderIp"), QStringLiteral("127.0.0.1"));
    message.insert(QLatin1String("payload"), payload);
    return message;
}

// Goes through Order::fromMessage(), so the list has the shape that parsing really gives. The
// result is dereferenced at once, which makes it a precondition that fromMessage() accepts
// whatever posMessage() builds.
QList<Order> storedOrders()
{
    QList<Order> orders;
    orders.reserve(StoredOrders);
    for (int n = 0; n < StoredOrders; ++n)
        orders.append(*Order::fromMessage(posMessage(n), QStringLiteral("manual")));
    return orders;
}

// Starts from a decoded object, so no JSON text is read here. Compare with BM_ParsePosMessageText
// to see what starting from the text adds.
void BM_ParsePosMessage(benchmark::State &state)
{
    const QJsonObject message = posMessage(1);
    for (auto _ : state) {
        std::optional<Order> order = Order::fromMessage(message, QStringLiteral("manual"));
        // Nobody reads the result; without this the compiler would be free to drop the work being
        // timed.
        benchmark::DoNotOptimize(order);
    }
}
BENCHMARK(BM_ParsePosMessage)->Unit(benchmark::kMicrosecond);

// From the request body: JSON decoding and the scan for whole decimals included.
void BM_ParsePosMessageText(benchmark::State &state)
{
    const QByteArray text = QJsonDocument(posMessage(1)).toJson(QJsonDocument::Compact);
    state.counters["bytes"] = double(text.size());
    for (auto _ : state) {
        std::optional<Order> order = Order::fromMessageText(text, QStringLiteral("manual"));
        benchmark::DoNotOptimize(order);
    }
}
BENCHMARK(BM_ParsePosMessageText)->Unit(benchmark::kMicrosecond);

// The same with a fraction on every line (portions of 0.5): a message whose number texts are
// kept, but without whole numbers written as decimals.
void BM_ParsePosMessageTextWithFractions(benchmark::State &state)
{
    QByteArray text = QJsonDocument(posMessage(1)).toJson(QJsonDocument::Compact);
    // Works on the raw bytes: the quoted text becomes the bare number 0.5 on all 50 lines.
    text.replace("\"portionSize\":\"1 portion\"", "\"portionSize\":0.5");
    state.counters["bytes"] = double(text.size());
    for (auto _ : state) {
        std::optional<Order> order = Order::fromMessageText(text, QStringLiteral("manual"));
        // Had the replacement matched nothing, the first line would still say "1 portion" and the
        // loop would time the ordinary message under the wrong name.
        if (!order || order->stations.first().orderProducts.first()->portionSize != QStringLiteral("0.5"))
            state.SkipWithError("the message was not read as meant");
        benchmark::DoNotOptimize(order);
    }
}
BENCHMARK(BM_ParsePosMessageTextWithFractions)->Unit(benchmark::kMicrosecond);

// The request body's decoding alone: the strict reader (values, decimals, number texts)...
void BM_DecodePosBodyStrict(benchmark::State &state)
{
    const QByteArray text = QJsonDocument(posMessage(1)).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        std::optional<JsonReader::Result> result = JsonReader::read(text);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DecodePosBodyStrict)->Unit(benchmark::kMicrosecond);

// What the intake thread does with one order of the intake benchmark
// (intake_order_template.json, 1.3 KB) before it journals it: the strict decode and the order
// check, which builds the order handed to the merge.
void BM_IntakeOrderDecodeAndCheck(benchmark::State &state)
{
    // The path is derived from __FILE__, so the template is expected beside the source file as the
    // compiler saw it, not beside the executable.
    QFile file(QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(
            QStringLiteral("intake_order_template.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("intake_order_template.json not found");
        return;
    }
    // Surrounding white space, such as a final newline, is cut off, and each "CID" in the body
    // becomes "bench-1". This happens once, outside the timing.
    const QByteArray body = file.readAll().trimmed().replace("CID", "bench-1");
    state.counters["bytes"] = double(body.size());
    for (auto _ : state) {
        QString error;
        // Made anew on each pass, so nothing is left over from the last one. decodeMessage() gets
        // its address, and fromMessage() then takes the result along with the message.
        JsonNumbers numbers;
        const std::optional<QJsonObject> message = IntakeServer::decodeMessage(body, &error, &numbers);
        std::optional<Order> order;
        if (message)
            order = Order::fromMessage(*message, QStringLiteral("manual"), &error, numbers);
        // An empty message leaves order empty too, so this one check covers a failed decode and a
        // failed order check. Otherwise the time of a refusal could pass for that of a good order.
        if (!order)
            state.SkipWithError("the order was refused");
        benchmark::DoNotOptimize(order);
    }
}
BENCHMARK(BM_IntakeOrderDecodeAndCheck)->Unit(benchmark::kMicrosecond);

// The same body through Qt's decoder alone, for comparison.
void BM_IntakeOrderDecodeQt(benchmark::State &state)
{
    QFile file(QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(
            QStringLiteral("intake_order_template.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("intake_order_template.json not found");
        return;
    }
    // Prepared exactly as in BM_IntakeOrderDecodeAndCheck, so both decode the same bytes; keep the
    // two in step.
    const QByteArray body = file.readAll().trimmed().replace("CID", "bench-1");
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_IntakeOrderDecodeQt)->Unit(benchmark::kMicrosecond);

// ...and Qt's own decoder, which checks less and keeps no number texts, for comparison.
void BM_DecodePosBodyQt(benchmark::State &state)
{
    const QByteArray text = QJsonDocument(posMessage(1)).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_DecodePosBodyQt)->Unit(benchmark::kMicrosecond);

// Both steps are timed: turning the orders into JSON values and writing those as text. The
// reported size is that of the last pass.
void BM_EncodeStoredOrders(benchmark::State &state)
{
    const QList<Order> orders = storedOrders();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray text = StoredFormat::encode(StoredFormat::toJson(orders));
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_EncodeStoredOrders)->Unit(benchmark::kMillisecond);

// The same list through Qt's own writer (sorted keys), for comparison.
void BM_EncodeStoredOrdersQtWriter(benchmark::State &state)
{
    const QList<Order> orders = storedOrders();
    for (auto _ : state) {
        const QByteArray text = QJsonDocument(StoredFormat::toJson(orders)).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_EncodeStoredOrdersQtWriter)->Unit(benchmark::kMillisecond);

// The way back, also in two timed steps: text to JSON array, array to orders. The input comes from
// encode() itself, so it is in the format decode() reads.
void BM_DecodeStoredOrders(benchmark::State &state)
{
    const QByteArray text = StoredFormat::encode(StoredFormat::toJson(storedOrders()));
    for (auto _ : state) {
        const std::optional<QJsonArray> list = StoredFormat::decode(text);
        QList<Order> orders = StoredFormat::fromJson(*list);
        benchmark::DoNotOptimize(orders);
    }
}
BENCHMARK(BM_DecodeStoredOrders)->Unit(benchmark::kMillisecond);

// The all-day summary made again from a heavy list: 1000 orders of 5 stations x 10 lines with
// two modifier groups each, half of the lines in progress (the realistic board is measured
// in bench_order_notifier.cpp).
void BM_SummaryRebuild1000Large(benchmark::State &state)
{
    const QList<Order> orders = storedOrders();
    int n = 0;
    for (const Order &order : orders) {
        for (const Station &station : order.stations) {
            for (const OrderProductPtr &line : station.orderProducts) {
                if (++n % 2 == 0)
                    line->status = ProductStatus::inProgress;
            }
        }
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<AllDaySummaryModel::Row> summary = AllDaySummaryModel::summarize(orders);
        rows = summary.size();
        benchmark::DoNotOptimize(summary.constData());
    }
    // The orders stay the same during the loop, so the last row count describes the whole run.
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SummaryRebuild1000Large)->Unit(benchmark::kMillisecond);

} // namespace
