import QtQuick
import Qt5Compat.GraphicalEffects
import Kds

// The message bar: floats above the bottom edge of the window, slides in, goes by itself
// after its time and can be swiped away in any direction. Shows what its queue holds.
Item {
    id: bar
    objectName: "styledSnackBar"

    property SnackBarQueue queue
    readonly property bool shown: queue !== null && queue.visible
    // How far a swipe must go before it takes the bar away.
    readonly property real swipeDistance: 80

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.leftMargin: 32
    anchors.rightMargin: 32
    anchors.bottomMargin: 32
    height: box.implicitHeight
    visible: shown
    // Over every page, every dialog with its dimming and the new-order notice: a table move
    // or a recall must be read whatever is open.
    z: 100000

    // Every new message slides in from below.
    Connections {
        target: bar.queue
        function onCurrentChanged() {
            if (bar.queue.visible)
                bar.slideIn()
        }
    }
    Component.onCompleted: if (shown) slideIn()

    function slideIn() {
        fly.stop()
        box.x = 0
        box.y = 0
        box.opacity = 1
        enter.restart()
    }

    function swipeAway(dx, dy) {
        fly.toX = dx === 0 ? 0 : (dx > 0 ? bar.width : -bar.width)
        fly.toY = dy === 0 ? 0 : (dy > 0 ? bar.height + 64 : -(bar.height + 64))
        fly.restart()
    }

    Rectangle {
        id: box
        objectName: "snackBox"
        width: parent.width
        implicitHeight: content.implicitHeight + 24
        height: implicitHeight
        radius: 8
        // The accent shows as a 2-pixel line along the top edge, above the white face.
        color: "#66B2FF"
        // The shadow is a shader: the software renderer of a PC without a graphics card draws
        // no layer effect, and with it nothing of the bar at all.
        layer.enabled: box.GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: DropShadow {
            verticalOffset: 3
            radius: 12
            samples: 25
            color: "#40000000"
            transparentBorder: true
        }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            radius: 8
            color: "#FFFFFF"
        }

        Row {
            id: content
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12

            Item {
                width: 30
                height: 30
                anchors.verticalCenter: parent.verticalCenter

                Image {
                    id: infoIcon
                    anchors.fill: parent
                    source: "qrc:/assets/icons/info.svg"
                    sourceSize.width: width
                    sourceSize.height: height
                    visible: false
                }
                ColorOverlay {
                    anchors.fill: parent
                    visible: box.layer.enabled
                    source: infoIcon
                    color: "#66B2FF"
                }
                // Without shaders the white sign cannot be tinted: the same sign, drawn.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    visible: !box.layer.enabled
                    radius: width / 2
                    color: "transparent"
                    border.color: "#66B2FF"
                    border.width: 2.5
                    Text {
                        anchors.centerIn: parent
                        text: "i"
                        color: "#66B2FF"
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - 30 - content.spacing
                spacing: 5

                Text {
                    objectName: "snackTitle"
                    visible: text !== ""
                    width: parent.width
                    text: bar.queue ? bar.queue.title : ""
                    textFormat: Text.PlainText
                    // The accent, darkened just enough to read on the white face.
                    color: ThemeNotifier.readableOn("#66B2FF", "#FFFFFF")
                    font.pixelSize: Helper.getTextSize(14, TextSizeNotifier.textSize)
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "snackMessage"
                    visible: text !== ""
                    width: parent.width
                    text: bar.queue ? bar.queue.message : ""
                    textFormat: Text.PlainText
                    color: ThemeNotifier.readableOn("#999999", "#FFFFFF")
                    font.pixelSize: Helper.getTextSize(12, TextSizeNotifier.textSize)
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
        }

        DragHandler {
            id: drag
            target: box
            onActiveChanged: {
                if (active)
                    return
                const dx = box.x
                const dy = box.y
                if (Math.abs(dx) >= bar.swipeDistance || Math.abs(dy) >= bar.swipeDistance) {
                    // Away in the direction it was swiped.
                    if (Math.abs(dx) >= Math.abs(dy))
                        bar.swipeAway(dx, 0)
                    else
                        bar.swipeAway(0, dy)
                } else {
                    settle.restart()
                }
            }
        }
    }

    NumberAnimation {
        id: enter
        target: box
        property: "y"
        from: box.height + 32
        to: 0
        duration: 250
        easing.type: Easing.OutCubic
    }

    ParallelAnimation {
        id: settle
        NumberAnimation { target: box; property: "x"; to: 0; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { target: box; property: "y"; to: 0; duration: 150; easing.type: Easing.OutCubic }
    }

    ParallelAnimation {
        id: fly
        property real toX: 0
        property real toY: 0
        NumberAnimation { target: box; property: "x"; to: fly.toX; duration: 150 }
        NumberAnimation { target: box; property: "y"; to: fly.toY; duration: 150 }
        NumberAnimation { target: box; property: "opacity"; to: 0; duration: 150 }
        onFinished: {
            if (bar.queue)
                bar.queue.dismiss()
        }
    }
}
