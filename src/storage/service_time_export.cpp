/*
 * Exports the finished station blocks of a data folder as CSV. run calls exportServiceTimes, which
 * reads the records from the box file, has csv turn them into rows and leaves the output to
 * OrderExport::writeTo, so the "-" target, the refusal of the box's own files and the exit codes
 * match the order export. The texts from the POS go through csvField; the time and the numbers
 * need no quoting.
 */
#include "storage/service_time_export.h"

#include "storage/order_box.h"
#include "storage/order_export.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

namespace {

// Gives an empty field, not "0", when secondsBetween has no value, so a missing time can be told
// from a very short one.
QString seconds(std::optional<qint64> fromMs, std::optional<qint64> toMs)
{
    const std::optional<qint64> between = ServiceTime::secondsBetween(fromMs, toMs);
    return between ? QString::number(*between) : QString();
}

// The POS sends the text "null" for an order without a number; the board shows none then.
QString shownNumber(const QString &orderNumber)
{
    return orderNumber == QLatin1String("null") ? QString() : orderNumber;
}

// Needs a non-null error. The folder and the box are checked before the target, so a bad folder
// gives code 1 even when the target is empty.
int exportServiceTimes(const QString &dataDir, const QString &target, QString *error)
{
    if (dataDir.isEmpty() || !QFileInfo(dataDir).isDir()) {
        *error = QStringLiteral("no data folder at \"%1\"").arg(dataDir);
        return OrderExport::BoxUnreadable;
    }
    const QString databasePath = OrderExport::databasePath(dataDir);
    QList<ServiceTime> records; // a folder that never stored orders has none
    // Without a box file the export succeeds and holds only the header row.
    if (QFileInfo::exists(databasePath)) {
        std::optional<QList<ServiceTime>> stored =
                OrderBox::readServiceTimesFile(databasePath, 0, error);
        if (!stored)
            return OrderExport::BoxUnreadable;
        records = std::move(*stored);
    }
    if (target.isEmpty()) {
        *error = QStringLiteral("no file to export to");
        return OrderExport::OutputFailed;
    }
    return OrderExport::writeTo(target, ServiceTimeExport::csv(records, QTimeZone::systemTimeZone()),
                                databasePath, error);
}

} // namespace

QString ServiceTimeExport::csvField(const QString &field)
{
    // A POS's text that a spreadsheet would run as a formula ("=HYPERLINK(...)", "@SUM(...)")
    // is kept as text by a leading apostrophe; a plain number ("-5") is no formula.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // "-5" and "+3,50" match and stay as they are; "-5+A1" does not and gets the apostrophe.
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    QString text = field;
    // Done before the quoting, so the apostrophe lands inside the quotes: =A1,"x" becomes
    // "'=A1,""x""".
    if (!text.isEmpty() && formulaStarts.contains(text.front())
        && !plainNumber.match(text).hasMatch())
        text.prepend(QLatin1Char('\''));

    static const QString special = QStringLiteral(",\"\r\n");
    // A field without a comma, quote or line break goes out bare.
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return special.contains(c); }))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added; the other way round the outer pair
    // would be doubled too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray ServiceTimeExport::csv(const QList<ServiceTime> &records, const QTimeZone &zone)
{
    const QString lineEnd = QStringLiteral("\r\n");
    // The column names must keep the order of the fields list below, as nothing else ties the two
    // together.
    QString text = QStringLiteral("received,receipt_id,order_number,station,lines,"
                                  "received_to_started_s,started_to_finished_s,"
                                  "received_to_finished_s")
            + lineEnd;
    for (const ServiceTime &record : records) {
        // A block still open has no final times, so it gets no row.
        if (!record.isFinished())
            continue;
        // The offset is the zone's at that moment, so in a zone with summer time, winter and
        // summer rows carry different ones.
        const QDateTime received = QDateTime::fromMSecsSinceEpoch(record.receivedMs, zone);
        const QStringList fields{
            // With its offset: a row read elsewhere, or across a clock change, stays exact.
            received.toOffsetFromUtc(received.offsetFromUtc()).toString(Qt::ISODate),
            csvField(record.receiptId),
            csvField(shownNumber(record.orderNumber)),
            csvField(record.stationName),
            QString::number(record.lineCount),
            seconds(record.receivedMs, record.startedMs),
            seconds(record.startedMs, record.finishedMs),
            seconds(record.receivedMs, record.finishedMs),
        };
        // The last row ends with CRLF as well.
        text += fields.join(QLatin1Char(',')) + lineEnd;
    }
    return text.toUtf8();
}

int ServiceTimeExport::run(const QString &dataDir, const QString &target, QString *error)
{
    // Collected in a local string, so the steps below can write their error even when the caller
    // passed none.
    QString message;
    const int code = exportServiceTimes(dataDir, target, &message);
    if (code == OrderExport::Exported)
        return code;
    if (error)
        *error = message;
    else
        QTextStream(stderr) << QStringLiteral("kds: cannot export the service times: ") << message
                            << Qt::endl;
    return code;
}
