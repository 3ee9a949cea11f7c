#pragma once

#include "order_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ProductListModel;

// The one selected station card of a tab, which the keys act on. With nothing chosen, the
// first station card of the first order counts as selected, so one key acts on the oldest
// order at once. A chosen card stays selected while it moves (orders arriving in front of
// it, its order renumbered); when it leaves the tab the next card takes its place (the next
// station of its order, else the first of the next order, else the last card left).
class BoardSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrderListModel *model READ model WRITE setModel NOTIFY modelChanged)
    // The selected order card and station card within it; -1 on an empty tab.
    Q_PROPERTY(int row READ row NOTIFY selectionChanged)
    Q_PROPERTY(int station READ station NOTIFY selectionChanged)
    Q_PROPERTY(QString orderId READ orderId NOTIFY selectionChanged)
public:
    explicit BoardSelection(QObject *parent = nullptr);

    OrderListModel *model() const { return m_model; }
    void setModel(OrderListModel *model);

    int row() const { return m_row; }
    int station() const { return m_station; }
    QString orderId() const;
    // The selected card's rows, as its card shows them (null on an empty tab).
    Q_INVOKABLE ProductListModel *rows() const;

    // A tap on a card.
    Q_INVOKABLE void select(int row, int station);
    // Selects the card of that order and station as the tab shows it now (the model catches
    // up with the store first); false, and the selection unchanged, when the tab lacks it.
    Q_INVOKABLE bool selectCard(const QString &orderId, const QString &stationHash);
    Q_INVOKABLE void previousOrder();
    Q_INVOKABLE void nextOrder();
    // Up and down the station cards, on to the neighbouring order at either end.
    Q_INVOKABLE void previousStation();
    Q_INVOKABLE void nextStation();
    Q_INVOKABLE void firstOrder();
    Q_INVOKABLE void lastOrder();

signals:
    void modelChanged();
    void selectionChanged();

private:
    int stationCount(int row) const;
    // Moves to a card and remembers what it is, so it can be found again after a change.
    void moveTo(int row, int station);
    // Finds the remembered card again after the model changed.
    void follow();

    QPointer<OrderListModel> m_model;
    bool m_chosen = false; // a card was picked; otherwise the first card counts
    QString m_orderKey;
    QString m_stationHash;
    bool m_stationIsAbort = false;
    int m_row = -1;
    int m_station = -1;
};
