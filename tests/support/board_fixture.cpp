#include "board_fixture.h"

#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"

bool BoardFixture::open(bool withTerminals)
{
    if (!m_dataDir.isValid() || !StorageHelper::instance()->open(m_dataDir.path()))
        return false;
    if (withTerminals)
        m_terminals = std::make_unique<TerminalFixture>();
    return !withTerminals || m_terminals->isListening();
}

void BoardFixture::close()
{
    m_terminals.reset();
    StorageHelper::instance()->close();
}

void BoardFixture::resetTerminals()
{
    if (m_terminals)
        m_terminals->reset();
}

bool BoardFixture::settleTerminals() const
{
    return !m_terminals || m_terminals->waitForUpdates(TerminalFixture::startedUpdates());
}

std::unique_ptr<OrderNotifier> BoardFixture::storeWith(const QList<Order> &orders)
{
    auto store = std::make_unique<OrderNotifier>();
    store->cookingClock()->stop();
    store->updateList(orders);
    return store;
}
