/*
 * Keeps a row and station pair on one card of an OrderListModel while that model changes
 * underneath it. Taps and keys go through select(), which marks the card as chosen; model signals
 * go through follow(), which looks up the remembered order key and station hash. Both end in
 * moveTo(), the one place that writes the position and emits selectionChanged.
 */
#include "board_selection.h"

#include "widgets/product_list_model.h"
#include "widgets/station_list_model.h"

#include <cstdlib>

BoardSelection::BoardSelection(QObject *parent) : QObject(parent) { }

void BoardSelection::setModel(OrderListModel *model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // What was remembered belongs to the old model, so the follow() below starts at the first
    // card.
    m_chosen = false;
    if (m_model) {
        // One lambda without parameters fits all five signals despite their different arguments,
        // and with this as context the disconnect above drops them together.
        const auto follow = [this] { this->follow(); };
        connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, follow);
        connect(m_model, &QAbstractItemModel::rowsMoved, this, follow);
        connect(m_model, &QAbstractItemModel::modelReset, this, follow);
        connect(m_model, &QAbstractItemModel::dataChanged, this, follow);
    }
    follow();
    emit modelChanged();
}

QString BoardSelection::orderId() const
{
    const Order *order = m_model ? m_model->orderAt(m_row) : nullptr;
    return order ? order->id : QString();
}

ProductListModel *BoardSelection::rows() const
{
    if (!m_model)
        return nullptr;
    StationListModel *stations = m_model->stations(m_row);
    return stations ? stations->products(m_station) : nullptr;
}

int BoardSelection::stationCount(int row) const
{
    const Order *order = m_model ? m_model->orderAt(row) : nullptr;
    return order ? int(order->stations.size()) : 0;
}

// Callers may pass positions out of range: with 4 orders, row 9 becomes 3 and station -1 becomes
// 0. An order without stations gives station 0.
void BoardSelection::moveTo(int row, int station)
{
    const int rows = m_model ? m_model->count() : 0;
    if (rows == 0) {
        row = -1;
        station = -1;
        m_chosen = false;
        m_orderKey.clear();
        m_stationHash.clear();
    } else {
        row = qBound(0, row, rows - 1);
        station = qBound(0, station, qMax(0, stationCount(row) - 1));
        // Stored even when the position stays the same, as a different order may now stand in that
        // row.
        m_orderKey = m_model->rowKey(row);
        const Order *order = m_model->orderAt(row);
        if (station < order->stations.size()) {
            m_stationHash = order->stations.at(station).stationHash;
            m_stationIsAbort = order->stations.at(station).isAbort;
        }
    }
    if (row == m_row && station == m_station)
        return;
    m_row = row;
    m_station = station;
    emit selectionChanged();
}

void BoardSelection::follow()
{
    if (!m_model || m_model->count() == 0 || !m_chosen) {
        moveTo(0, 0);
        return;
    }
    const int row = m_model->rowOfKey(m_orderKey);
    if (row < 0) {
        // Its order left the tab: the order after it has taken its place, or it was the last.
        const int next = qMin(m_row, m_model->count() - 1);
        // With row 2 gone and 2 orders left, next is 1, so the last station of that order is
        // taken; if an order moved up into row 2, its first station is.
        moveTo(next, next < m_row ? stationCount(next) - 1 : 0);
        return;
    }
    // Blocks of one order can share a hash (a repeated receipt): the nearest one is it.
    const QList<Station> &stations = m_model->orderAt(row)->stations;
    // With the old station at 3 and matches at 0 and 2, 2 wins; on a tie the earlier one stays.
    int found = -1;
    for (int i = 0; i < stations.size(); ++i) {
        if (stations.at(i).stationHash == m_stationHash
            && stations.at(i).isAbort == m_stationIsAbort
            && (found < 0 || std::abs(i - m_station) < std::abs(found - m_station)))
            found = i;
    }
    if (found >= 0)
        moveTo(row, found);
    else if (m_station < stations.size())
        moveTo(row, m_station); // the next station card of the order
    else if (row + 1 < m_model->count())
        moveTo(row + 1, 0);
    else
        moveTo(row, int(stations.size()) - 1);
}

bool BoardSelection::selectCard(const QString &orderId, const QString &stationHash)
{
    if (!m_model)
        return false;
    m_model->refresh();
    for (int row = 0; row < m_model->count(); ++row) {
        const Order *order = m_model->orderAt(row);
        // Two rows can carry the same order id, so the search goes on when a row lacks the
        // station.
        if (!order || order->id != orderId)
            continue;
        for (qsizetype s = 0; s < order->stations.size(); ++s) {
            if (order->stations.at(s).stationHash == stationHash) {
                select(row, int(s));
                return true;
            }
        }
    }
    return false;
}

void BoardSelection::select(int row, int station)
{
    // Set before moveTo(), which clears it again on an empty tab.
    m_chosen = true;
    moveTo(row, station);
}

void BoardSelection::previousOrder()
{
    // On the first order the row is clamped to 0, so the key goes to that order's first station.
    select(m_row - 1, 0);
}

void BoardSelection::nextOrder()
{
    select(m_row + 1, 0);
}

void BoardSelection::previousStation()
{
    if (m_station > 0)
        select(m_row, m_station - 1);
    else if (m_row > 0)
        select(m_row - 1, stationCount(m_row - 1) - 1);
}

void BoardSelection::nextStation()
{
    if (m_station + 1 < stationCount(m_row))
        select(m_row, m_station + 1);
    else if (m_model && m_row + 1 < m_model->count())
        select(m_row + 1, 0);
}

void BoardSelection::firstOrder()
{
    select(0, 0);
}

void BoardSelection::lastOrder()
{
    // An empty model gives -1 here, which moveTo() turns into no selection.
    select(m_model ? m_model->count() - 1 : 0, 0);
}
