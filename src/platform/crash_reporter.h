#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

// Our own small crash-report client. Uncaught exceptions, qFatal and fatal signals write a
// plain-text report (time, version, message, backtrace) into the reports folder; the
// signal path only uses async-signal-safe calls on buffers prepared at install time.
// When an endpoint is set, the reports left by earlier runs are posted at the next start
// and each is removed once the server has accepted it (2xx).
class CrashReporter : public QObject
{
    Q_OBJECT
public:
    static CrashReporter *instance();

    // Creates reportsDir and installs the process-wide handlers (once; a later call only
    // moves the reports folder and version).
    bool install(const QString &reportsDir, const QString &version);
    bool isInstalled() const { return m_installed; }
    QString reportsDir() const { return m_reportsDir; }

    QUrl endpoint() const { return m_endpoint; }
    // Only http and https endpoints are used; anything else keeps the reports local.
    void setEndpoint(const QUrl &endpoint);
    double traceSampleRate() const { return m_traceSampleRate; }
    void setTraceSampleRate(double rate) { m_traceSampleRate = rate; }
    int sendTimeout() const { return m_sendTimeout; }
    void setSendTimeout(int msecs) { m_sendTimeout = msecs; }

    // Writes a report for an error that nothing caught while the program goes on; returns
    // the report's path, or "" when it could not be written.
    QString captureError(const QString &message);

    // Finished reports waiting to be sent, oldest first.
    QStringList pendingReports() const;
    // Posts the pending reports one after another; finished() follows the last answer.
    void sendPendingReports();

    // The calling thread's stack as text, one frame per line ("" where unavailable).
    static QString stackTrace();

signals:
    void sendFinished(int accepted, int failed);

private:
    explicit CrashReporter(QObject *parent = nullptr);
    void sendNext(QStringList remaining, int accepted, int failed);

    QNetworkAccessManager *m_network = nullptr;
    QString m_reportsDir;
    QString m_version;
    QUrl m_endpoint;
    double m_traceSampleRate = 1.0;
    int m_sendTimeout = 10000;
    bool m_installed = false;
};
