#include "cooking_clock.h"

#include <QSet>

namespace {
constexpr qint64 TickMs = 1000;
}

CookingClock::CookingClock(std::shared_ptr<MonotonicClock> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
    Q_ASSERT(m_clock);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CookingClock::poll);
}

void CookingClock::start()
{
    m_startMs = m_clock->elapsedMs();
    m_ticks = 0;
    m_active = true;
    scheduleNext();
}

void CookingClock::stop()
{
    m_active = false;
    m_timer.stop();
}

void CookingClock::poll()
{
    if (!m_active)
        return;
    const qint64 due = (m_clock->elapsedMs() - m_startMs) / TickMs;
    if (due > m_ticks) {
        const qint64 seconds = due - m_ticks;
        m_ticks = due;
        emit advanced(seconds);
        emit ticked();
    }
    scheduleNext();
}

void CookingClock::scheduleNext()
{
    if (!m_active)
        return;
    // Against the start, not the last tick: a late tick does not push the next one back.
    const qint64 next = m_startMs + (m_ticks + 1) * TickMs;
    // 0 when the next tick is already overdue. A timer that fires early finds nothing due in
    // poll() and comes back here to wait out the rest.
    const qint64 wait = qBound<qint64>(0, next - m_clock->elapsedMs(), TickMs);
    m_timer.start(int(wait));
}

bool CookingClock::advanceProducts(const QList<Order> &orders, qint64 seconds,
                                   QList<qsizetype> *overdueAt)
{
    if (seconds <= 0)
        return false;
    bool becameDelayed = false;
    QSet<const OrderProduct *> seen;
    QSet<const OrderProduct *> turned;
    const auto noteOverdue = [overdueAt](qsizetype at) {
        if (overdueAt && (overdueAt->isEmpty() || overdueAt->constLast() != at))
            overdueAt->append(at);
    };
    for (qsizetype at = 0; at < orders.size(); ++at) {
        const Order &order = orders.at(at);
        for (const Station &station : order.stations) {
            for (const OrderProductPtr &product : station.orderProducts) {
                if (!product || product->status != ProductStatus::inProgress)
                    continue;
                // Load-test copies and repeated blocks share line records: one step each, and
                // every order holding one that turned overdue is named.
                const auto before = seen.size();
                seen.insert(product.data());
                if (seen.size() == before) {
                    if (turned.contains(product.data()))
                        noteOverdue(at);
                    continue;
                }
                if (advanceProduct(*product, seconds)) {
                    becameDelayed = true;
                    turned.insert(product.data());
                    noteOverdue(at);
                }
            }
        }
    }
    return becameDelayed;
}

bool CookingClock::advanceProduct(OrderProduct &product, qint64 seconds)
{
    if (seconds <= 0)
        return false;
    if (product.isDelay) {
        product.cookingTime += seconds;
        return false;
    }
    // A countdown reports each whole second; reaching 0 stores 1 and turns into a count up.
    // A product with nothing left reaches 0 at its first second.
    const qint64 left = qMax<qint64>(product.cookingTime, 0);
    const qint64 toZero = qMax<qint64>(left, 1);
    if (seconds < toZero) {
        product.cookingTime = left - seconds;
        return false;
    }
    // With 5 seconds left and 7 applied, toZero is 5 and the product stores 1 + 2 = 3, just what
    // seven steps of one second would leave.
    product.cookingTime = 1 + (seconds - toZero);
    product.isDelay = true;
    return true;
}
