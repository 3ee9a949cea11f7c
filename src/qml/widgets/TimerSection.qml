import QtQuick
import Kds

// The notify overlay's progress bar: the time left of an alert that closes by itself. It
// stays empty when the overlay closes only by a tap.
Item {
    id: section
    objectName: "timerSection"

    readonly property real value: Math.max(0, Math.min(1, NotificationNotifier.progress))
    // The bar follows the countdown four times a second, not at its every 10 ms tick: each
    // change redraws the screen.
    property real shownValue: 0
    Timer {
        interval: 250
        repeat: true
        running: section.visible
        triggeredOnStart: true
        onTriggered: section.shownValue = section.value
    }

    height: 20

    Rectangle {
        anchors.fill: parent
        color: "#EDF2F7"
        opacity: 0.2
    }

    Rectangle {
        objectName: "timerFill"
        width: parent.width * section.shownValue
        height: parent.height
        color: "#2CB16D"
    }
}
