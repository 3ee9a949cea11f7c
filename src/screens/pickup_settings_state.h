#pragma once

#include "helper/storage_helper.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The pickup page's part of the settings screen: the page's address for the guests' screen
// (http://ADDRESS:PORT/ on the intake's address; empty while the page is off or there is no
// address) and the minutes an order stays under "Ready", stored at once. While the home page
// cannot open the page's port, failureKey names why (a translation key taking the port as %1
// and failureDetail as %2) and the address is empty; both are empty while served or off.
class PickupSettingsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(int readyMinutes READ readyMinutes WRITE setReadyMinutes NOTIFY readyMinutesChanged)
    Q_PROPERTY(QVariantList minuteChoices READ minuteChoices CONSTANT)
    Q_PROPERTY(QString failureKey READ failureKey NOTIFY failureChanged)
    Q_PROPERTY(int failurePort READ failurePort NOTIFY failureChanged)
    Q_PROPERTY(QString failureDetail READ failureDetail NOTIFY failureChanged)
public:
    explicit PickupSettingsState(QObject *parent = nullptr);

    // The page's address on an intake address and port; empty for no address or port 0.
    static QString pageAddress(const QString &serverIp, quint16 port);

    QString address() const { return m_address; }
    int readyMinutes() const;
    void setReadyMinutes(int minutes);
    QVariantList minuteChoices() const;
    QString failureKey() const;
    int failurePort() const { return m_failure.port; }
    QString failureDetail() const { return m_failure.detail; }

signals:
    void addressChanged();
    void readyMinutesChanged();
    void failureChanged();

private:
    void refresh();

    QString m_address;
    int m_readyMinutes = 0;
    StorageHelper::PickupFailure m_failure;
};
