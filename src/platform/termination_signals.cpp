/*
 * Carries a termination signal from the signal handler to the Qt event loop through a socket pair.
 * The handler writes the signal number as one byte to m_fds[0], the notifier wakes on m_fds[1],
 * and readPending() emits received() for each byte. The file-level g_writeFd links the plain C
 * handler to the active instance and also marks that one exists.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end for the handler; a signal handler can reach nothing else.
std::atomic<int> g_writeFd{-1};

extern "C" void onTerminationSignal(int signalNumber)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe drops the byte: a close is already pending then.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent), m_signals(signalNumbers)
{
    if (g_writeFd.load() >= 0) {
        m_error = QStringLiteral("another TerminationSignals is active");
        return;
    }
    // Both ends are non-blocking: the handler must not hang on a full buffer, and the read loop
    // must end once the buffer is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // The descriptor is published before any handler is installed, so the first signal already has
    // somewhere to go.
    g_writeFd.store(m_fds[0]);
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_active = true;
    for (int number : std::as_const(m_signals)) {
        struct sigaction previous = {};
        if (::sigaction(number, &action, &previous) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            m_active = false;
            // Only signals whose old action was saved stay listed, so both lists match by index in
            // the destructor.
            m_signals.resize(m_previous.size());
            break;
        }
        m_previous.append(previous);
    }
}

TerminationSignals::~TerminationSignals()
{
    // The old actions return before the descriptors close, so these signals no longer lead to the
    // handler.
    for (qsizetype i = 0; i < m_previous.size(); ++i)
        ::sigaction(m_signals.at(i), &m_previous.at(i), nullptr);
    if (m_fds[0] >= 0) {
        g_writeFd.store(-1);
        delete m_notifier;
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
}

void TerminationSignals::readPending()
{
    // Several signals may be waiting; a stream keeps their order but not their boundaries, so each
    // byte is one signal.
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(m_fds[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
    }
}
