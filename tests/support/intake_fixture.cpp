#include "intake_fixture.h"

#include "free_port.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/intake_server.h"

#include <QTest>

namespace {

const QString kAddress = QStringLiteral("127.0.0.1");

} // namespace

IntakeFixture::IntakeFixture() = default;

IntakeFixture::~IntakeFixture()
{
    m_home.reset();
    StorageHelper::instance()->close();
}

bool IntakeFixture::open()
{
    if (!m_dir.isValid() || !StorageHelper::instance()->open(m_dir.path()))
        return false;
    m_port = freePort();
    m_home = std::make_unique<MyHomePageState>(&m_store, &m_network);
    m_home->setPort(m_port);
    m_home->setAddressLookup([] { return kAddress; });
    // The watcher leaves loopback addresses out: the address it sees is a private one.
    m_home->connectivitySubscription()->setSource([] {
        return QList<AddressDiscovery::Interface>{
            { QStringLiteral("eth0"), { QHostAddress(QStringLiteral("10.0.0.1")) } } };
    });
    m_home->start();
    return QTest::qWaitFor(
            [this] { return m_home->intakeServer() && m_home->intakeServer()->isListening(); },
            5000);
}

RawHttpConnection::Response IntakeFixture::post(const QByteArray &body) const
{
    return RawHttpConnection::exchange(
            QHostAddress(kAddress), m_port,
            RawHttpConnection::request("POST", "/", body, { { "Content-Type", "application/json" } }));
}
