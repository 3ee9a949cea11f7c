#include "my_home_page_state.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/helper.h"
#include "helper/server_helper.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/intake_server.h"
#include "home/intake_tcp_server.h"
#include "home/journal_feed.h"
#include "home/pickup_server.h"
#include "models/json_form.h"
#include "models/json_reader.h"
#include "models/message_error.h"
#include "net/intake_settings.h"
#include "net/pickup_snapshot.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/pickup_board.h"
#include "screens/pickup_settings_state.h"
#include "storage/order_box.h"
#include "storage/order_journal.h"
#include "storage/settings_store.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QDir>
#include <QJsonDocument>
#include <QTimer>

#include <exception>

namespace {

void appendIndented(QByteArray &out, const QJsonValue &value, int depth);

void appendIndent(QByteArray &out, int depth)
{
    out.append(QByteArray(2 * depth, ' '));
}

// The debug console shows messages as a two-space indented JSON text.
void appendIndented(QByteArray &out, const QJsonValue &value, int depth)
{
    // The caller has already indented the line a value starts on, so only inner lines and the
    // closing bracket are indented here. {"a":[1]} at depth 0 gives the lines "{", then "a": [
    // behind two spaces, 1 behind four, ] behind two, and "}".
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out.append("{}");
            return;
        }
        out.append("{\n");
        qsizetype i = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++i) {
            appendIndent(out, depth + 1);
            out.append('"').append(ServerHelper::escapeJson(it.key()).toUtf8()).append("\": ");
            appendIndented(out, it.value(), depth + 1);
            // The comma depends on the position, since JSON allows none after the last member:
            // with two members, i = 0 gives ",\n" and i = 1 gives "\n".
            out.append(i + 1 < object.size() ? ",\n" : "\n");
        }
        appendIndent(out, depth);
        out.append('}');
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out.append("[]");
            return;
        }
        out.append("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            appendIndent(out, depth + 1);
            appendIndented(out, array.at(i), depth + 1);
            out.append(i + 1 < array.size() ? ",\n" : "\n");
        }
        appendIndent(out, depth);
        out.append(']');
    } else {
        // A scalar: let QJsonDocument spell it, then drop the array brackets around it.
        const QByteArray compact = QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact);
        // For the number 5 the compact text is [5], three bytes long, so mid(1, 1) leaves 5.
        out.append(compact.mid(1, compact.size() - 2));
    }
}

QString indentedJson(const QJsonObject &object)
{
    QByteArray out;
    appendIndented(out, object, 0);
    return QString::fromUtf8(out);
}

// One pass over the text, so a value that itself looks like a placeholder stays as sent.
QString fillPlaceholders(const QString &text, const QList<std::pair<QString, QString>> &values)
{
    // With the text "{tableName}: {orderNumber}" and the values "{orderNumber}" and "7", the
    // result is "{orderNumber}: 7", as inserted text is not scanned again. At each position the
    // first matching entry of the list wins. A placeholder must not be empty: it would match
    // everywhere without moving i, and the loop would not end.
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const auto &[placeholder, value] : values) {
            if (QStringView(text).mid(i).startsWith(placeholder)) {
                result += value;
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += text.at(i++);
    }
    return result;
}

// Gives one "name: value" line per header, in the order the request lists them. Latin-1 maps each
// byte to one character, so no header value can fail to decode.
QString headersText(const QHttpServerRequest &request)
{
    QStringList lines;
    const auto headers = request.headers();
    for (const auto &header : headers)
        lines.append(QString::fromLatin1(header.first) + QStringLiteral(": ")
                     + QString::fromLatin1(header.second));
    return lines.join(QLatin1Char('\n'));
}

// The no-connection panel's words for a port that cannot be opened.
QString portFailureKey(QAbstractSocket::SocketError code)
{
    switch (code) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("kds_port_in_use");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("kds_port_address_gone");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("kds_port_not_permitted");
    default:
        return QStringLiteral("kds_port_failed");
    }
}

} // namespace

MyHomePageState::MyHomePageState(OrderNotifier *store, NetworkNotifier *network, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_network(network),
      m_connectivity(new ConnectivityWatcher(this)),
      m_addressLookup([] { return Helper::getIpAddress(); }),
      m_intakeContext(std::make_unique<QObject>()),
      m_journal(std::make_unique<OrderJournal>()),
      m_journalFeed(std::make_unique<JournalFeed>(m_journal.get())),
      m_intakeSettings(std::make_shared<IntakeSettings>()),
      m_pickupSnapshot(std::make_shared<PickupSnapshot>())
{
    m_pickupBoard = new PickupBoard(store, m_pickupSnapshot, std::make_shared<MonotonicClock>(),
                                    {}, this);
    connect(m_connectivity, &ConnectivityWatcher::changed, this, &MyHomePageState::scheduleCheck);
    m_rebindTimer.setSingleShot(true);
    m_rebindTimer.setInterval(DefaultRebindMsecs);
    connect(&m_rebindTimer, &QTimer::timeout, this, [this] {
        if (!m_intakeServer)
            startIntakeServer(m_bindAttempt, m_requestedAddress, QHostAddress(m_requestedAddress));
    });
    m_pickupRebindTimer.setSingleShot(true);
    m_pickupRebindTimer.setInterval(DefaultRebindMsecs);
    connect(&m_pickupRebindTimer, &QTimer::timeout, this, [this] {
        if (!m_pickupServer)
            startPickupServer(m_bindAttempt, m_requestedAddress, QHostAddress(m_requestedAddress));
    });

    refreshIntakeSettings();
    connect(StorageHelper::instance()->settings(), &SettingsStore::valuesChanged, this,
            &MyHomePageState::refreshIntakeSettings);

    // Requests never wait for the board: sockets, parsing and the replies to orders live on
    // the intake thread. Nor for the file: the journal has a thread of its own, so a locked
    // or stuck disk holds up the orders alone, not GET, OPTIONS or the pickup page.
    m_intakeThread.setObjectName(QStringLiteral("intake"));
    m_intakeContext->moveToThread(&m_intakeThread);
    m_journalThread.setObjectName(QStringLiteral("journal"));
    m_journal->moveToThread(&m_journalThread);
    m_journalFeed->moveToThread(&m_journalThread);
    connect(m_journal.get(), &OrderJournal::appended, this, &MyHomePageState::mergeEntry,
            Qt::QueuedConnection);
    connect(m_journal.get(), &OrderJournal::failingChanged, this,
            [this](const QString &error) {
                if (m_store)
                    m_store->setJournalWriteError(error);
            },
            Qt::QueuedConnection);
    // Before the entries the journal takes into the new file: they are merged after this.
    connect(m_journal.get(), &OrderJournal::fileReplaced, this, &MyHomePageState::reopenBox,
            Qt::QueuedConnection);
    // From the start, not from the first save of ours: a box that vanishes before it (a
    // close right after the first orders) is reopened while the close waits for it.
    if (OrderBox *box = StorageHelper::instance()->orderBox())
        watchOrderBox(box);
    m_journalThread.start();
    m_intakeThread.start();
}

void MyHomePageState::reopenBox(const QString &path)
{
    OrderBox *box = StorageHelper::instance()->orderBox();
    // Both the journal and the box report it; the first report reopens both.
    if (box->isOpen() && box->isStillAtPath())
        return;
    // No connection may stay on the old file while the new one opens: the old one's commits
    // would go to the "-wal" at the path. open() closes the box's own first.
    QMetaObject::invokeMethod(m_journal.get(), [journal = m_journal.get()] { journal->close(); },
                              Qt::BlockingQueuedConnection);
    QString error;
    if (!box->open(path, &error))
        DebugLog::instance()->error(lcStorage,
                                    QStringLiteral("The order box was not opened again: ") + error);
    if (m_store)
        m_store->writeAllToNewBox(QStringLiteral("%1, %2").arg(
                path, QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))));
    QMetaObject::invokeMethod(m_journal.get(), [journal = m_journal.get(), path] {
        QString error;
        if (!journal->open(path, &error))
            DebugLog::instance()->error(lcStorage, QStringLiteral("Order journal not opened: ") + error);
    });
}

MyHomePageState::~MyHomePageState()
{
    m_rebindTimer.stop();
    m_pickupRebindTimer.stop();
    // What is queued for the journal is committed and answered before the thread ends; the
    // servers (children of the context) go with the context once it has.
    QMetaObject::invokeMethod(m_journalFeed.get(), [feed = m_journalFeed.get()] { feed->close(); },
                              Qt::BlockingQueuedConnection);
    // The replies just answered leave their sockets (bounded: a client that reads nothing
    // must not hold the exit), and the servers and sockets end on their own thread.
    QObject *context = m_intakeContext.release();
    QMetaObject::invokeMethod(context, [context] {
        QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
        const QDeadlineTimer deadline(ExitFlushMsecs);
        const QList<IntakeTcpServer *> servers = context->findChildren<IntakeTcpServer *>();
        for (IntakeTcpServer *server : servers)
            server->flushReplies(deadline);
        delete context;
    }, Qt::BlockingQueuedConnection);
    m_intakeThread.quit();
    m_intakeThread.wait();
    m_journalThread.quit();
    m_journalThread.wait();
    m_journalFeed.reset();
    m_journal.reset();
}

void MyHomePageState::setJournalBusyTimeout(int msecs)
{
    m_journalFeed->setWait(msecs);
}

qsizetype MyHomePageState::pendingOrderReplies() const
{
    return m_journalFeed->waiting();
}

void MyHomePageState::refreshIntakeSettings()
{
    StorageHelper *storage = StorageHelper::instance();
    // Updates the one shared object that startServer hands to each server it creates, instead of
    // replacing it.
    m_intakeSettings->setValues({ storage->getKitName().trimmed(), Helper::getAppFullVersion(),
                                  storage->getReceiveType() });
}

QString MyHomePageState::journalPath() const
{
    const QString dataDir = StorageHelper::instance()->dataDir();
    // An empty path means there is no data directory. startServer then leaves the journal alone
    // and still starts the server.
    return dataDir.isEmpty() ? QString() : QDir(dataDir).filePath(QStringLiteral("orders.sqlite"));
}

void MyHomePageState::start()
{
    // Nothing is served until the first bind: an address left from the last run is stale.
    StorageHelper::instance()->setPickupServedAt(QString());
    StorageHelper::instance()->setPickupFailure({});
    if (!m_shown) {
        m_shown = true;
        emit shownChanged();
    }
    m_connectivity->subscribe();
}

// The server is not retired here and goes on listening. A check already scheduled finds m_shown
// false and ends without binding.
void MyHomePageState::dispose()
{
    m_connectivity->cancel();
    if (m_shown) {
        m_shown = false;
        emit shownChanged();
    }
}

// Null until a bind has been reported back, and again from the moment a rebind begins or accepting
// fails. The server itself lives on the intake thread.
IntakeServer *MyHomePageState::intakeServer() const
{
    return m_intakeServer;
}

PickupServer *MyHomePageState::pickupServer() const
{
    return m_pickupServer;
}

void MyHomePageState::setNotificationOverlayVisible(bool visible)
{
    if (m_notificationOverlayVisible == visible)
        return;
    m_notificationOverlayVisible = visible;
    emit notificationOverlayVisibleChanged();
}

void MyHomePageState::scheduleCheck()
{
    // Each change starts a shot of its own, so three quick changes lead to three checks. The
    // attempt number in startServer sorts out the binds that overlap.
    QTimer::singleShot(m_checkDelayMsecs, this, &MyHomePageState::checkConnection);
}

void MyHomePageState::checkConnection()
{
    const QString address = m_addressLookup ? m_addressLookup() : QString();
    if (!m_shown)
        return;
    if (!address.isEmpty()) {
        startServer(address);
        return;
    }
    DebugLog::instance()->info(lcIntake, QStringLiteral("No local IPv4 address; intake server not started"));
    m_rebindTimer.stop();
    removeServerIp();
    setConnectionStatus(false);
    if (m_network)
        m_network->setServerFailure({}, 0, {});
}

void MyHomePageState::retireServer()
{
    IntakeServer *old = m_intakeServer;
    m_intakeServer = nullptr;
    if (old)
        QMetaObject::invokeMethod(old, &IntakeServer::retire, Qt::QueuedConnection);
    PickupServer *oldPickup = m_pickupServer;
    m_pickupServer = nullptr;
    if (oldPickup)
        QMetaObject::invokeMethod(oldPickup, &PickupServer::retire, Qt::QueuedConnection);
}

void MyHomePageState::startServer(const QString &address)
{
    retireServer();
    m_rebindTimer.stop();
    m_requestedAddress = address;
    const quint64 attempt = ++m_bindAttempt;
    QHostAddress host;
    if (!host.setAddress(address)) {
        finishBind(attempt, address, nullptr, QStringLiteral("not an IP address"),
                   QAbstractSocket::UnsupportedSocketOperationError);
        return;
    }
    startIntakeServer(attempt, address, host);
    // Beside the intake, whether or not that one could bind: the guests' page has its own
    // port to fail on.
    startPickupServer(attempt, address, host);
}

void MyHomePageState::startIntakeServer(quint64 attempt, const QString &address,
                                        const QHostAddress &host)
{
    // The journal is opened on its own thread before the first order can reach it there.
    QMetaObject::invokeMethod(m_journal.get(), [journal = m_journal.get(), path = journalPath()] {
        QString error;
        if (!path.isEmpty() && !(journal->isOpen() && journal->databasePath() == path)
            && !journal->open(path, &error)) {
            DebugLog::instance()->error(lcStorage, QStringLiteral("Order journal not opened: ") + error);
        }
    }, Qt::QueuedConnection);
    // Bound on the intake thread and reported back: this thread never waits for that one
    // (busy with a burst of requests, say).
    QObject *context = m_intakeContext.get();
    QMetaObject::invokeMethod(context, [this, context, attempt, address, host, port = m_port] {
        QString error;
        auto *created = new IntakeServer(context);
        created->setJournalFeed(m_journalFeed.get());
        created->setSettings(m_intakeSettings);
        created->setReplyContext(context);
        // Called on the intake thread: the work is handed to this one.
        created->setMessageHandler([this](const QHttpServerRequest &request, ServerReply reply,
                                          const QString &local) {
            auto held = std::make_shared<ServerReply>(std::move(reply));
            QMetaObject::invokeMethod(this, [this, held, local, body = request.body(),
                                             headers = headersText(request)] {
                receiveData(body, headers, std::move(*held), local);
            }, Qt::QueuedConnection);
        });
        created->setClearingTimeHandler([this](const QUrl &url, ServerReply reply) {
            auto held = std::make_shared<ServerReply>(std::move(reply));
            QMetaObject::invokeMethod(this, [held, url] {
                ServerHelper::instance()->sendKitName(*held, url);
            }, Qt::QueuedConnection);
        });
        // Before it listens, so not even the first accept error goes unheard.
        connect(created, &IntakeServer::acceptFailed, this,
                [this, created] { onAcceptError(created); }, Qt::QueuedConnection);
        IntakeServer *server = created;
        QAbstractSocket::SocketError code = QAbstractSocket::UnknownSocketError;
        if (!created->start(host, port, &error, &code)) {
            delete created;
            server = nullptr;
        }
        QMetaObject::invokeMethod(this, [this, attempt, address, server, error, code] {
            finishBind(attempt, address, server, error, code);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void MyHomePageState::startPickupServer(quint64 attempt, const QString &address,
                                        const QHostAddress &host)
{
    m_pickupRebindTimer.stop();
    StorageHelper *storage = StorageHelper::instance();
    if (m_pickupPort == 0) {
        storage->setPickupServedAt(QString());
        storage->setPickupFailure({});
        return;
    }
    if (m_pickupPort == m_port) {
        // Never tried: were the intake away, the page would take the port the POS sends to.
        DebugLog::instance()->error(lcIntake, QStringLiteral("Pickup page not served: port %1 is the intake's")
                                            .arg(m_pickupPort));
        storage->setPickupServedAt(QString());
        storage->setPickupFailure({ m_pickupPort, StorageHelper::PickupFailure::Reason::IntakePort, {} });
        emit pickupFailed(address, QStringLiteral("the intake's port"));
        return;
    }
    QObject *context = m_intakeContext.get();
    const QString siteStyle = StorageHelper::instance()->dataDir().isEmpty()
            ? QString()
            : QDir(StorageHelper::instance()->dataDir()).filePath(QStringLiteral("pickup.css"));
    QMetaObject::invokeMethod(context, [this, context, attempt, address, host, siteStyle,
                                        port = m_pickupPort] {
        auto *created = new PickupServer(m_pickupSnapshot, siteStyle, context);
        connect(created, &PickupServer::acceptFailed, this,
                [this, created] { onPickupAcceptError(created); }, Qt::QueuedConnection);
        PickupServer *server = created;
        QString error;
        QAbstractSocket::SocketError code = QAbstractSocket::UnknownSocketError;
        if (!created->start(host, port, &error, &code)) {
            delete created;
            server = nullptr;
        }
        QMetaObject::invokeMethod(this, [this, attempt, address, server, error, code] {
            finishPickupBind(attempt, address, server, error, code);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void MyHomePageState::onPickupAcceptError(PickupServer *server)
{
    if (server != m_pickupServer)
        return;
    const QString error = server->tcpServer() ? server->tcpServer()->errorString() : QString();
    // Read before the server is retired: the intake thread may delete it at once.
    const quint16 port = server->serverPort();
    DebugLog::instance()->error(lcIntake, QStringLiteral("Pickup page stopped accepting on %1:%2: %3")
                                        .arg(m_serverAddress)
                                        .arg(port)
                                        .arg(error));
    m_pickupServer = nullptr;
    QMetaObject::invokeMethod(server, &PickupServer::retire, Qt::QueuedConnection);
    StorageHelper::instance()->setPickupServedAt(QString());
    StorageHelper::instance()->setPickupFailure(
            { port, StorageHelper::PickupFailure::Reason::Other, error });
    emit pickupFailed(m_requestedAddress, error);
    // Only the page is bound again: the intake server goes on serving.
    m_pickupRebindTimer.start();
}

void MyHomePageState::finishBind(quint64 attempt, const QString &address, IntakeServer *server,
                                 const QString &error, QAbstractSocket::SocketError code)
{
    if (attempt != m_bindAttempt) {
        // A newer bind was asked for meanwhile: this one is not wanted.
        if (server)
            QMetaObject::invokeMethod(server, &IntakeServer::retire, Qt::QueuedConnection);
        return;
    }
    if (server) {
        m_intakeServer = server;
        m_rebindTimer.stop();
        const QHostAddress bound = server->serverAddress();
        const QString boundText = bound.isNull() ? address : bound.toString();
        if (m_serverAddress != boundText) {
            m_serverAddress = boundText;
            emit serverAddressChanged();
        }
        setConnectionStatus(true);
        StorageHelper::instance()->setServerIp(address);
        DebugLog::instance()->info(lcIntake, QStringLiteral("Intake server listening on %1:%2")
                                           .arg(boundText)
                                           .arg(server->serverPort()));
        emit serverStarted(boundText, server->serverPort());
        return;
    }
    DebugLog::instance()->error(lcIntake, QStringLiteral("Intake server could not bind %1:%2: %3")
                                        .arg(address)
                                        .arg(m_port)
                                        .arg(error));
    setConnectionStatus(false);
    if (m_network)
        m_network->setServerFailure(portFailureKey(code), m_port, error);
    emit serverFailed(address, error);
    // Whatever held the port may let go, and an address may come back.
    m_rebindTimer.start();
}

void MyHomePageState::finishPickupBind(quint64 attempt, const QString &address,
                                       PickupServer *server, const QString &error,
                                       QAbstractSocket::SocketError code)
{
    if (attempt != m_bindAttempt) {
        if (server)
            QMetaObject::invokeMethod(server, &PickupServer::retire, Qt::QueuedConnection);
        return;
    }
    if (!server) {
        DebugLog::instance()->error(lcIntake, QStringLiteral("Pickup page could not bind %1:%2: %3")
                                            .arg(address)
                                            .arg(m_pickupPort)
                                            .arg(error));
        // The settings screen must not show an address that serves nothing, or another
        // display's page.
        StorageHelper::instance()->setPickupServedAt(QString());
        StorageHelper::instance()->setPickupFailure(
                { m_pickupPort,
                  code == QAbstractSocket::AddressInUseError
                          ? StorageHelper::PickupFailure::Reason::InUse
                          : StorageHelper::PickupFailure::Reason::Other,
                  error });
        emit pickupFailed(address, error);
        // Tried again, as the intake is: the port's holder may go away.
        m_pickupRebindTimer.start();
        return;
    }
    m_pickupServer = server;
    StorageHelper::instance()->setPickupFailure({});
    const QHostAddress bound = server->serverAddress();
    const QString boundText = bound.isNull() ? address : bound.toString();
    DebugLog::instance()->info(lcIntake, QStringLiteral("Pickup page on http://%1:%2/")
                                       .arg(boundText)
                                       .arg(server->serverPort()));
    StorageHelper::instance()->setPickupServedAt(
            PickupSettingsState::pageAddress(boundText, server->serverPort()));
    emit pickupStarted(boundText, server->serverPort());
}

void MyHomePageState::onAcceptError(IntakeServer *server)
{
    if (server != m_intakeServer)
        return;
    const QString error = server->tcpServer() ? server->tcpServer()->errorString() : QString();
    DebugLog::instance()->error(lcIntake, QStringLiteral("Intake server stopped accepting on %1:%2: %3")
                                        .arg(m_serverAddress)
                                        .arg(server->serverPort())
                                        .arg(error));
    // Only the intake is bound again: the guests' page goes on serving.
    m_intakeServer = nullptr;
    QMetaObject::invokeMethod(server, &IntakeServer::retire, Qt::QueuedConnection);
    setConnectionStatus(false);
    if (m_network)
        m_network->setServerFailure(portFailureKey(QAbstractSocket::UnknownSocketError), m_port,
                                    error);
    emit serverFailed(m_requestedAddress, error);
    m_rebindTimer.start();
}

void MyHomePageState::setConnectionStatus(bool running)
{
    if (m_network)
        m_network->setServerStatus(running);
}

void MyHomePageState::removeServerIp()
{
    StorageHelper::instance()->setServerIp(QString());
}

void MyHomePageState::receiveData(const QByteArray &body, const QString &headers,
                                  ServerReply reply, const QString &serverAddress)
{
    DebugLog *log = DebugLog::instance();
    log->info(lcIntake, QStringLiteral("receiveData: ") + serverAddress);
    log->info(lcIntake, QStringLiteral("request: ") + headers);

    QString error;
    const std::optional<QJsonObject> message = IntakeServer::decodeMessage(body, &error);
    if (!message) {
        fail(reply, error);
        return;
    }

    DebugLog::NetworkEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.url = QStringLiteral("http://%1:8100").arg(serverAddress);
    entry.method = QStringLiteral("POST");
    entry.requestHeaders = headers;
    entry.requestBody = indentedJson(*message);
    entry.statusCode = 200;
    log->network(lcIntake, entry);

    try {
        handleMessage(*message, reply);
    } catch (const MessageError &failure) {
        fail(reply, failure.text());
    } catch (const std::exception &failure) {
        fail(reply, QString::fromLocal8Bit(failure.what()));
    }
}

void MyHomePageState::mergeEntry(quint64 seq, const QByteArray &, const QString &,
                                 const QVariant &decoded)
{
    DebugLog *log = DebugLog::instance();
    // Decoded and checked on the intake thread, which keeps no part of it: the body is not
    // read again here.
    if (!decoded.canConvert<IntakeServer::AcceptedOrder>() || !m_store) {
        log->error(lcIntake, QStringLiteral("Journal entry %1 not merged: %2")
                           .arg(seq)
                           .arg(m_store ? QStringLiteral("no decoded order")
                                        : QStringLiteral("no order store")));
        return;
    }
    const IntakeServer::AcceptedOrder accepted = decoded.value<IntakeServer::AcceptedOrder>();
    log->info(lcIntake, QStringLiteral("receiveData: ") + m_serverAddress);
    DebugLog::NetworkEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.url = QStringLiteral("http://%1:8100").arg(m_serverAddress);
    entry.method = QStringLiteral("POST");
    entry.requestBody = indentedJson(accepted.message);
    entry.statusCode = 200;
    log->network(lcIntake, entry);

    addOrder(Helper::setStationColor(accepted.order));
    m_store->setJournalSeq(seq);
    showNotification();
    scheduleSave();
}

// Each branch answers the sender, either itself or through the function it calls, so a new message
// type has to do the same. The type must be a JSON string: {"type": 5} is refused before any type
// is compared.
void MyHomePageState::handleMessage(const QJsonObject &message, ServerReply &reply)
{
    const QJsonValue type = message.value(QLatin1String("type"));
    if (!type.isString()) {
        fail(reply, QStringLiteral("type: expected a string, got ") + JsonForm::describe(type));
        return;
    }
    const QString typeName = type.toString();
    if (typeName == QLatin1String("test")) {
        const QJsonValue payload = message.value(QLatin1String("payload"));
        if (!payload.isString()) {
            fail(reply, QStringLiteral("payload: expected a string, got ")
                                + JsonForm::describe(payload));
            return;
        }
        // The dialog depends on the page being shown, the success reply does not.
        if (m_shown)
            emit testDialogRequested(payload.toString());
        ServerHelper::instance()->sendSuccessTableName(reply);
    } else if (typeName == QLatin1String("order")) {
        // Orders are taken on the intake thread; one only gets here without a journal.
        fail(reply, QStringLiteral("Order not saved: the order journal is not open"));
    } else if (typeName == QLatin1String("tableUpdate")) {
        handleTableUpdate(message, reply);
    } else {
        // Nothing is done for a type we do not know; the sender learns so.
        fail(reply, QStringLiteral("Unknown message type: ") + typeName);
    }
}

void MyHomePageState::handleTableUpdate(const QJsonObject &message, ServerReply &reply)
{
    // A payload that is missing or not an object becomes an empty object here, so the tableName
    // check below refuses it as well.
    const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
    const QJsonValue tableNameValue = payload.value(QLatin1String("tableName"));
    if (!tableNameValue.isString()) {
        fail(reply, QStringLiteral("payload.tableName: expected a string, got ")
                            + JsonForm::describe(tableNameValue));
        return;
    }
    const QString tableName = tableNameValue.toString();
    const QString receiptCid = JsonForm::text(payload.value(QLatin1String("receiptCid")));
    if (!m_shown) {
        // Without the board nothing is renamed; the sender must not take it as done.
        fail(reply, QStringLiteral("Table not updated: the order board is closed"));
        return;
    }
    if (!m_store) {
        fail(reply, QStringLiteral("The order store is not available"));
        return;
    }
    const std::optional<Order> found = m_store->updateTableName(receiptCid, tableName);
    // Sent whether or not an order matched the receipt. Without a match there is only no notice on
    // the board.
    ServerHelper::instance()->sendSuccessTableName(reply);
    if (!found)
        return;
    const QString language = StorageHelper::instance()->getKitLanguage();
    Helper *helper = Helper::instance();
    const QString text = helper->getTranslatedText(QStringLiteral("table_name_updated"), language);
    emit styledNoticeRequested(helper->getTranslatedText(QStringLiteral("table_updated"), language),
                               fillPlaceholders(text, { { QStringLiteral("{tableName}"), tableName },
                                                        { QStringLiteral("{orderNumber}"), found->id } }));
}

void MyHomePageState::addOrder(const Order &order)
{
    if (m_store)
        m_store->mergeOrder(order);
}

void MyHomePageState::showNotification()
{
    if (m_notificationOverlayVisible)
        return;
    // Only the exact value "off" silences the notification; any other setting, an empty one
    // included, lets it through.
    if (StorageHelper::instance()->getShowType() == QLatin1String("off"))
        return;
    emit notifyPageRequested();
}

void MyHomePageState::scheduleSave()
{
    m_saveWanted = true;
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    // Merged entries are already durable in the journal, so the box can wait a moment:
    // the entries merged meanwhile share one write, and the journal's commits, which the
    // POS terminals wait for, are not queued behind a box write per order.
    QTimer::singleShot(JournalSaveDelayMsecs, this, &MyHomePageState::saveOrders);
}

void MyHomePageState::saveOrders()
{
    // Cleared before any return, or no later call to scheduleSave could start a timer again.
    m_saveScheduled = false;
    OrderBox *box = StorageHelper::instance()->orderBox();
    // Leaving here, or at the ticket check below, keeps m_saveWanted set, so the changes are still
    // due for a later save.
    if (!m_saveWanted || !box || !m_store)
        return;
    // Must come before the ticket check: a different box resets the ticket, and one box's ticket
    // must not be looked up in another.
    watchOrderBox(box);
    // While a save of ours is on its way to the disk the box would only keep the newest
    // snapshot anyway: the next one is made when that save is done.
    if (m_lastSaveTicket != 0 && !box->isDurable(m_lastSaveTicket))
        return;
    m_saveWanted = false;
    m_lastSaveTicket = m_store->saveOrders();
}

void MyHomePageState::watchOrderBox(OrderBox *box)
{
    if (m_watchedBox == box)
        return;
    if (m_watchedBox)
        disconnect(m_watchedBox, nullptr, this, nullptr);
    m_watchedBox = box;
    m_lastSaveTicket = 0;
    connect(box, &OrderBox::durable, this, [this] {
        if (m_saveWanted)
            scheduleSave();
    });
    connect(box, &OrderBox::fileReplaced, this, &MyHomePageState::reopenBox);
    // The entries stay in the journal until a save reflects them.
    connect(box, &OrderBox::writeFailed, this, [this](const QString &error) {
        DebugLog::instance()->error(lcStorage, QStringLiteral("Order box not saved: ") + error);
        m_lastSaveTicket = 0;
    });
}

void MyHomePageState::fail(ServerReply &reply, const QString &text)
{
    ServerHelper::instance()->fail(reply, text);
}
