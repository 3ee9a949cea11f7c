/*
 * Mirrors the store's counts as texts for the tab badges. A changed signal queues one refresh()
 * that brings the views up to date and then reads the counts, while countsChanged only reads them.
 * Both end in readCounts(), which signals only if a text differs.
 */
#include "tab_bar_widget_state.h"

#include "notifiers/order_notifier.h"

TabBarWidgetState::TabBarWidgetState(QObject *parent) : QObject(parent)
{
    // Starts with one empty text per tab, so every tab index is valid before a store is set.
    m_countTexts = QStringList(TabCount, QString());
}

void TabBarWidgetState::setStore(OrderNotifier *store)
{
    if (m_store == store)
        return;
    // Without this the former store would go on triggering refreshes here.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        // Every store change may have made the views stale; the badges read fresh counts.
        connect(m_store, &OrderNotifier::changed, this, &TabBarWidgetState::scheduleRefresh);
        connect(m_store, &OrderNotifier::countsChanged, this, &TabBarWidgetState::readCounts);
    }
    emit storeChanged();
    // Called directly, not queued, so the texts belong to the new store when this returns.
    refresh();
}

QStringList TabBarWidgetState::labelKeys()
{
    return { QStringLiteral("kds_all_orders"), QStringLiteral("kds_preparing"),
             QStringLiteral("kds_delay"), QStringLiteral("kds_abort"), QStringLiteral("kds_ready") };
}

QStringList TabBarWidgetState::countTexts() const
{
    return m_countTexts;
}

QString TabBarWidgetState::getOrderCount(int index)
{
    if (!m_store)
        return {};
    m_store->updateCacheIfNeeded();
    return countText(m_store, index);
}

QString TabBarWidgetState::countText(const OrderNotifier *store, int index)
{
    if (!store)
        return {};
    switch (index) {
    case 1:
        return QString::number(store->cookingCount());
    case 2:
        return QString::number(store->delayedCount());
    case 3:
        return QString::number(store->abortCount());
    case 4:
        return QString::number(store->readyCount());
    default:
        return {};
    }
}

void TabBarWidgetState::setFullScreen(bool fullScreen)
{
    if (m_isFullScreen == fullScreen)
        return;
    m_isFullScreen = fullScreen;
    emit isFullScreenChanged();
}

void TabBarWidgetState::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Runs after control returns to the event loop; until then the flag turns further requests
    // away.
    QMetaObject::invokeMethod(this, &TabBarWidgetState::refresh, Qt::QueuedConnection);
}

void TabBarWidgetState::refresh()
{
    // Cleared first, so a change signalled during the update below queues another refresh and is
    // not lost.
    m_refreshQueued = false;
    if (m_store)
        m_store->updateCacheIfNeeded();
    readCounts();
}

void TabBarWidgetState::readCounts()
{
    QStringList texts;
    texts.reserve(TabCount);
    for (int index = 0; index < TabCount; ++index)
        texts.append(countText(m_store, index));
    // Comparing the whole list makes repeated reads harmless. Without a store all five texts are
    // empty.
    if (texts == m_countTexts)
        return;
    m_countTexts = texts;
    emit countsChanged();
}
