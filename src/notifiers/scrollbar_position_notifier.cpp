/*
 * Keeps one scroll position and tells observers when it moves.
 */
#include "scrollbar_position_notifier.h"

ScrollbarPositionNotifier::ScrollbarPositionNotifier(QObject *parent) : QObject(parent) { }

void ScrollbarPositionNotifier::setIndex(int index)
{
    // Mapped before the comparison, so 0 at position 1 emits nothing.
    const int position = index == 0 ? 1 : index;
    if (position == m_positionIndex)
        return;
    m_positionIndex = position;
    emit positionIndexChanged();
}
