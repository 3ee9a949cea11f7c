/*
 * Sets up and tears down what board tests run on. open() comes first: it opens the storage in the
 * temporary folder, then starts the terminals if wanted, and close() undoes both in reverse order.
 * Without terminals, resetTerminals() does nothing and settleTerminals() reports success at once.
 */
#include "board_fixture.h"

#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/cooking_clock.h"
#include "translations/translations.h"

#include <QTest>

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

bool BoardFixture::loadBundledTranslations()
{
    Translations *translations = Helper::instance()->translations();
    if (!translations->setBaseUrl(Translations::bundledBaseUrl()))
        return false;
    bool loaded = false;
    bool done = false;
    QObject context;
    translations->downloadTranslations(QStringLiteral("1.0.0"), &context, [&](bool ok) {
        loaded = ok;
        done = true;
    });
    // Runs the event loop until the callback has set done; a timeout fails like a refused
    // download.
    return QTest::qWaitFor([&done] { return done; }) && loaded;
}

bool BoardFixture::settleTerminals() const
{
    return !m_terminals || m_terminals->waitForUpdates(TerminalFixture::startedUpdates());
}

std::unique_ptr<OrderNotifier> BoardFixture::storeWith(const QList<Order> &orders)
{
    auto store = std::make_unique<OrderNotifier>();
    // Stopped before the orders go in, so no tick can alter their times.
    store->cookingClock()->stop();
    store->updateList(orders);
    return store;
}
