/*
 * Shows the stations of one order as rows, each with a timer and a ProductListModel kept at the
 * same index in m_timers and m_products. tick() moves the shown seconds on, restart() sets the
 * timers up again from the order already held, and updateInPlace() takes over a new order if its
 * shape matches. Each of them updates the members first, then signals its own rows and then passes
 * the change on to the product models.
 */
#include "station_list_model.h"

#include "models/shown_text.h"

#include "all_day_summary_model.h"
#include "board_rules.h"
#include "product_list_model.h"

#include <QColor>

StationListModel::StationListModel(const Order &order, bool isAllTab,
                                   const QString &managementType, qint64 tick, QObject *parent)
    : QAbstractListModel(parent), m_order(order), m_isAllTab(isAllTab),
      m_managementType(managementType)
{
    // Made together with the cards that show them, so all at once.
    m_products.reserve(m_order.stations.size());
    // One model per station in the same order, so that a row number fits both lists. This model is
    // their parent and deletes them.
    for (const Station &station : std::as_const(m_order.stations))
        m_products.append(new ProductListModel(station, isAllTab, managementType, this));
    startTimers(tick);
}

int StationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant StationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const Station &station = m_order.stations.at(row);
    switch (role) {
    case StationHashRole: return station.stationHash;
    case NameRole: return ShownText::bounded(station.name).toUpper();
    case ColorRole: return QColor::fromRgba(station.colorCode);
    case CommentRole: return BoardRules::shownText(station.comment);
    case ShowCommentRole: return BoardRules::isShownText(station.comment);
    case IsAbortRole: return station.isAbort;
    case StatusRole: return statusName(station.status);
    case IsLastStationRole: return row + 1 == count();
    // Handed out as a plain QObject pointer; the object stays the same for the life of this model,
    // so a card can keep it.
    case ProductsRole: return QVariant::fromValue<QObject *>(products(row));
    case ButtonRole:
        return int(BoardRules::stationButton(station, m_isAllTab, m_managementType));
    // Worked out when asked, from the stored tick, so no timer object has to be changed as the
    // clock moves.
    case TimerSecondsRole: return m_timers.at(row).secondsAt(m_tick);
    case TimerDelayRole: return m_timers.at(row).isDelay();
    // Keys follow the order of the lines and are not made unique: two lines with the same key add
    // it twice.
    case SummaryKeysRole: {
        QStringList keys;
        for (const OrderProductPtr &line : station.orderProducts) {
            if (line && AllDaySummaryModel::isToMake(station, *line))
                keys.append(AllDaySummaryModel::productKey(*line));
        }
        return keys;
    }
    default: return {};
    }
}

QHash<int, QByteArray> StationListModel::roleNames() const
{
    return {
            {StationHashRole, "stationHash"},
            {NameRole, "name"},
            {ColorRole, "stationColor"},
            {CommentRole, "comment"},
            {ShowCommentRole, "showComment"},
            {IsAbortRole, "isAbort"},
            {StatusRole, "status"},
            {IsLastStationRole, "isLastStation"},
            {ProductsRole, "products"},
            {ButtonRole, "button"},
            {TimerSecondsRole, "timerSeconds"},
            {TimerDelayRole, "timerDelay"},
            {SummaryKeysRole, "summaryKeys"},
    };
}

ProductListModel *StationListModel::products(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return m_products.at(row);
}

void StationListModel::tick(qint64 tick)
{
    // Stored before the signal, as data() works out the seconds from it.
    m_tick = tick;
    int first = -1;
    int last = -1;
    for (int row = 0; row < count(); ++row) {
        if (m_order.stations.at(row).status == StationStatus::inProgress) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    // Covers the span from the first to the last station in progress, so one in between may be
    // read again too. Whether a timer is delayed is settled at its start, so that role is left
    // out.
    if (first >= 0)
        emit dataChanged(index(first), index(last), {TimerSecondsRole});
    for (ProductListModel *rows : std::as_const(m_products))
        rows->tick();
}

void StationListModel::restart(qint64 tick)
{
    // New timers may also differ in their delay flag, so unlike in tick() every row is announced
    // with both timer roles.
    startTimers(tick);
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {TimerSecondsRole, TimerDelayRole});
    for (ProductListModel *rows : std::as_const(m_products))
        rows->refreshLive();
}

bool StationListModel::updateInPlace(const Order &order, const QString &managementType,
                                     qint64 tick)
{
    // All checks come before the first assignment, so that a refusal leaves the model as it was
    // and the caller can still replace it.
    if (managementType != m_managementType || order.stations.size() != m_order.stations.size())
        return false;
    for (qsizetype row = 0; row < order.stations.size(); ++row) {
        const Station &now = order.stations.at(row);
        const Station &shown = m_order.stations.at(row);
        // Stations are compared row by row, so the same stations in another order are refused as
        // well.
        if (now.stationHash != shown.stationHash || now.isAbort != shown.isAbort
            || now.orderProducts != shown.orderProducts) {
            return false;
        }
    }
    // Must come before startTimers(), which reads the stations from m_order.
    m_order = order;
    startTimers(tick);
    if (count() > 0) {
        // The roles left out cannot have changed: the hash, the abort flag and the number of
        // stations were compared above, and the product models stay the same objects.
        emit dataChanged(index(0), index(count() - 1),
                         {NameRole, ColorRole, CommentRole, ShowCommentRole, StatusRole,
                          ButtonRole, TimerSecondsRole, TimerDelayRole, SummaryKeysRole});
    }
    // Each product model holds its own Station, so it has to be given the new one; otherwise its
    // button and cooking time visibility would still follow the old status.
    for (qsizetype row = 0; row < m_products.size(); ++row)
        m_products.at(row)->setStation(m_order.stations.at(row), m_isAllTab, m_managementType);
    return true;
}

// Makes exactly one timer per station, which data() relies on when it looks one up by row. Must
// run again whenever m_order is replaced.
void StationListModel::startTimers(qint64 tick)
{
    m_tick = tick;
    m_timers.clear();
    m_timers.reserve(m_order.stations.size());
    for (const Station &station : std::as_const(m_order.stations))
        m_timers.append(StationTimer::start(station, tick));
}
