/*
 * Exports the stored orders of a data folder as indented JSON text. Control runs from run through
 * exportOrders, which reads the rows and the journal of the box file, has the caller's merge join
 * them and passes the encoded text to writeTo. That picks standard output or a file and refuses
 * the box's own files. Each step returns an exit code and describes a failure in *error, which the
 * inner functions write without a null check; run supplies a string for that.
 */
#include "storage/order_export.h"

#include "models/stored_format.h"
#include "storage/order_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// The canonical path resolves links and "..", so a link to the box counts as the box. It is empty
// for a missing file, so without the exists() checks two missing files would compare equal.
bool sameExistingFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists()
        && first.canonicalFilePath() == second.canonicalFilePath();
}

// Exporting onto the box itself would replace the running instance's orders with text.
bool isBoxFile(const QString &target, const QString &databasePath)
{
    // In WAL mode SQLite keeps recent commits in "orders.sqlite-wal" and its index in "-shm", so
    // these belong to the box as much as the main file.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (sameExistingFile(target, databasePath + suffix))
            return true;
    }
    return false;
}

int writeStandardOutput(const QByteArray &text, QString *error)
{
    QFile out;
    // flush() is part of the test because write() may only fill a buffer; a full disk can show up
    // only here.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(text) != text.size() || !out.flush()) {
        *error = QStringLiteral("cannot write to standard output: %1").arg(out.errorString());
        return OrderExport::OutputFailed;
    }
    return OrderExport::Exported;
}

int writeFile(const QString &target, const QByteArray &text, QString *error)
{
    // A half-written export never replaces an earlier one.
    QSaveFile file(target);
    // QSaveFile writes to a temporary file that commit() renames to target; leaving before that
    // discards it.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
        return OrderExport::OutputFailed;
    }
    return OrderExport::Exported;
}

// While it lives, the program's own info lines are dropped: the journal's merge logs what a
// running board would, and an export's output holds only the export and real errors.
class InfoLinesMuted
{
public:
    InfoLinesMuted() { s_previous = qInstallMessageHandler(&InfoLinesMuted::handle); }
    ~InfoLinesMuted() { qInstallMessageHandler(s_previous); }
    // A copy would put the previous handler back twice, the first time too early.
    InfoLinesMuted(const InfoLinesMuted &) = delete;
    InfoLinesMuted &operator=(const InfoLinesMuted &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Warnings and errors pass whatever their category, and so do info lines of categories
        // outside "kds.".
        if ((type == QtInfoMsg || type == QtDebugMsg) && QLatin1String(context.category).startsWith(QLatin1String("kds.")))
            return;
        s_previous(type, context, text);
    }

    // Static because a message handler is a plain function without an object. So one instance may
    // live at a time: a second would save handle as its own predecessor and call itself endlessly.
    static inline QtMessageHandler s_previous = nullptr;
};

int exportOrders(const QString &dataDir, const QString &target,
                 const OrderExport::JournalMerge &merge, QString *error)
{
    if (dataDir.isEmpty() || !QFileInfo(dataDir).isDir()) {
        *error = QStringLiteral("no data folder at \"%1\"").arg(dataDir);
        return OrderExport::BoxUnreadable;
    }
    const QString databasePath = OrderExport::databasePath(dataDir);
    QJsonArray orders; // a folder that never stored orders has an empty list
    // Without a box file the export still succeeds and writes an empty array.
    if (QFileInfo::exists(databasePath)) {
        qsizetype unreadable = 0;
        const std::optional<QList<StoredOrder>> stored =
                OrderBox::readRowsFile(databasePath, error, &unreadable);
        if (!stored)
            return OrderExport::BoxUnreadable;
        // Left out as the next start leaves them out (and keeps them aside).
        if (unreadable > 0)
            QTextStream(stderr) << QStringLiteral("kds: %1 stored orders cannot be read and are "
                                                  "not exported: %2")
                                           .arg(unreadable)
                                           .arg(*error)
                                << Qt::endl;
        std::optional<QList<JournalEntry>> journal = OrderBox::readJournalFile(databasePath, error);
        if (!journal)
            return OrderExport::BoxUnreadable;
        // Lives to the end of this block, so the previous handler is back before anything is
        // written.
        const InfoLinesMuted muted;
        orders = merge(*stored, *journal);
    }
    // Tested after the reading, so an unreadable box is reported as 1 even when the target is
    // missing too.
    if (target.isEmpty()) {
        *error = QStringLiteral("no file to export to");
        return OrderExport::OutputFailed;
    }

    return OrderExport::writeTo(target, StoredFormat::encode(orders, QJsonDocument::Indented),
                                databasePath, error);
}

} // namespace

int OrderExport::run(const QString &dataDir, const QString &target, const JournalMerge &merge,
                     QString *error)
{
    QString message;
    const int code = exportOrders(dataDir, target, merge, &message);
    // message may hold the note on unreadable rows here, already printed; the caller's *error
    // stays untouched on success.
    if (code == Exported)
        return code;
    if (error)
        *error = message;
    else
        QTextStream(stderr) << QStringLiteral("kds: cannot export the orders: ") << message
                            << Qt::endl;
    return code;
}

int OrderExport::writeTo(const QString &target, const QByteArray &text,
                         const QString &databasePath, QString *error)
{
    // Tested before any path check, so a file really named "-" has to be given as "./-".
    if (target == QStringLiteral("-"))
        return writeStandardOutput(text, error);
    if (isBoxFile(target, databasePath)) {
        *error = QStringLiteral("%1 is the order box itself").arg(target);
        return OrderExport::OutputFailed;
    }
    return writeFile(target, text, error);
}

QString OrderExport::databasePath(const QString &dataDir)
{
    // Both exports look for the box under this name. With another name than the box uses they
    // would find no file and report success with an empty result.
    return QDir(dataDir).filePath(QStringLiteral("orders.sqlite"));
}
