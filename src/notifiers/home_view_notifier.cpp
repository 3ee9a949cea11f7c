/*
 * Keeps the layout flag in step with storage: read at construction, then set and stored by
 * change(), where any text but "horizontal" clears it.
 */
#include "home_view_notifier.h"

#include "helper/storage_helper.h"

namespace {
const QString Horizontal = QStringLiteral("horizontal");
}

HomeViewNotifier::HomeViewNotifier(QObject *parent)
    : QObject(parent), m_isHorizontal(StorageHelper::instance()->getHomeView() == Horizontal)
{
}

void HomeViewNotifier::change(const QString &view)
{
    m_isHorizontal = view == Horizontal;
    StorageHelper::instance()->setHomeView(view);
    emit isHorizontalChanged();
}
