/*
 * Builds a window around the home page from inline QML and gives tests ways to reach and tap its
 * items. show() must succeed before the rest is used: it creates the engine, then the window,
 * waits until it is exposed and looks up the home page. The finders walk the tree of visual
 * children, so nesting depth does not matter.
 */
#include "home_window.h"

#include <QQmlComponent>
#include <QtTest>

HomeWindow::HomeWindow(QSize size) : m_size(size) { }

HomeWindow::~HomeWindow()
{
    // The window goes first, while the engine that runs its QML still exists; members are
    // destroyed after this body.
    delete m_window;
}

bool HomeWindow::show()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(m_engine.get());
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Kds
        ApplicationWindow {
            visible: true
            StackView {
                objectName: "stack"
                anchors.fill: parent
                initialItem: HomePage { goFullScreen: false }
            }
        }
    )", QUrl(QStringLiteral("qrc:/home_window/Window.qml")));
    m_window = qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            { { QStringLiteral("width"), m_size.width() },
              { QStringLiteral("height"), m_size.height() } }));
    if (!m_window) {
        m_error = component.errorString();
        return false;
    }
    if (!QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the window was never exposed");
        return false;
    }
    m_home = named(m_window->contentItem(), QStringLiteral("homePage"));
    if (!m_home)
        m_error = QStringLiteral("no home page in the window");
    return m_home != nullptr;
}

QQuickItem *HomeWindow::currentTab() const
{
    return m_home ? m_home->property("currentTab").value<QQuickItem *>() : nullptr;
}

void HomeWindow::tap(QQuickItem *item) const
{
    // The click needs window coordinates, so the item's centre is mapped to the scene.
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Depth first: root itself is tested, then each child's whole subtree, and the first match wins.
QQuickItem *HomeWindow::findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
{
    if (!root)
        return nullptr;
    if (test(root))
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, test))
            return found;
    }
    return nullptr;
}

QQuickItem *HomeWindow::named(QQuickItem *root, const QString &name)
{
    return findItem(root, [&](QQuickItem *item) { return item->objectName() == name; });
}
