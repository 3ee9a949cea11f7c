#pragma once

#include "models/station.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The product rows of one station card. The rows are the store's own line records, shared
// with the tab's view, so status, cooking time and delay are always read live; the store's
// cooking clock moves the times and tick() tells the rows to redraw them.
class ProductListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by StationListModel")
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role {
        ProductHashRole = Qt::UserRole + 1,
        QuantityRole,
        NameRole,
        PortionSizeRole,
        IsSoldByWeightRole,
        IsSetRole,
        CookingNoteRole,
        ShowNoteRole,
        ServingTagRole,
        ModifiersRole,
        CreatedAtRole,
        StatusRole,
        IsReadyRole,
        IsInProgressRole,
        IsDelayRole,
        CookingTimeRole,
        ShowButtonRole,
        ShowCookingTimeRole,
    };
    Q_ENUM(Role)

    // station: the card's station, as the tab's view holds it.
    ProductListModel(const Station &station, bool isAllTab, const QString &managementType,
                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_station.orderProducts.size()); }
    const Station &station() const { return m_station; }
    // The line record of a row, for an action that must reach that very line (holds an
    // OrderProductPtr; invalid outside the rows).
    Q_INVOKABLE QVariant record(int row) const;

    // The cooking clock moved: redraw the time of every product in progress.
    void tick();
    // The records may have changed without the rows changing (a product became delayed):
    // redraw every live value.
    void refreshLive();
    // The card's station changed status but holds the same line records: the rows stay and
    // redraw what follows from the statuses, buttons included.
    void setStation(const Station &station, bool isAllTab, const QString &managementType);

private:
    void emitRange(bool inProgressOnly, const QList<int> &roles);

    Station m_station;
    bool m_showButton = false;
};
