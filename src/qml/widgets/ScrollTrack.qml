import QtQuick
import QtQuick.Controls
import Kds

// The board's thick scroll track: always shown, rounded ends, a thumb that can be dragged.
ScrollBar {
    id: track
    objectName: "scrollTrack"

    property real thickness: 45

    policy: ScrollBar.AlwaysOn
    interactive: true
    padding: 0
    minimumSize: 0.06
    implicitWidth: orientation === Qt.Horizontal ? 100 : thickness
    implicitHeight: orientation === Qt.Horizontal ? thickness : 100

    background: Rectangle {
        radius: 10
        color: ThemeNotifier.scrollbarTrackColor
    }

    contentItem: Rectangle {
        implicitWidth: track.thickness
        implicitHeight: track.thickness
        radius: 10
        color: ThemeNotifier.scrollbarThumbColor
        opacity: track.pressed ? 1 : 0.9
    }
}
