/*
 * Mirrors three values of the store, the served address, the failure and the ready minutes, and
 * signals just those that differ from the cached copy. Each change in the settings leads to
 * refresh, and setReadyMinutes goes the same way after writing. The key for a failure is worked
 * out on request from the cached copy.
 */
#include "pickup_settings_state.h"

#include "helper/storage_helper.h"
#include "storage/settings_store.h"

#include <QHostAddress>

PickupSettingsState::PickupSettingsState(QObject *parent) : QObject(parent)
{
    // The page's address is where the home page serves it now: it follows the network, and
    // is empty while the page is off or its port could not be opened.
    connect(StorageHelper::instance()->settings(), &SettingsStore::valuesChanged, this,
            &PickupSettingsState::refresh);
    // Filled directly rather than through refresh, as nothing can be connected to this object's
    // signals yet.
    m_readyMinutes = StorageHelper::instance()->getPickupReadyMinutes();
    m_address = StorageHelper::instance()->getPickupServedAt();
    m_failure = StorageHelper::instance()->getPickupFailure();
}

QString PickupSettingsState::failureKey() const
{
    if (m_failure.isNull())
        return {};
    // A reason without a text of its own leaves the switch and gets the general key below.
    switch (m_failure.reason) {
    case StorageHelper::PickupFailure::Reason::InUse:
        return QStringLiteral("pickup_port_in_use");
    case StorageHelper::PickupFailure::Reason::IntakePort:
        return QStringLiteral("pickup_port_is_intake");
    case StorageHelper::PickupFailure::Reason::Other:
        break;
    }
    return QStringLiteral("pickup_port_failed");
}

QString PickupSettingsState::pageAddress(const QString &serverIp, quint16 port)
{
    // Only a literal IP address parses here; a host name gives a null address and so an empty
    // result.
    const QHostAddress host(serverIp);
    if (port == 0 || host.isNull())
        return {};
    // An IPv6 address contains colons itself, so the brackets are needed to tell it from the port.
    const QString shown = host.protocol() == QAbstractSocket::IPv6Protocol
            ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
            : host.toString();
    return QStringLiteral("http://") + shown + QLatin1Char(':') + QString::number(port)
            + QLatin1Char('/');
}

int PickupSettingsState::readyMinutes() const
{
    return m_readyMinutes;
}

void PickupSettingsState::setReadyMinutes(int minutes)
{
    StorageHelper::instance()->setPickupReadyMinutes(minutes);
    // Reads the value back from the store, so the property shows what was really kept. If the
    // write has already caused a refresh, this one finds no difference and stays silent.
    refresh();
}

QVariantList PickupSettingsState::minuteChoices() const
{
    return { 2, 5, 10, 15, 20, 30, 45, 60 };
}

void PickupSettingsState::refresh()
{
    const QString address = StorageHelper::instance()->getPickupServedAt();
    if (address != m_address) {
        // The member changes before the signal, so a slot that reads the property gets the new
        // value.
        m_address = address;
        emit addressChanged();
    }
    const StorageHelper::PickupFailure failure = StorageHelper::instance()->getPickupFailure();
    if (!(failure == m_failure)) {
        m_failure = failure;
        emit failureChanged();
    }
    const int minutes = StorageHelper::instance()->getPickupReadyMinutes();
    if (minutes != m_readyMinutes) {
        m_readyMinutes = minutes;
        emit readyMinutesChanged();
    }
}
