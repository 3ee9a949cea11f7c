#include "delete_dialog_state.h"

#include "helper/helper.h"
#include "helper/order_clearing.h"
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"

DeleteDialogState::DeleteDialogState(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    connect(Helper::instance(), &Helper::translationsChanged, this, &DeleteDialogState::changed);
}

void DeleteDialogState::setOrderNotifier(OrderNotifier *notifier)
{
    if (m_orderNotifier == notifier)
        return;
    m_orderNotifier = notifier;
    emit orderNotifierChanged();
}

void DeleteDialogState::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QString DeleteDialogState::explanation() const
{
    const QString text = Helper::instance()->getTranslatedText(
            QStringLiteral("kds_delete_all_orders_subtitle"),
            StorageHelper::instance()->getKitLanguage());
    return styledExplanation(text, m_clearDate);
}

void DeleteDialogState::open()
{
    // One cut-off, fixed now, for the text and for "remove": midnight passing or a clearing
    // setting changed while the dialog is open must not clear lines it said would stay.
    m_cutoff = OrderClearing::currentCutoff(m_clock());
    m_clearDate = formatClearDate(m_cutoff);
    emit changed();
}

void DeleteDialogState::clear()
{
    if (!m_cutoff.isValid())
        open();
    OrderClearing::clearBefore(m_orderNotifier, true, m_cutoff);
    emit closeRequested();
}

QString DeleteDialogState::formatClearDate(const QDateTime &moment)
{
    // A 24-hour clock: on a 12-hour one without a marker, midnight and noon both read 12:00.
    return moment.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

QString DeleteDialogState::styledExplanation(const QString &text, const QString &date)
{
    // Downloaded texts are data, not markup: escape them before adding our own tags.
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("{date}"),
                 QStringLiteral("<span style=\"font-weight:600\">") + date.toHtmlEscaped()
                         + QStringLiteral("</span>"));
    return html;
}
