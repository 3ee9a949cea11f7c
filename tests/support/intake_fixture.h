#pragma once

#include "home/my_home_page_state.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"
#include "raw_http.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

// The intake as the program runs it, for tests that post POS messages over a real
// connection: a fresh data folder and store, and the home page with its server on
// 127.0.0.1 and a free port.
class IntakeFixture
{
public:
    IntakeFixture();
    ~IntakeFixture();

    // False when the server did not come up.
    bool open();
    // One POST of body on a fresh connection; the reply, or one with complete false.
    RawHttpConnection::Response post(const QByteArray &body) const;

    OrderNotifier &store() { return m_store; }
    // Saves the store and waits for the disk, stops the intake and reads the data folder
    // again as a restarted display does: the store it loads, or nullptr when it did not load.
    std::unique_ptr<OrderNotifier> restarted();

private:
    QTemporaryDir m_dir;
    NetworkNotifier m_network;
    OrderNotifier m_store;
    std::unique_ptr<MyHomePageState> m_home;
    quint16 m_port = 0;
};
