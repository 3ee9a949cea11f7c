#pragma once

#include "generator_settings.h"
#include "menu_catalog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>

// Makes realistic POS messages from a seeded random stream: new receipts with several
// stations, receipts that add stations to an earlier one (same "receiptCid"), abort blocks
// that cancel lines of an earlier block (same "stationHash", the lines' hashes and ids), and
// table renames. The same settings always give the same stream.
class OrderGenerator
{
public:
    enum class Kind { NewReceipt, AddStations, Abort, TableUpdate };

    // The first receipt's order number is one above this; the sample messages stay below it.
    static constexpr int FirstOrderNumber = 200;

    explicit OrderGenerator(const GeneratorSettings &settings = {});

    // The next message of the mixed stream, drawn by the settings' shares; a kind that has
    // nothing to work on yet (no earlier receipt) gives a new receipt instead.
    QJsonObject next();
    Kind lastKind() const { return m_lastKind; }

    QJsonObject newReceipt();
    // Each returns an empty object when there is nothing to build on.
    QJsonObject addStations();
    QJsonObject abortLines();
    QJsonObject tableUpdate();

    static QJsonObject tableUpdateMessage(const QString &receiptCid, const QString &tableName);
    static QJsonObject testMessage(const QString &terminalName);
    // One line on what a message is, for reports.
    static QString describe(const QJsonObject &message);

    // How many earlier receipts the generator remembers to add to, cancel from or rename.
    static constexpr int historySize = 64;

private:
    struct LineRecord
    {
        QJsonObject line;
        int open = 0; // the count not yet cancelled
    };

    struct BlockRecord
    {
        QJsonObject station; // the block's own keys, without the header and "list"
        QList<LineRecord> lines;
    };

    struct ReceiptRecord
    {
        QJsonObject header;
        QString terminalName;
        bool atTable = false;
        QList<BlockRecord> blocks;
    };

    QJsonObject orderMessage(const QJsonArray &payload) const;
    static QJsonObject blockObject(const QJsonObject &header, const QJsonObject &station,
                                   const QJsonArray &lines);
    // New blocks at stationCount different stations, recorded in the receipt; their payload.
    QJsonArray addBlocks(ReceiptRecord *receipt, int stationCount);
    BlockRecord makeBlock(const ReceiptRecord &receipt, const MenuCatalog::Station &station);
    QJsonObject makeLine(const ReceiptRecord &receipt, const MenuCatalog::Dish &dish,
                         const QString &batchId);
    QJsonArray modifierArrays(const MenuCatalog::Dish &dish, QJsonArray *rpmsGroups);
    QList<int> pickStations(int count);
    QString tableName();
    void remember(ReceiptRecord receipt);

    int between(int low, int high); // both ends included
    bool chance(double probability);
    template<typename T>
    T pick(const QList<T> &list)
    {
        return list.at(between(0, int(list.size()) - 1));
    }
    QString hex(int digits);
    QString uuid();

    GeneratorSettings m_settings;
    MenuCatalog m_menu;
    QRandomGenerator m_random;
    QList<ReceiptRecord> m_receipts;
    qint64 m_nextReceiptId = 0;
    int m_nextDailyId = 1;
    int m_nextBatch = 1;
    Kind m_lastKind = Kind::NewReceipt;
};
