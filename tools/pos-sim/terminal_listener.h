#pragma once

#include "status_update.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QString>

class QHttpServerRequest;
class QTcpSocket;

// Plays a POS terminal's status endpoint: takes every request on any path, decodes its body
// as a status update and answers {"success":true} (or, asked to, an empty body, to see how
// the display copes with a terminal that answers nothing readable).
class TerminalListener : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit TerminalListener(QObject *parent = nullptr);

    // False when the address cannot be bound (taken, not on this machine). Port 0 picks a
    // free port; port() tells which.
    bool start(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_address; }

    void setReplyEmpty(bool empty) { m_replyEmpty = empty; }
    int receivedCount() const { return m_received; }

    static QByteArray successBody() { return QByteArrayLiteral("{\"success\":true}"); }

signals:
    void updateReceived(const StatusUpdate &update);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QHostAddress m_address;
    quint16 m_port = 0;
    int m_received = 0;
    bool m_replyEmpty = false;
};
