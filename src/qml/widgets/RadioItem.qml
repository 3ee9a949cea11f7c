import QtQuick
import Kds

// One entry of a single-choice list: a round mark and the entry's title. The caller wraps
// it in its own tap area.
Item {
    id: item

    property bool selected: false
    property string title
    property var value

    readonly property color accent: "#448AFF"

    implicitWidth: row.implicitWidth + 20 + 20
    implicitHeight: row.implicitHeight + 10

    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            id: mark
            objectName: "radioMark"
            width: 28
            height: 28
            radius: 14
            anchors.verticalCenter: parent.verticalCenter
            color: item.selected ? item.accent : "transparent"
            border.width: 1
            border.color: item.selected ? item.accent : "#9E9E9E"

            Image {
                objectName: "radioCheck"
                anchors.centerIn: parent
                width: 18
                height: 18
                visible: item.selected
                source: "qrc:/assets/icons/check.svg"
                sourceSize.width: width
                sourceSize.height: height
            }
        }

        Text {
            id: label
            textFormat: Text.PlainText
            objectName: "radioTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: item.title
            color: ThemeNotifier.readableOn("#8A95A3", "#FFFFFF")
            font.pixelSize: Helper.getTextSize(14, TextSizeNotifier.textSize)
        }
    }
}
