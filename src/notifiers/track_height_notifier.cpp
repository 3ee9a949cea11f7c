/*
 * Starts from the stored expanded flag; each change() flips it, stores it and then tells the
 * observers.
 */
#include "track_height_notifier.h"

#include "helper/storage_helper.h"

TrackHeightNotifier::TrackHeightNotifier(QObject *parent)
    : QObject(parent), m_isExpanded(StorageHelper::instance()->getIsTrackExpanded())
{
}

void TrackHeightNotifier::change()
{
    m_isExpanded = !m_isExpanded;
    StorageHelper::instance()->setIsTrackExpanded(m_isExpanded);
    emit isExpandedChanged();
}
