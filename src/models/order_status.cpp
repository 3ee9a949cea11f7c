/*
 * Turns workflow states into the names under which they are stored and sent.
 */
#include "order_status.h"

QString statusName(ProductStatus status)
{
    switch (status) {
    case ProductStatus::new_: return QStringLiteral("new_");
    case ProductStatus::inProgress: return QStringLiteral("inProgress");
    case ProductStatus::ready: return QStringLiteral("ready");
    case ProductStatus::removed: return QStringLiteral("removed");
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn when a
    // new state lacks a case.
    return QStringLiteral("ready");
}

QString statusName(StationStatus status)
{
    switch (status) {
    case StationStatus::new_: return QStringLiteral("new_");
    case StationStatus::inProgress: return QStringLiteral("inProgress");
    case StationStatus::ready: return QStringLiteral("ready");
    }
    return QStringLiteral("ready");
}
