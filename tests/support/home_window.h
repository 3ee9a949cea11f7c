#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// The real home page in a window of its own (1920x1080 unless asked), in a StackView named
// "stack" as the program has it, as the board tests drive it: taps and
// keys go to the window, items are found by objectName. The root state objects must be
// reachable from QML first: a MyAppState must exist (its wrappers in my_app_state.h).
class HomeWindow
{
public:
    explicit HomeWindow(QSize size = QSize(1920, 1080));
    ~HomeWindow();

    // Makes and shows the window; false, with the reason in error(), when it cannot.
    bool show();
    QString error() const { return m_error; }

    QQuickWindow *window() const { return m_window; }
    QQuickItem *home() const { return m_home; }
    QQuickItem *stack() const { return named(m_window->contentItem(), QStringLiteral("stack")); }
    QQuickItem *currentTab() const;

    // A tap in the middle of the item.
    void tap(QQuickItem *item) const;

    static QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &test);
    static QQuickItem *named(QQuickItem *root, const QString &name);

private:
    QSize m_size;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_home = nullptr;
    QString m_error;
};
