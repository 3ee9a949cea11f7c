#include "pickup_settings_state.h"

#include "helper/helper.h"
#include "helper/settings_store.h"
#include "helper/storage_helper.h"

#include <QHostAddress>

PickupSettingsState::PickupSettingsState(QObject *parent) : QObject(parent)
{
    // The intake's address follows the network; the page's address with it.
    connect(StorageHelper::instance()->settings(), &SettingsStore::valuesChanged, this,
            &PickupSettingsState::refresh);
    m_readyMinutes = StorageHelper::instance()->getPickupReadyMinutes();
    m_address = pageAddress(StorageHelper::instance()->getServerIp(), Helper::pickupPort());
}

QString PickupSettingsState::pageAddress(const QString &serverIp, quint16 port)
{
    const QHostAddress host(serverIp);
    if (port == 0 || host.isNull())
        return {};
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
    refresh();
}

QVariantList PickupSettingsState::minuteChoices() const
{
    return { 2, 5, 10, 15, 20, 30, 45, 60 };
}

void PickupSettingsState::refresh()
{
    const QString address =
            pageAddress(StorageHelper::instance()->getServerIp(), Helper::pickupPort());
    if (address != m_address) {
        m_address = address;
        emit addressChanged();
    }
    const int minutes = StorageHelper::instance()->getPickupReadyMinutes();
    if (minutes != m_readyMinutes) {
        m_readyMinutes = minutes;
        emit readyMinutesChanged();
    }
}
