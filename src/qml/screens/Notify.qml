import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Kds

// The notify overlay: a background that keeps changing colour, one tile per station that
// received work since the last alert closed, and the time-left bar. A tap anywhere, or the
// end of the countdown, closes it, every page above the board and every open dialog.
// The page only holds its place in the page stack; what it shows lies in a popup above
// every dialog, since dialogs are popups and would otherwise be drawn over any page.
Item {
    id: notify
    objectName: "notify"

    readonly property alias surface: surface

    readonly property NotifyState controller: notifyState
    // 0 to 1 and back again every four seconds, in steps; the background colour follows it.
    property real phase: 0
    readonly property var colors: ["#4CAF50", "#F44336", "#2196F3", "#FFEB3B"]
    readonly property color backgroundColor: blend(phase)

    // Asked when the overlay closed, after the pages above the board are gone.
    signal closed()

    // The close key, as a tap on the notice.
    function closeByKey() {
        notifyState.stopAndExit()
    }

    function blend(t) {
        const segments = colors.length - 1
        const position = Math.max(0, Math.min(1, t)) * segments
        const i = Math.min(segments - 1, Math.floor(position))
        const f = position - i
        const a = Qt.color(colors[i])
        const b = Qt.color(colors[i + 1])
        return Qt.rgba(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f,
                       a.b + (b.b - a.b) * f, 1)
    }

    NotifyState {
        id: notifyState
        store: OrderNotifier
        notifier: NotificationNotifier
        onExitRequested: {
            surface.close()
            const view = notify.StackView.view
            if (view) {
                for (let i = 0; i < view.depth; ++i) {
                    const page = view.get(i, StackView.DontLoad)
                    if (page && page !== notify && typeof page.closeDialogs === "function")
                        page.closeDialogs()
                }
                view.pop(null)
            }
            notify.closed()
        }
    }

    Component.onCompleted: {
        surface.open()
        notifyState.startAlert()
    }

    // The colour moves on in steps, twice a second, over the same four-second round: a
    // smooth blend redraws the whole screen at every frame, which on a PC without a graphics
    // card takes more than a core for as long as the notice stays open.
    property int step: 0
    readonly property int stepsPerRound: 8
    Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: {
            notify.step = (notify.step + 1) % notify.stepsPerRound
            const half = notify.stepsPerRound / 2
            notify.phase = (notify.step <= half ? notify.step : notify.stepsPerRound - notify.step) / half
        }
    }

    Popup {
        id: surface
        objectName: "notifySurface"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : notify.width
        height: parent ? parent.height : notify.height
        // Above every dialog, whenever either opened; it takes the first tap.
        z: 1000
        modal: true
        dim: false
        closePolicy: Popup.NoAutoClose
        padding: 0
        background: null

        Rectangle {
            anchors.fill: parent
            color: notify.backgroundColor
        }

        Column {
            id: tiles
            objectName: "notifyTiles"
            anchors.centerIn: parent
            width: parent.width * 3 / 5

            Repeater {
                model: notifyState.stations
                delegate: Item {
                    id: tile
                    required property var modelData
                    required property int index
                    objectName: "notifyTile_" + index
                    readonly property string name: modelData.name
                    readonly property real tileHeight: notifyState.tileHeight(notifyState.stations.length, surface.height)
                    width: tiles.width
                    height: tileHeight + 20

                    RectangularGlow {
                        anchors.fill: face
                        anchors.topMargin: 8
                        glowRadius: 16
                        spread: 0.1
                        cornerRadius: face.radius + glowRadius
                        color: "#66000000"
                    }

                    Rectangle {
                        id: face
                        objectName: "tileFace"
                        y: 10
                        width: parent.width
                        height: tile.tileHeight
                        radius: 32
                        color: tile.modelData.color

                        Text {
                            anchors.fill: parent
                            anchors.margins: 16
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: tile.name
                            textFormat: Text.PlainText
                            color: ThemeNotifier.textOn(face.color)
                            font.pixelSize: Helper.getTextSize(48, TextSizeNotifier.textSize)
                            font.weight: Font.DemiBold
                            fontSizeMode: Text.Fit
                            minimumPixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        TimerSection {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }

        MouseArea {
            objectName: "notifyTapArea"
            anchors.fill: parent
            onClicked: notifyState.stopAndExit()
        }
    }
}
