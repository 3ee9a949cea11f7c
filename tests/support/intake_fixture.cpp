/*
 * Runs the home page's intake on a temporary data folder and lets a test post to it over a socket.
 * open() comes first and picks the port that post() uses. A successful restarted() has shut the
 * intake down, so post() has no server to reach after it.
 */
#include "intake_fixture.h"

#include "free_port.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/intake_server.h"
#include "notifiers/cooking_clock.h"
#include "storage/order_box.h"

#include <QTest>

namespace {

const QString kAddress = QStringLiteral("127.0.0.1");

} // namespace

IntakeFixture::IntakeFixture() = default;

IntakeFixture::~IntakeFixture()
{
    // The page holds pointers to the store and network members, so it goes before them, and before
    // the storage closes.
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
    // The server may come up after start() returns, so wait up to five seconds for it.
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

std::unique_ptr<OrderNotifier> IntakeFixture::restarted()
{
    StorageHelper *storage = StorageHelper::instance();
    // Reopening reads only what reached the disk, so the save gets up to 10 seconds to finish.
    if (!storage->orderBox() || !storage->orderBox()->waitForDurable(m_store.saveOrders(), 10000))
        return nullptr;
    m_home.reset();
    storage->close();
    if (!storage->open(m_dir.path()))
        return nullptr;
    auto store = std::make_unique<OrderNotifier>();
    store->cookingClock()->stop();
    if (!store->loadStoredOrders())
        return nullptr;
    return store;
}
