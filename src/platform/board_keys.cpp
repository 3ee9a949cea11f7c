/*
 * Filters the key presses of one window before its focused item sees them and turns those the key
 * map knows into triggered(). eventFilter() first lets go of keys that belong to a text field or
 * an open drop-down, then asks m_keyMap; returning true swallows the key, false passes it on.
 */
#include "board_keys.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace {

bool repeats(KeyMap::Command command)
{
    switch (command) {
    case KeyMap::Command::PreviousOrder:
    case KeyMap::Command::NextOrder:
    case KeyMap::Command::PreviousStation:
    case KeyMap::Command::NextStation:
        return true;
    default:
        return false;
    }
}

} // namespace

BoardKeys::BoardKeys(QObject *parent) : QObject(parent) { }

void BoardKeys::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    // A destroyed window reads as null through the QPointer, so there is no filter left to remove.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

bool BoardKeys::takesText(const QQuickItem *item)
{
    return item
            && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            && !item->property("readOnly").toBool();
}

bool BoardKeys::inOpenDropDown(const QQuickItem *item)
{
    // Focus may lie on a child of the drop-down, so the walk climbs the parents; the nearest combo
    // box decides.
    for (; item; item = item->parentItem()) {
        if (!item->inherits("QQuickComboBox"))
            continue;
        const QObject *popup = item->property("popup").value<QObject *>();
        return popup && popup->property("visible").toBool();
    }
    return false;
}

bool BoardKeys::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the window is destroyed (it hides, and the filter still sees that)
    // it is no longer a QQuickWindow, and reading the guarded pointer would cast it as one.
    if (event->type() != QEvent::KeyPress || watched != m_window)
        return QObject::eventFilter(watched, event);
    const QQuickItem *focus = m_window->activeFocusItem();
    if (takesText(focus) || inOpenDropDown(focus))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const KeyMap::Command command = m_keyMap.commandFor(key->keyCombination());
    if (command == KeyMap::Command::None)
        return false;
    // A repeat that fires nothing is still swallowed.
    if (!key->isAutoRepeat() || repeats(command))
        emit triggered(int(command));
    return true;
}
