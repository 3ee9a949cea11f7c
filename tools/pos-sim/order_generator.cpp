#include "order_generator.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

// Shows ids of whatever JSON type in a log text. Arrays, objects and missing values all come out
// as "null".
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
}

} // namespace

// The first draw from the seeded generator sets the starting receipt id, between 10000 and 89999;
// later receipts count up from there.
OrderGenerator::OrderGenerator(const GeneratorSettings &settings)
    : m_settings(settings)
    , m_random(settings.seed)
{
    // An empty list would leave pick() nothing to choose from when a receipt needs its terminal.
    if (m_settings.terminalNames.isEmpty())
        m_settings.terminalNames = GeneratorSettings().terminalNames;
    // Receipt ids differ between seeds, so two runs against one display rarely collide.
    m_nextReceiptId = 10000 + m_random.bounded(80000);
}

QJsonObject OrderGenerator::next()
{
    const double roll = m_random.generateDouble();
    // The edge climbs as the tests below fail. With the default shares the edges are 0.08, 0.23
    // and 0.28, so a roll of 0.10 adds stations, 0.25 renames a table and 0.50 falls through to a
    // new receipt.
    double edge = m_settings.abortShare;
    QJsonObject message;
    if (roll < edge)
        message = abortLines();
    else if (roll < (edge += m_settings.repeatShare))
        message = addStations();
    else if (roll < (edge += m_settings.tableUpdateShare))
        message = tableUpdate();
    // The other kinds return an empty object when no remembered receipt suits them, as at the
    // start of a stream. The fallback also matters to MessageSender, which takes an empty message
    // as the end of the stream.
    if (message.isEmpty())
        message = newReceipt();
    return message;
}

QJsonObject OrderGenerator::newReceipt()
{
    ReceiptRecord receipt;
    const int saleRoll = between(1, 100);
    const QString saleType = saleRoll <= 60 ? QStringLiteral("Dine in")
            : saleRoll <= 85                ? QStringLiteral("Takeaway")
                                            : QStringLiteral("Delivery");
    receipt.atTable = saleRoll <= 60;
    receipt.terminalName = pick(m_settings.terminalNames);

    const qint64 receiptId = m_nextReceiptId++;
    const int dailyId = m_nextDailyId++;
    receipt.header.insert(QStringLiteral("receiptId"), receiptId);
    receipt.header.insert(QStringLiteral("receiptCid"), uuid());
    receipt.header.insert(QStringLiteral("dailyId"), dailyId);
    // Above the numbers of the sample messages (101, 102), so that the two never meet on the
    // pickup page.
    receipt.header.insert(QStringLiteral("orderNumber"), FirstOrderNumber + dailyId);
    receipt.header.insert(QStringLiteral("saleType"), saleType);
    receipt.header.insert(QStringLiteral("tableName"), receipt.atTable ? tableName() : QString());
    receipt.header.insert(QStringLiteral("waiterName"), pick(MenuCatalog::waiterNames()));
    receipt.header.insert(QStringLiteral("guestCount"), receipt.atTable ? between(1, 6) : 1);

    const int stationRoll = between(1, 10);
    const QJsonArray payload = addBlocks(&receipt, stationRoll <= 4 ? 1 : stationRoll <= 8 ? 2 : 3);
    remember(std::move(receipt));
    m_lastKind = Kind::NewReceipt;
    return orderMessage(payload);
}

QJsonObject OrderGenerator::addStations()
{
    if (m_receipts.isEmpty())
        return {};
    // A reference, not a copy: addBlocks() records the new blocks in the remembered receipt, so
    // that their lines can be cancelled later. The stored header gives the addition the same
    // receipt ids and the current table name. A station the receipt already has may be drawn again
    // and then gets a further block.
    ReceiptRecord &receipt = m_receipts[between(0, int(m_receipts.size()) - 1)];
    const QJsonArray payload = addBlocks(&receipt, chance(0.7) ? 1 : 2);
    m_lastKind = Kind::AddStations;
    return orderMessage(payload);
}

QJsonObject OrderGenerator::abortLines()
{
    // Collects the blocks that still have something to cancel. A block is drawn from all of them
    // at once, so a receipt with three such blocks is three times as likely to be hit as one with
    // a single block.
    QList<std::pair<int, int>> candidates; // receipt, block
    for (int r = 0; r < m_receipts.size(); ++r) {
        const QList<BlockRecord> &blocks = m_receipts.at(r).blocks;
        for (int b = 0; b < blocks.size(); ++b) {
            const auto &lines = blocks.at(b).lines;
            if (std::any_of(lines.cbegin(), lines.cend(),
                            [](const LineRecord &line) { return line.open > 0; }))
                candidates.append({r, b});
        }
    }
    if (candidates.isEmpty())
        return {};

    const auto [receiptIndex, blockIndex] = pick(candidates);
    ReceiptRecord &receipt = m_receipts[receiptIndex];
    BlockRecord &block = receipt.blocks[blockIndex];
    QList<int> open;
    for (int i = 0; i < block.lines.size(); ++i) {
        if (block.lines.at(i).open > 0)
            open.append(i);
    }
    // One or two different lines of a single block are cancelled, and no more than are open.
    const int cancelCount = between(1, std::min(2, int(open.size())));
    QJsonArray lines;
    for (int i = 0; i < cancelCount; ++i) {
        const int chosen = between(i, int(open.size()) - 1);
        open.swapItemsAt(i, chosen);
        LineRecord &record = block.lines[open.at(i)];
        // Between one and all of the open items go. A line ordered with count 3 that loses 2 keeps
        // 1 open, so the cancellations of a line cannot add up to more than was ordered.
        const int cancelled = between(1, record.open);
        record.open -= cancelled;
        // The POS repeats the line as it was ordered, flagged and with the cancelled quantity.
        QJsonObject line = record.line;
        line.insert(QStringLiteral("isAbort"), true);
        line.insert(QStringLiteral("count"), cancelled);
        lines.append(line);
    }
    m_lastKind = Kind::Abort;
    // The block's stored station data is sent again, so the cancellation carries the same station
    // hash as the original order.
    return orderMessage({blockObject(receipt.header, block.station, lines)});
}

QJsonObject OrderGenerator::tableUpdate()
{
    // Only dine-in receipts have a table that can be renamed.
    QList<int> candidates;
    for (int r = 0; r < m_receipts.size(); ++r) {
        if (m_receipts.at(r).atTable)
            candidates.append(r);
    }
    if (candidates.isEmpty())
        return {};
    ReceiptRecord &receipt = m_receipts[pick(candidates)];
    const QString current = receipt.header.value(QStringLiteral("tableName")).toString();
    QString renamed = tableName();
    // Draws again up to eight times while the new name equals the old one. If it still does, the
    // suffix turns "Table 5" into "Table 5A", so the message is sure to carry a change.
    for (int attempt = 0; attempt < 8 && renamed == current; ++attempt)
        renamed = tableName();
    if (renamed == current)
        renamed += QStringLiteral("A");
    // Stored as well as sent, so that later additions and cancellations of this receipt show the
    // new table.
    receipt.header.insert(QStringLiteral("tableName"), renamed);
    m_lastKind = Kind::TableUpdate;
    return tableUpdateMessage(receipt.header.value(QStringLiteral("receiptCid")).toString(),
                              renamed);
}

QJsonObject OrderGenerator::tableUpdateMessage(const QString &receiptCid, const QString &tableName)
{
    return {{QStringLiteral("type"), QStringLiteral("tableUpdate")},
            {QStringLiteral("payload"),
             QJsonObject{{QStringLiteral("tableName"), tableName},
                         {QStringLiteral("receiptCid"), receiptCid}}}};
}

QJsonObject OrderGenerator::testMessage(const QString &terminalName)
{
    return {{QStringLiteral("type"), QStringLiteral("test")},
            {QStringLiteral("payload"), terminalName}};
}

// Accepts any object, including deliberately broken ones read from files. Parts of the wrong type
// turn into empty objects or arrays instead of failing, and each case ends in some readable text.
QString OrderGenerator::describe(const QJsonObject &message)
{
    const QJsonValue type = message.value(QStringLiteral("type"));
    if (!type.isString())
        return QStringLiteral("message without a \"type\"");
    const QString typeName = type.toString();
    if (typeName == QLatin1String("test"))
        return QStringLiteral("test \"%1\"").arg(textOf(message.value(QStringLiteral("payload"))));
    if (typeName == QLatin1String("tableUpdate")) {
        const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
        return QStringLiteral("tableUpdate of receipt %1 to \"%2\"")
                .arg(textOf(payload.value(QStringLiteral("receiptCid"))),
                     payload.value(QStringLiteral("tableName")).toString());
    }
    if (typeName != QLatin1String("order"))
        return QStringLiteral("message of type \"%1\"").arg(typeName);

    const QJsonArray payload = message.value(QStringLiteral("payload")).toArray();
    if (payload.isEmpty())
        return QStringLiteral("order without stations");
    const QJsonObject first = payload.first().toObject();
    QStringList stations;
    int lineCount = 0;
    // Starts as true and falls at the first line that is not a cancellation. An order whose lists
    // are all empty would leave it true, hence the added test of lineCount below.
    bool allAbort = true;
    for (const QJsonValue &block : payload) {
        const QJsonObject station = block.toObject();
        stations.append(textOf(station.value(QStringLiteral("stationName"))));
        const QJsonArray lines = station.value(QStringLiteral("list")).toArray();
        lineCount += int(lines.size());
        for (const QJsonValue &line : lines)
            allAbort = allAbort && line.toObject().value(QStringLiteral("isAbort")).toBool();
    }
    // All five texts go into one arg() call, which replaces the markers in a single pass; a "%1"
    // inside a station name is therefore left as it is.
    return QStringLiteral("%1 %2 (cid %3): %4, %5 line(s)")
            .arg(allAbort && lineCount > 0 ? QStringLiteral("abort for receipt")
                                           : QStringLiteral("order"),
                 textOf(first.value(QStringLiteral("receiptId"))),
                 textOf(first.value(QStringLiteral("receiptCid"))),
                 stations.join(QStringLiteral(" + ")), QString::number(lineCount));
}

QJsonObject OrderGenerator::orderMessage(const QJsonArray &payload) const
{
    return {{QStringLiteral("type"), QStringLiteral("order")},
            {QStringLiteral("brand"), m_settings.brand},
            {QStringLiteral("senderIp"), m_settings.senderIp},
            {QStringLiteral("payload"), payload}};
}

QJsonObject OrderGenerator::blockObject(const QJsonObject &header, const QJsonObject &station,
                                        const QJsonArray &lines)
{
    // Every block carries the receipt header, as POS terminals do, though only the first is read.
    QJsonObject block = header;
    // Station fields are laid over the header, so a key present in both would take the station's
    // value.
    for (auto it = station.constBegin(); it != station.constEnd(); ++it)
        block.insert(it.key(), it.value());
    block.insert(QStringLiteral("list"), lines);
    return block;
}

// Builds the payload and the receipt's own record side by side. Both must list the same lines,
// because cancellations are later made from the record.
QJsonArray OrderGenerator::addBlocks(ReceiptRecord *receipt, int stationCount)
{
    QJsonArray payload;
    for (int index : pickStations(stationCount)) {
        BlockRecord block = makeBlock(*receipt, m_menu.stations().at(index));
        QJsonArray lines;
        for (const LineRecord &line : std::as_const(block.lines))
            lines.append(line.line);
        payload.append(blockObject(receipt->header, block.station, lines));
        // The block is moved away here, so its lines and station data have to be copied into the
        // payload first.
        receipt->blocks.append(std::move(block));
    }
    return payload;
}

OrderGenerator::BlockRecord OrderGenerator::makeBlock(const ReceiptRecord &receipt,
                                                      const MenuCatalog::Station &station)
{
    BlockRecord block;
    block.station.insert(QStringLiteral("stationId"), station.id);
    block.station.insert(QStringLiteral("stationHash"), hex(16));
    block.station.insert(QStringLiteral("stationName"), station.name);
    block.station.insert(QStringLiteral("terminalName"), receipt.terminalName);
    block.station.insert(QStringLiteral("comment"),
                         chance(0.1) ? pick(MenuCatalog::stationComments()) : QString());
    // All lines of a block share one batch id, and each new block takes the next number.
    const QString batchId = QStringLiteral("B%1").arg(m_nextBatch++);
    // Different dishes in one block, as a POS groups equal items into one line.
    QList<int> dishes;
    for (int i = 0; i < station.dishes.size(); ++i)
        dishes.append(i);
    const int lineCount = between(1, std::min(4, int(dishes.size())));
    for (int i = 0; i < lineCount; ++i) {
        // Swaps a random dish that is still unused into position i, so no dish appears twice in
        // the block.
        dishes.swapItemsAt(i, between(i, int(dishes.size()) - 1));
        LineRecord record;
        record.line = makeLine(receipt, station.dishes.at(dishes.at(i)), batchId);
        // Nothing is cancelled yet, so the open quantity starts at the ordered count. It is read
        // back from the line to keep the two equal.
        record.open = record.line.value(QStringLiteral("count")).toInt();
        block.lines.append(std::move(record));
    }
    return block;
}

QJsonObject OrderGenerator::makeLine(const ReceiptRecord &receipt, const MenuCatalog::Dish &dish,
                                     const QString &batchId)
{
    const int count = dish.soldByWeight || chance(0.7) ? 1 : between(2, 3);
    // Takeaway and delivery come in one go; at a table, a waiter sometimes moves a course.
    const int position = !receipt.atTable ? 1 : chance(0.1) ? between(1, 3) : dish.serving;

    QJsonArray cookingTypes;
    if (dish.exactlyOneCookingType) {
        cookingTypes.append(pick(dish.cookingTypes));
    } else {
        for (const QString &type : dish.cookingTypes) {
            if (chance(0.2))
                cookingTypes.append(type);
        }
    }
    const QJsonValue note = !dish.notes.isEmpty() && chance(0.3) ? QJsonValue(pick(dish.notes))
                                                                : QJsonValue(QJsonValue::Null);
    QJsonArray rpmsGroups;
    const QJsonArray rpmGroups = modifierArrays(dish, &rpmsGroups);
    const QString portion = dish.soldByWeight
            ? pick(QList<QString>{QStringLiteral("0.3"), QStringLiteral("0.35"),
                                  QStringLiteral("0.4"), QStringLiteral("0.5")})
            : dish.portionSize;

    QJsonObject line;
    line.insert(QStringLiteral("productHash"), hex(12));
    line.insert(QStringLiteral("product_id"), dish.productId);
    line.insert(QStringLiteral("rp_cid"), uuid());
    line.insert(QStringLiteral("count"), count);
    line.insert(QStringLiteral("name"), dish.name);
    line.insert(QStringLiteral("position"), position);
    line.insert(QStringLiteral("cookingTime"), dish.cookingSeconds);
    line.insert(QStringLiteral("isAbort"), false);
    line.insert(QStringLiteral("portionSize"), portion);
    line.insert(QStringLiteral("isSoldByWeight"), dish.soldByWeight ? 1 : 0);
    line.insert(QStringLiteral("cookingType"), cookingTypes);
    line.insert(QStringLiteral("cookingNote"), note);
    line.insert(QStringLiteral("rpmGroups"), rpmGroups);
    line.insert(QStringLiteral("mainRPMNames"), QJsonArray::fromStringList(dish.mainNames));
    line.insert(QStringLiteral("rpmsGroups"), rpmsGroups);
    line.insert(QStringLiteral("batch_id"), batchId);
    return line;
}

// Describes the chosen modifiers twice: the returned array holds captions and names, and
// rpmsGroups holds ids. Both are filled in the same pass, so entry n of one belongs to entry n of
// the other.
QJsonArray OrderGenerator::modifierArrays(const MenuCatalog::Dish &dish, QJsonArray *rpmsGroups)
{
    QJsonArray groups;
    for (int g = 0; g < dish.modifierGroups.size(); ++g) {
        const MenuCatalog::ModifierGroup &group = dish.modifierGroups.at(g);
        // Only the first group of a set product is a whole set: it is sent in any case, with all
        // its ingredients. Any other group appears with a 40% chance, and so does each ingredient
        // within it.
        const bool wholeSet = g == 0 && !dish.mainNames.isEmpty();
        if (!wholeSet && !chance(0.4))
            continue;
        QList<MenuCatalog::Ingredient> chosen;
        for (const MenuCatalog::Ingredient &ingredient : group.ingredients) {
            if (wholeSet || chance(0.4))
                chosen.append(ingredient);
        }
        // A group with no ingredients would wipe every modifier of the line on the display.
        if (chosen.isEmpty())
            chosen.append(pick(group.ingredients));

        QJsonArray names;
        QJsonArray rpms;
        for (const MenuCatalog::Ingredient &ingredient : std::as_const(chosen)) {
            names.append(ingredient.name);
            rpms.append(QJsonObject{{QStringLiteral("id"), ingredient.id},
                                    {QStringLiteral("cid"), uuid()},
                                    {QStringLiteral("isMain"),
                                     wholeSet && dish.mainNames.contains(ingredient.name)},
                                    {QStringLiteral("count"), 1}});
        }
        // Each entry is a pair of caption and name list, such as ["Side", ["Fries"]].
        groups.append(QJsonArray{group.caption, names});
        rpmsGroups->append(QJsonObject{{QStringLiteral("id"), group.id},
                                       {QStringLiteral("cid"), uuid()},
                                       {QStringLiteral("rpms"), rpms}});
    }
    return groups;
}

// Gives different station indexes by shuffling only the first count positions of the full index
// list. Asking for more stations than the menu has gives each of them once.
QList<int> OrderGenerator::pickStations(int count)
{
    QList<int> indexes;
    for (int i = 0; i < m_menu.stations().size(); ++i)
        indexes.append(i);
    count = std::min(count, int(indexes.size()));
    for (int i = 0; i < count; ++i)
        indexes.swapItemsAt(i, between(i, int(indexes.size()) - 1));
    return indexes.mid(0, count);
}

// Six rolls in eight give a numbered table, one the terrace and one the bar. Names are not
// reserved, so two receipts may share a table.
QString OrderGenerator::tableName()
{
    const int roll = between(1, 8);
    if (roll <= 6)
        return QStringLiteral("Table %1").arg(between(1, 24));
    if (roll == 7)
        return QStringLiteral("Terrace %1").arg(between(1, 8));
    return QStringLiteral("Bar %1").arg(between(1, 6));
}

// Keeps the newest historySize receipts. The oldest is dropped and can no longer be extended,
// cancelled or renamed. Removal shifts the list, so references into m_receipts must not be held
// across this call.
void OrderGenerator::remember(ReceiptRecord receipt)
{
    m_receipts.append(std::move(receipt));
    if (m_receipts.size() > historySize)
        m_receipts.removeFirst();
}

// Both ends are included: between(1, 8) adds 0 to 7 to 1. low must not exceed high, so callers
// that index a list first make sure it is not empty.
int OrderGenerator::between(int low, int high)
{
    return low + int(m_random.bounded(quint32(high - low + 1)));
}

// The draw is at least 0 and below 1, so a probability of 0 gives false each time and 1 gives
// true.
bool OrderGenerator::chance(double probability)
{
    return m_random.generateDouble() < probability;
}

QString OrderGenerator::hex(int digits)
{
    QString text;
    text.reserve(digits);
    for (int i = 0; i < digits; ++i)
        text.append(QLatin1Char("0123456789abcdef"[m_random.bounded(16)]));
    return text;
}

// Built from m_random instead of QUuid::createUuid(), so that ids repeat with the seed like
// everything else.
QString OrderGenerator::uuid()
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(m_random.bounded(256));
    // Only the upper bits are replaced: a byte of 0xff becomes 0x4f here, and 0xbf in the next
    // step.
    bytes[6] = char((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}
