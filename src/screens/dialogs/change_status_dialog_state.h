#pragma once

#include "models/radio_model.h"
#include "screens/tabs/board_actions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The change status dialog of a product row: the statuses other than the product's current
// one as a single-choice list, none chosen at first; change() applies the choice through the
// tab's actions (P1, P2 or P3). Texts are in the kit language of the settings store.
class ChangeStatusDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BoardActions *actions READ actions WRITE setActions NOTIFY actionsChanged)
    // The row's line record (ProductListModel::record): the dialog acts on that very line.
    Q_PROPERTY(QVariant product READ product WRITE setProduct NOTIFY targetChanged)
    // Set when a confirmation found the line gone from the tab (finished or cleared meanwhile).
    Q_PROPERTY(bool productGone READ isProductGone NOTIFY targetChanged)
    // The product's status name when the dialog opened; setting it fills the list afresh.
    Q_PROPERTY(QString currentStatus READ currentStatus WRITE setCurrentStatus NOTIFY statusesChanged)
    Q_PROPERTY(QString currentStatusLabel READ currentStatusLabel NOTIFY statusesChanged)
    // RadioModel entries.
    Q_PROPERTY(QVariantList statuses READ statusList NOTIFY statusesChanged)
    Q_PROPERTY(QString selectedValue READ selectedValue NOTIFY statusesChanged)
public:
    explicit ChangeStatusDialogState(QObject *parent = nullptr);

    BoardActions *actions() const { return m_actions; }
    QVariant product() const { return m_product; }
    void setProduct(const QVariant &product);
    bool isProductGone() const { return m_productGone; }
    void setActions(BoardActions *actions);
    QString currentStatus() const { return m_currentStatus; }
    void setCurrentStatus(const QString &status);
    QString currentStatusLabel() const;
    const QList<RadioModel> &statuses() const { return m_statuses; }
    QVariantList statusList() const;
    QString selectedValue() const;

    // Fills the list for the current status, nothing selected.
    Q_INVOKABLE void initStatuses();
    // Selects the entry at index and clears the others.
    Q_INVOKABLE void checkStatus(int index);
    // Applies the selection, if any, to the line; true when a status was applied. A line the
    // tab no longer holds gets nothing and sets productGone.
    Q_INVOKABLE bool change();

    // The kit language of the settings store, or "en" when none is stored.
    Q_INVOKABLE static QString language();

signals:
    void actionsChanged();
    void targetChanged();
    void statusesChanged();

private:
    QPointer<BoardActions> m_actions;
    QVariant m_product;
    bool m_productGone = false;
    QString m_currentStatus;
    QList<RadioModel> m_statuses;
};
