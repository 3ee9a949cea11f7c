import QtQuick

// The statistics screen's hour chart drawn with plain Quick items, as Statistics.qml draws it:
// 24 hours, two bars each, grid lines and hour labels.
Rectangle {
    id: root
    width: 1100
    height: 560
    color: "#23364C"
    readonly property var orders: [0, 0, 0, 0, 0, 0, 0, 2, 4, 4, 2, 4, 9, 7, 5, 3, 2, 4, 6, 8, 7, 4, 2, 0]
    readonly property var makes: [0, 0, 0, 0, 0, 0, 0, 130, 410, 300, 380, 521, 340, 290, 260, 240, 230, 250, 380, 450, 420, 300, 210, 0]
    readonly property int maxOrders: 9
    readonly property int maxMake: 521

    Item {
        id: plot
        x: 20; y: 20
        width: parent.width - 40
        height: parent.height - 60
        readonly property real slot: width / 24
        Repeater {
            model: 5
            delegate: Rectangle {
                required property int index
                width: plot.width; height: 1
                y: plot.height * index / 4
                color: "#2E4560"
            }
        }
        Repeater {
            model: 24
            delegate: Item {
                required property int index
                x: index * plot.slot
                width: plot.slot
                height: plot.height
                Rectangle {
                    x: parent.width * 0.14; width: parent.width * 0.34
                    height: plot.height * root.orders[index] / root.maxOrders
                    anchors.bottom: parent.bottom
                    radius: 2; color: "#3F8DFD"
                }
                Rectangle {
                    x: parent.width * 0.52; width: parent.width * 0.34
                    height: plot.height * root.makes[index] / root.maxMake
                    anchors.bottom: parent.bottom
                    radius: 2; color: "#2CB16D"
                }
                Text {
                    anchors.top: parent.bottom; anchors.topMargin: 6
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: String(index).padStart(2, "0")
                    color: "#A0AEC0"; font.pixelSize: 12
                }
            }
        }
    }
}
