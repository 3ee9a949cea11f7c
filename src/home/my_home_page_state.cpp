#include "my_home_page_state.h"

#include "helper/debug_log.h"
#include "helper/helper.h"
#include "helper/order_box.h"
#include "helper/server_helper.h"
#include "helper/storage_helper.h"
#include "home/connectivity_watcher.h"
#include "home/intake_server.h"
#include "home/intake_tcp_server.h"
#include "models/json_form.h"
#include "models/json_reader.h"
#include "models/message_error.h"
#include "notifiers/network_notifier.h"
#include "notifiers/order_notifier.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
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

QString headersText(const QHttpServerRequest &request)
{
    QStringList lines;
    const auto headers = request.headers();
    for (const auto &header : headers)
        lines.append(QString::fromLatin1(header.first) + QStringLiteral(": ")
                     + QString::fromLatin1(header.second));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

MyHomePageState::MyHomePageState(OrderNotifier *store, NetworkNotifier *network, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_network(network),
      m_connectivity(new ConnectivityWatcher(this)),
      m_addressLookup([] { return Helper::getIpAddress(); })
{
    connect(m_connectivity, &ConnectivityWatcher::changed, this, &MyHomePageState::scheduleCheck);
    m_rebindTimer.setInterval(DefaultRebindMsecs);
    connect(&m_rebindTimer, &QTimer::timeout, this, [this] { startServer(m_requestedAddress); });
}

MyHomePageState::~MyHomePageState()
{
    // Replies still waiting for the disk are dropped with their connections.
    m_pendingOrders.clear();
    m_unsavedOrders.clear();
}

void MyHomePageState::start()
{
    if (!m_shown) {
        m_shown = true;
        emit shownChanged();
    }
    m_connectivity->subscribe();
}

void MyHomePageState::dispose()
{
    m_connectivity->cancel();
    if (m_shown) {
        m_shown = false;
        emit shownChanged();
    }
}

IntakeServer *MyHomePageState::intakeServer() const
{
    return m_intakeServer;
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
    DebugLog::instance()->info(QStringLiteral("No local IPv4 address; intake server not started"));
    m_rebindTimer.stop();
    removeServerIp();
    setConnectionStatus(false);
}

void MyHomePageState::retireServer()
{
    IntakeServer *old = m_intakeServer;
    m_intakeServer = nullptr;
    if (!old)
        return;
    old->stopListening();
    // Connections already open are answered to the end; the old server goes with the last.
    IntakeTcpServer *tcpServer = old->tcpServer();
    if (!tcpServer || tcpServer->openConnections() == 0) {
        old->deleteLater();
        return;
    }
    connect(tcpServer, &IntakeTcpServer::allConnectionsClosed, old, &QObject::deleteLater);
}

bool MyHomePageState::startServer(const QString &address)
{
    retireServer();
    m_requestedAddress = address;

    QString error;
    QHostAddress host;
    auto *server = new IntakeServer(this);
    server->setMessageHandler(
            [this](const QHttpServerRequest &request, ServerReply reply, const QString &local) {
                receiveData(request, std::move(reply), local);
            });
    if (!host.setAddress(address)) {
        error = QStringLiteral("not an IP address");
    } else if (server->start(host, m_port, &error)) {
        m_intakeServer = server;
        m_rebindTimer.stop();
        connect(server->tcpServer(), &QTcpServer::acceptError, this,
                [this, server] { onAcceptError(server); });
        const QHostAddress bound = server->serverAddress();
        const QString boundText = bound.isNull() ? address : bound.toString();
        if (m_serverAddress != boundText) {
            m_serverAddress = boundText;
            emit serverAddressChanged();
        }
        setConnectionStatus(true);
        StorageHelper::instance()->setServerIp(address);
        DebugLog::instance()->info(QStringLiteral("Intake server listening on %1:%2")
                                           .arg(boundText)
                                           .arg(server->serverPort()));
        emit serverStarted(boundText, server->serverPort());
        return true;
    }
    delete server;
    DebugLog::instance()->error(QStringLiteral("Intake server could not bind %1:%2: %3")
                                        .arg(address)
                                        .arg(m_port)
                                        .arg(error));
    setConnectionStatus(false);
    emit serverFailed(address, error);
    return false;
}

void MyHomePageState::onAcceptError(IntakeServer *server)
{
    if (server != m_intakeServer)
        return;
    const QString error = server->tcpServer() ? server->tcpServer()->errorString() : QString();
    DebugLog::instance()->error(QStringLiteral("Intake server stopped accepting on %1:%2: %3")
                                        .arg(m_serverAddress)
                                        .arg(server->serverPort())
                                        .arg(error));
    retireServer();
    setConnectionStatus(false);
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

void MyHomePageState::receiveData(const QHttpServerRequest &request, ServerReply reply,
                                  const QString &serverAddress)
{
    DebugLog *log = DebugLog::instance();
    log->info(QStringLiteral("receiveData: ") + serverAddress);
    log->info(QStringLiteral("request: ") + headersText(request));

    const QByteArray body = request.body();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        fail(reply, QStringLiteral("The request body is not valid UTF-8"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(reply, QStringLiteral("Invalid JSON at offset %1: %2")
                            .arg(parseError.offset)
                            .arg(parseError.errorString()));
        return;
    }
    if (!document.isObject()) {
        fail(reply, QStringLiteral("The message is not a JSON object"));
        return;
    }
    const QJsonObject message = document.object();

    DebugLog::NetworkEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.url = QStringLiteral("http://%1:8100").arg(serverAddress);
    entry.method = QStringLiteral("POST");
    entry.requestHeaders = headersText(request);
    entry.requestBody = indentedJson(message);
    entry.statusCode = 200;
    log->network(entry);

    try {
        handleMessage(message, JsonReader::decimalNumbers(body), reply);
    } catch (const MessageError &error) {
        fail(reply, error.text());
    } catch (const std::exception &error) {
        fail(reply, QString::fromLocal8Bit(error.what()));
    }
}

void MyHomePageState::handleMessage(const QJsonObject &message, const QSet<QString> &decimals,
                                    ServerReply &reply)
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
        if (m_shown)
            emit testDialogRequested(payload.toString());
        ServerHelper::instance()->sendSuccessTableName(reply);
    } else if (typeName == QLatin1String("order")) {
        handleOrder(message, decimals, reply);
    } else if (typeName == QLatin1String("tableUpdate")) {
        handleTableUpdate(message, reply);
    } else {
        // Nothing is done for a type we do not know; the sender learns so.
        fail(reply, QStringLiteral("Unknown message type: ") + typeName);
    }
}

void MyHomePageState::handleOrder(const QJsonObject &message, const QSet<QString> &decimals,
                                  ServerReply &reply)
{
    QString error;
    const std::optional<Order> order =
            Order::fromMessage(message, StorageHelper::instance()->getReceiveType(), &error,
                               decimals);
    if (!order) {
        fail(reply, error.isEmpty() ? QStringLiteral("Invalid order message") : error);
        return;
    }
    if (!m_store) {
        fail(reply, QStringLiteral("The order store is not available"));
        return;
    }
    const Order coloured = Helper::setStationColor(*order);
    addOrder(coloured);
    m_unsavedOrders.push_back(std::move(reply));
    scheduleSave();
}

void MyHomePageState::handleTableUpdate(const QJsonObject &message, ServerReply &reply)
{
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
    if (StorageHelper::instance()->getShowType() == QLatin1String("off"))
        return;
    emit notifyPageRequested();
}

void MyHomePageState::scheduleSave()
{
    // While a save of ours is on its way to the disk the box would only keep the newest
    // snapshot anyway: the next one is made when that save is done.
    if (m_saveScheduled || !m_pendingOrders.empty() || m_unsavedOrders.empty())
        return;
    m_saveScheduled = true;
    // After this turn of the event loop, so the orders that came with this one share it.
    QTimer::singleShot(0, this, &MyHomePageState::saveOrders);
}

void MyHomePageState::saveOrders()
{
    m_saveScheduled = false;
    if (m_unsavedOrders.empty())
        return;
    std::vector<ServerReply> replies = std::exchange(m_unsavedOrders, {});
    OrderBox *box = StorageHelper::instance()->orderBox();
    if (!box || !m_store) {
        for (ServerReply &reply : replies)
            fail(reply, QStringLiteral("Order not saved: the order box is not open"));
        return;
    }
    watchOrderBox(box);
    const quint64 ticket = m_store->saveOrders();
    for (ServerReply &reply : replies)
        m_pendingOrders.push_back({ ticket, std::move(reply) });
    if (box->isDurable(ticket))
        onDurable();
}

void MyHomePageState::watchOrderBox(OrderBox *box)
{
    if (m_watchedBox == box)
        return;
    if (m_watchedBox)
        disconnect(m_watchedBox, nullptr, this, nullptr);
    m_watchedBox = box;
    connect(box, &OrderBox::durable, this, &MyHomePageState::onDurable);
    connect(box, &OrderBox::writeFailed, this, &MyHomePageState::onWriteFailed);
    connect(box, &QObject::destroyed, this, [this] {
        onWriteFailed(QStringLiteral("the order box was closed"));
    });
}

void MyHomePageState::onDurable()
{
    OrderBox *box = m_watchedBox;
    if (!box)
        return;
    std::vector<PendingOrder> done;
    for (auto it = m_pendingOrders.begin(); it != m_pendingOrders.end();) {
        if (box->isDurable(it->ticket)) {
            done.push_back(std::move(*it));
            it = m_pendingOrders.erase(it);
        } else {
            ++it;
        }
    }
    for (PendingOrder &pending : done)
        finishOrder(pending.reply);
    scheduleSave();
}

void MyHomePageState::onWriteFailed(const QString &error)
{
    // The box does not say which save failed; an order whose save is not on disk yet is
    // answered with the error rather than risk a success for an order that was not saved.
    OrderBox *box = m_watchedBox;
    std::vector<PendingOrder> failed;
    for (auto it = m_pendingOrders.begin(); it != m_pendingOrders.end();) {
        if (!box || !box->isDurable(it->ticket)) {
            failed.push_back(std::move(*it));
            it = m_pendingOrders.erase(it);
        } else {
            ++it;
        }
    }
    for (PendingOrder &pending : failed)
        fail(pending.reply, QStringLiteral("Order not saved: ") + error);
    onDurable();
}

void MyHomePageState::finishOrder(ServerReply &reply)
{
    ServerHelper::instance()->sendSuccessTableName(reply);
    showNotification();
}

void MyHomePageState::fail(ServerReply &reply, const QString &text)
{
    DebugLog::instance()->error(QStringLiteral("Error on receiveData: ") + text);
    ServerHelper::instance()->sendError(reply, text);
}
