import QtQuick
import Kds

// Wraps one view (the tab bar's clock) and counts taps on it. The tenth tap since this view
// was created shows the debug console's entry and the settings screen's debug buttons;
// later taps change nothing. Taps still reach the views beneath.
Item {
    id: tapArea

    default property alias content: holder.data
    readonly property int unlockTaps: 10
    property int tapCount: 0

    signal unlocked()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function registerTap() {
        tapCount += 1
        if (tapCount !== unlockTaps)
            return
        DebugConsoleAccess.attach(true)
        OrderNotifier.updateDebugMoide()
        unlocked()
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    // Above the wrapped view. A PointHandler only ever takes a passive grab, so the wrapped
    // view and the views beneath still get every press and release.
    Item {
        anchors.fill: parent
        z: 1

        PointHandler {
            id: watcher
            onActiveChanged: {
                if (active)
                    return
                const dx = watcher.point.scenePosition.x - watcher.point.scenePressPosition.x
                const dy = watcher.point.scenePosition.y - watcher.point.scenePressPosition.y
                if (Math.sqrt(dx * dx + dy * dy) < Qt.styleHints.startDragDistance)
                    tapArea.registerTap()
            }
        }
    }
}
