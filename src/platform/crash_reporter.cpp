/*
 * Leaves a text report on disk when the program dies and posts it over HTTP later. install() fills
 * the static FatalState, then hooks the fatal signals, std::terminate and Qt's message handler;
 * all three lead to writeFatalReport(), and a shared flag lets only the first of them write.
 * captureError() puts reports of survivable errors into the same folder. sendPendingReports()
 * lists the finished files there and sendNext() posts them one at a time. Until install() has set
 * a folder, nothing is written or listed.
 */
#include "platform/crash_reporter.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define KDS_HAVE_BACKTRACE 1
#endif

namespace {

// Everything the fatal paths touch is prepared here at install time: a signal handler may
// not allocate, lock or call into Qt.
struct FatalState
{
    // Empty until install() has run; writeFatalReport() then does nothing.
    char reportsDir[4096] = {};
    char header[512] = {};
    // Claimed with exchange(1) by the first fatal path and not set back. An uncaught exception
    // goes on to abort() and so to SIGABRT, whose handler finds 1 here and writes no second
    // report.
    std::atomic<int> handling{0};
    QtMessageHandler previousMessageHandler = nullptr;
    std::terminate_handler previousTerminate = nullptr;
    // The memory signal handlers run on; it must not be resized once sigaltstack() knows its
    // address.
    std::vector<char> alternateStack;
};

FatalState &fatalState()
{
    // First reached from install() before any handler is hooked, so a signal handler never has to
    // construct it.
    static FatalState state;
    return state;
}

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
    case SIGSYS: return "SIGSYS (bad system call)";
    case SIGTRAP: return "SIGTRAP (trap)";
    default: return "fatal signal";
    }
}

// Small async-signal-safe text builder on a caller-owned buffer.
class Buffer
{
public:
    // size must be at least 1, as one byte is kept for the closing zero.
    Buffer(char *data, size_t size) : m_data(data), m_size(size) { m_data[0] = '\0'; }
    Buffer &add(const char *text)
    {
        // Text that does not fit is cut: a buffer of 4 given "crash" holds "cra". A null text adds
        // nothing.
        while (text && *text && m_length + 1 < m_size)
            m_data[m_length++] = *text++;
        m_data[m_length] = '\0';
        return *this;
    }
    Buffer &add(unsigned long long number, int minDigits = 1)
    {
        // Digits are collected lowest first and appended backwards: add(7, 2) collects 7, pads
        // with 0 and appends "07".
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + number % 10);
            number /= 10;
        } while (number > 0 && count < 24);
        while (count < minDigits && count < 24)
            digits[count++] = '0';
        while (count > 0 && m_length + 1 < m_size)
            m_data[m_length++] = digits[--count];
        m_data[m_length] = '\0';
        return *this;
    }
    const char *data() const { return m_data; }
    size_t length() const { return m_length; }

private:
    char *m_data;
    size_t m_size;
    size_t m_length = 0;
};

// UTC calendar date from seconds since the epoch, without gmtime (not signal-safe).
void addUtcTime(Buffer &out, long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 needs a step back: -1 gives day 0 and
    // rest -1, corrected to day -1 and 86399, the last second of 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Howard Hinnant's civil_from_days.
    days += 719468;
    // Days now count from 1 March of year 0, which puts a leap day at the very end of its year. An
    // era is 400 years, or 146097 days. Example: 951782400 seconds are day 11016, shifted 730484,
    // so era 4 and dayOfEra 146096.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing by 365: (146096 - 100 + 4 - 1) / 365 gives year 399
    // of the era, and the next step gives dayOfYear 365.
    const long long yearOfEra =
            (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, so 0 is March and 11 is February: (5 * 365 + 2) / 153 = 11, and the
    // day is 365 - 337 + 1 = 29.
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year: 399 + 1600 + 1 = 2000, so the example
    // ends as 2000-02-29.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.add(static_cast<unsigned long long>(year), 4).add("-");
    out.add(static_cast<unsigned long long>(month), 2).add("-");
    out.add(static_cast<unsigned long long>(day), 2).add("T");
    out.add(static_cast<unsigned long long>(rest / 3600), 2).add(":");
    out.add(static_cast<unsigned long long>(rest / 60 % 60), 2).add(":");
    out.add(static_cast<unsigned long long>(rest % 60), 2).add("Z");
}

void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        // write() may take only part of the data, so the loop continues behind what was written.
        // An interrupted call is repeated; any other error ends the output quietly.
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Writes "<dir>/crash-<seconds>-<pid>.txt" through a ".partial" name, so a report is only
// ever sent once it is complete. Async-signal-safe.
void writeFatalReport(const char *kind, const char *message)
{
    FatalState &state = fatalState();
    if (state.reportsDir[0] == '\0')
        return;
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);

    // Room for the longest folder (4095 characters), the fixed text and two numbers of up to 20
    // digits, so the name is not cut.
    char finalPath[4200];
    char partialPath[4220];
    Buffer finalName(finalPath, sizeof finalPath);
    finalName.add(state.reportsDir).add("/crash-");
    finalName.add(static_cast<unsigned long long>(now.tv_sec)).add("-");
    finalName.add(static_cast<unsigned long long>(::getpid())).add(".txt");
    // The "*.txt" filter in pendingReports() does not match a name ending in ".partial".
    Buffer partialName(partialPath, sizeof partialPath);
    partialName.add(finalPath).add(".partial");

    const int fd = ::open(partialPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char timeText[64];
    Buffer time(timeText, sizeof timeText);
    addUtcTime(time, now.tv_sec);
    writeText(fd, state.header);
    writeText(fd, "time: ");
    writeText(fd, timeText);
    writeText(fd, "\nkind: ");
    writeText(fd, kind);
    writeText(fd, "\nmessage: ");
    writeText(fd, message ? message : "");
    writeText(fd, "\nbacktrace:\n");
#ifdef KDS_HAVE_BACKTRACE
    void *frames[128];
    // The frames lie on the stack and their symbols go straight to the file, because
    // backtrace_symbols() would allocate.
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, fd);
#else
    writeText(fd, "(not available on this platform)\n");
#endif
    ::fsync(fd);
    ::close(fd);
    ::rename(partialPath, finalPath);
}

// The signal being handled is blocked meanwhile, so the raise() at the end takes effect when this
// function returns, with the default action already in place.
void onFatalSignal(int signal)
{
    if (fatalState().handling.exchange(1) == 0)
        writeFatalReport("signal", signalName(signal));
    // Die of the same signal as without us (core dump, exit status).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void onTerminate()
{
    FatalState &state = fatalState();
    if (state.handling.exchange(1) == 0) {
        const char *message = "terminate called without an active exception";
        // Declared outside the try block because message points into it until the report is
        // written.
        std::string what;
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing is how the type and text behind an exception_ptr are reached.
                std::rethrow_exception(current);
            } catch (const std::exception &exception) {
                what = std::string("uncaught exception: ") + exception.what();
            } catch (...) {
                what = "uncaught exception of an unknown type";
            }
            message = what.c_str();
        }
        writeFatalReport("exception", message);
    }
    std::abort();
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    FatalState &state = fatalState();
    // The type is tested first, so an ordinary message never claims the flag and a later crash
    // still gets its report.
    if (type == QtFatalMsg && state.handling.exchange(1) == 0)
        writeFatalReport("fatal", text.toLocal8Bit().constData());
    if (state.previousMessageHandler)
        state.previousMessageHandler(type, context, text);
}

void copyInto(char *target, size_t size, const QByteArray &text)
{
    // Cuts the text to size - 1 bytes to leave room for the closing zero; size must not be 0.
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

} // namespace

CrashReporter *CrashReporter::instance()
{
    static CrashReporter reporter;
    return &reporter;
}

CrashReporter::CrashReporter(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
}

bool CrashReporter::install(const QString &reportsDir, const QString &version)
{
    // Made absolute, so a later change of the working directory does not move the reports.
    const QString dir = QDir(reportsDir).absolutePath();
    if (!QDir().mkpath(dir)) {
        DebugLog::instance()->error(lcApp,
                QStringLiteral("Cannot create the crash-report folder %1").arg(dir));
        return false;
    }
    m_reportsDir = dir;
    m_version = version;

    // On the first call this is filled before the handlers are hooked, so a crash right afterwards
    // finds folder and header ready.
    FatalState &state = fatalState();
    copyInto(state.reportsDir, sizeof state.reportsDir, QFile::encodeName(dir));
    const QString header = QStringLiteral("kds crash report\napplication: %1\nversion: %2\n")
                                   .arg(QCoreApplication::applicationName(), version);
    copyInto(state.header, sizeof state.header, header.toUtf8());

    // Hooking twice would save onMessage() as its own previous handler, and the next message would
    // recurse without end.
    if (m_installed)
        return true;
    m_installed = true;

#ifdef KDS_HAVE_BACKTRACE
    // The first backtrace() call loads libgcc, which must not happen in a signal handler.
    void *frames[4];
    ::backtrace(frames, 4);
#endif
    // A stack overflow leaves no stack for the handler: give it one of its own.
    state.alternateStack.resize(std::max<size_t>(SIGSTKSZ, 64 * 1024));
    stack_t stack = {};
    stack.ss_sp = state.alternateStack.data();
    stack.ss_size = state.alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    // Other signals stay unblocked: a different fault while a report is being written enters
    // onFatalSignal() again, finds the flag set and ends the process.
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int signal : FatalSignals)
        ::sigaction(signal, &action, nullptr);

    state.previousTerminate = std::set_terminate(onTerminate);
    state.previousMessageHandler = qInstallMessageHandler(onMessage);
    return true;
}

void CrashReporter::setEndpoint(const QUrl &endpoint)
{
    const QString scheme = endpoint.scheme().toLower();
    // An empty address turns sending off without an error; an unsupported one does so too but is
    // logged, with any password left out by toDisplayString().
    if (endpoint.isEmpty()) {
        m_endpoint.clear();
        return;
    }
    if (!endpoint.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        DebugLog::instance()->error(lcApp,
                QStringLiteral("Unsupported crash-report address \"%1\"; reports stay local")
                        .arg(endpoint.toDisplayString()));
        m_endpoint.clear();
        return;
    }
    m_endpoint = endpoint;
}

QString CrashReporter::captureError(const QString &message)
{
    if (m_reportsDir.isEmpty())
        return {};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString path = QStringLiteral("%1/error-%2-%3.txt")
                                 .arg(m_reportsDir)
                                 .arg(now.toMSecsSinceEpoch())
                                 .arg(QCoreApplication::applicationPid());
    QString text = QStringLiteral("kds crash report\napplication: %1\nversion: %2\n")
                           .arg(QCoreApplication::applicationName(), m_version);
    // One arg() call fills all three places at once, so a "%1" inside the message or the stack
    // stays as it is.
    text += QStringLiteral("time: %1\nkind: error\nmessage: %2\nbacktrace:\n%3")
                    .arg(now.toString(Qt::ISODate), message, stackTrace());
    // The file gets its final name only in commit(), so a half-written report is never listed as
    // pending.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        DebugLog::instance()->error(lcApp, QStringLiteral("Cannot write the error report %1").arg(path));
        return {};
    }
    DebugLog::instance()->error(lcApp, QStringLiteral("Error reported: %1").arg(message));
    return path;
}

QStringList CrashReporter::pendingReports() const
{
    if (m_reportsDir.isEmpty())
        return {};
    const QDir dir(m_reportsDir);
    QStringList paths;
    // Sorting by time puts the newest first, hence Reversed.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files,
                                                  QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files)
        paths.append(file.absoluteFilePath());
    return paths;
}

void CrashReporter::sendPendingReports()
{
    // This signal comes before the call returns, as it does when nothing is pending, so listeners
    // must be connected beforehand.
    if (m_endpoint.isEmpty()) {
        emit sendFinished(0, 0);
        return;
    }
    // The list is taken once; a report written during the sending waits for the next call.
    sendNext(pendingReports(), 0, 0);
}

void CrashReporter::sendNext(QStringList remaining, int accepted, int failed)
{
    if (remaining.isEmpty()) {
        if (accepted + failed > 0)
            DebugLog::instance()->info(lcApp,
                    QStringLiteral("Crash reports sent: %1 accepted, %2 kept").arg(accepted).arg(failed));
        emit sendFinished(accepted, failed);
        return;
    }
    const QString path = remaining.takeFirst();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file counts as failed and stays, and the rest are still sent.
        sendNext(remaining, accepted, failed + 1);
        return;
    }
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain; charset=utf-8"));
    request.setRawHeader("X-Kds-Report", QFileInfo(path).fileName().toUtf8());
    // The transfer timeout starts anew with progress; the deadline below limits the whole request,
    // so a trickling server cannot hold up the queue.
    request.setTransferTimeout(m_sendTimeout);
    QNetworkReply *reply = m_network->post(request, file.readAll());
    // As a child of the reply the timer goes away with it. abort() also makes the reply finish, so
    // the handler below still moves on to the next report.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(m_sendTimeout);
    connect(reply, &QNetworkReply::finished, this, [this, reply, path, remaining, accepted, failed] {
        reply->deleteLater();
        // Stays 0 when no HTTP answer came, for example after an abort; the log then shows the
        // network error instead.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (ok) {
            QFile::remove(path);
        } else {
            DebugLog::instance()->info(lcApp, QStringLiteral("Crash report %1 not accepted: %2")
                                               .arg(QFileInfo(path).fileName(),
                                                    status ? QString::number(status)
                                                           : reply->errorString()));
        }
        sendNext(remaining, accepted + (ok ? 1 : 0), failed + (ok ? 0 : 1));
    });
}

QString CrashReporter::stackTrace()
{
#ifdef KDS_HAVE_BACKTRACE
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    char **symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 1; i < count; ++i) // skip this function
        lines.append(QString::fromLocal8Bit(symbols[i]));
    // The strings lie in the same block as the array, so one free() releases them all.
    std::free(symbols);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
#else
    return {};
#endif
}
