#pragma once

#include "models/service_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>

// `kds --export-service-times FILE|-`: the finished station blocks of a data folder as CSV
// (RFC 4180: a header row, CRLF line ends, fields with a comma, quote or line break quoted).
// One row per finished block, oldest received first: received (ISO 8601 with its offset),
// receipt id, order number, station, lines, and the seconds from received to started, from
// started to finished and from received to finished; a block finished without ever being in
// progress has the two with a start empty. Only reads: safe beside a running display, which
// writes its records with its order saves.
class ServiceTimeExport
{
public:
    // The exit codes of OrderExport.
    static int run(const QString &dataDir, const QString &target, QString *error = nullptr);

    // The CSV of the finished records among records, times in zone.
    static QByteArray csv(const QList<ServiceTime> &records, const QTimeZone &zone);
    // One text field as RFC 4180 writes it; a text a spreadsheet would read as a formula
    // gets a leading apostrophe.
    static QString csvField(const QString &field);
};
