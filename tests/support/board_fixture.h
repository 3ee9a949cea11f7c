#pragma once

#include "terminal_fixture.h"

#include "models/order.h"
#include "notifiers/order_notifier.h"

#include <QList>
#include <QTemporaryDir>

#include <memory>

// What the board's tests share: the order box open in a data folder of their own, fake
// terminals for the status updates (when asked for), and stores whose times stand still.
class BoardFixture
{
public:
    // For initTestCase: opens the box, and starts the terminals when asked.
    bool open(bool withTerminals = true);
    // For cleanupTestCase.
    void close();

    TerminalFixture *terminals() const { return m_terminals.get(); }
    // For init: the terminals forget what they received.
    void resetTerminals();
    // For cleanup: status updates still under way must not land in the next test.
    bool settleTerminals() const;

    // The bundled translation texts, loaded as the splash screen loads them at start, so that
    // the board's messages read as the cooks see them.
    static bool loadBundledTranslations();

    // A store holding the orders, with its cooking clock stopped so that the times are
    // exactly the ones given.
    static std::unique_ptr<OrderNotifier> storeWith(const QList<Order> &orders);

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<TerminalFixture> m_terminals;
};
