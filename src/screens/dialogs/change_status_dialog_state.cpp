/*
 * Holds the state of a dialog that moves one product line to another status. Setting the current
 * status rebuilds the list of offered statuses, checkStatus() marks one, and change() passes the
 * marked one to the board actions. The selection lives only in the isSelected flags of m_statuses,
 * so a rebuild drops it.
 */
#include "change_status_dialog_state.h"

#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "widgets/board_rules.h"

ChangeStatusDialogState::ChangeStatusDialogState(QObject *parent) : QObject(parent) { }

void ChangeStatusDialogState::setActions(BoardActions *actions)
{
    if (m_actions == actions)
        return;
    m_actions = actions;
    emit actionsChanged();
}

void ChangeStatusDialogState::setProduct(const QVariant &product)
{
    // A new target starts without the gone mark left by an earlier one; one signal covers both
    // properties.
    m_product = product;
    m_productGone = false;
    emit targetChanged();
}

void ChangeStatusDialogState::setCurrentStatus(const QString &status)
{
    m_currentStatus = status;
    initStatuses();
}

QString ChangeStatusDialogState::currentStatusLabel() const
{
    return Helper::instance()->getTranslatedText(
            BoardRules::statusLabelKey(BoardRules::statusFromName(m_currentStatus)), language());
}

QVariantList ChangeStatusDialogState::statusList() const
{
    QVariantList list;
    list.reserve(m_statuses.size());
    for (const RadioModel &entry : m_statuses)
        list.append(QVariant::fromValue(entry));
    return list;
}

QString ChangeStatusDialogState::selectedValue() const
{
    // An empty result means nothing is selected, which change() relies on.
    for (const RadioModel &entry : m_statuses) {
        if (entry.isSelected)
            return entry.value;
    }
    return QString();
}

void ChangeStatusDialogState::initStatuses()
{
    // Titles are translated here and stored, so a later language change shows only after another
    // rebuild.
    const QString lang = language();
    m_statuses.clear();
    for (ProductStatus status :
         BoardRules::offeredStatuses(BoardRules::statusFromName(m_currentStatus))) {
        RadioModel entry;
        entry.value = statusName(status);
        entry.title = Helper::instance()->getTranslatedText(BoardRules::statusLabelKey(status),
                                                            lang);
        m_statuses.append(entry);
    }
    emit statusesChanged();
}

void ChangeStatusDialogState::checkStatus(int index)
{
    // An index outside the list keeps the current selection and emits nothing.
    if (index < 0 || index >= m_statuses.size())
        return;
    for (qsizetype i = 0; i < m_statuses.size(); ++i)
        m_statuses[i].isSelected = (i == index);
    emit statusesChanged();
}

bool ChangeStatusDialogState::change()
{
    const QString chosen = selectedValue();
    // m_actions is a QPointer and turns null if the actions object is destroyed while the dialog
    // is open.
    if (chosen.isEmpty() || !m_actions)
        return false;
    // The line may have left the tab since the dialog opened, so this is checked at the moment of
    // applying.
    if (!m_actions->holds(m_product)) {
        m_productGone = true;
        emit targetChanged();
        return false;
    }
    // False here means the actions refused the change; productGone stays unset, which tells the
    // two failures apart.
    return m_actions->changeStatus(m_product, chosen);
}

QString ChangeStatusDialogState::language()
{
    const QString stored = StorageHelper::instance()->getKitLanguage();
    return stored.isEmpty() ? QStringLiteral("en") : stored;
}
