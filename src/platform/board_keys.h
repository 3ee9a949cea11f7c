#pragma once

#include "key_map.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

// Reads the board's keys wherever the focus is in the window it watches, and says which
// command a key stands for. A key typed into a text field (the settings screen's, the kit
// form's) stays with that field, so editing never bumps an order; so does a key for an open
// drop-down list (moving its highlight, choosing, closing it). Keys that stand for no
// command pass on untouched; a held-down action key fires once, a held-down arrow repeats.
class BoardKeys : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
    explicit BoardKeys(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    const KeyMap &keyMap() const { return m_keyMap; }
    void setKeyMap(const KeyMap &keyMap) { m_keyMap = keyMap; }

    // Whether the item takes typed text, so the keys belong to it.
    static bool takesText(const QQuickItem *item);
    // Whether the item is, or sits in, a drop-down whose list is open.
    static bool inOpenDropDown(const QQuickItem *item);

signals:
    void windowChanged();
    // command: a KeyMap::Command.
    void triggered(int command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    KeyMap m_keyMap;
};
