#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>

struct JournalEntry;
struct StoredOrder;

// `kds --export-orders FILE|-`: the stored order list of a data folder as one JSON array in
// the stored order format. Only reads: safe while another instance runs on the same folder.
class OrderExport
{
public:
    enum ExitCode {
        Exported = 0,
        BoxUnreadable = 1, // no such data folder, or the stored list cannot be read
        OutputFailed = 2,  // the target cannot be written
    };

    // The stored rows with the accepted orders they do not reflect yet merged in, in arrival
    // order, as the next start restores and merges them. The store provides it
    // (OrderNotifier::withJournal).
    using JournalMerge = std::function<QJsonArray(const QList<StoredOrder> &stored,
                                                  const QList<JournalEntry> &journal)>;

    // Writes to target, or to standard output for "-". Without *error, a failure is
    // described on standard error.
    static int run(const QString &dataDir, const QString &target, const JournalMerge &merge,
                   QString *error = nullptr);

    // The order box file of a data folder.
    static QString databasePath(const QString &dataDir);
    // Writes text to target ("-": standard output), never onto the box's own files, and a
    // file only whole.
    static int writeTo(const QString &target, const QByteArray &text, const QString &databasePath,
                       QString *error);
};
