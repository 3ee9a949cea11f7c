import QtQuick
import Kds

// The position bar over the scroll track of a tab with more than three orders: back to the
// first order on the left; the orders in view ("Orders 1-4 of 66") and the track button on
// the right. The space between lets the track's thumb show and be dragged.
Item {
    id: bar
    objectName: "showCountWidget"

    property int orderCount: 0
    // The first and last order in view, from 1.
    property int firstShown: 0
    property int lastShown: 0
    property real trackHeight: 45

    signal backToStart()

    readonly property bool dark: ThemeNotifier.isDarkMode
    readonly property color buttonColor: Qt.rgba(0x10 / 255, 0x24 / 255, 0x3C / 255, 0.3)

    height: trackHeight

    Rectangle {
        objectName: "backToStartButton"
        anchors.left: parent.left
        width: 80
        height: parent.height
        radius: 10
        color: bar.buttonColor
        opacity: backArea.pressed ? 0.7 : 1

        TintedIcon {
            anchors.centerIn: parent
            size: 24
            source: "qrc:/assets/icons/skip_back.svg"
            color: bar.dark ? "#FFFFFF" : "#10243C"
        }

        MouseArea {
            id: backArea
            anchors.fill: parent
            onClicked: bar.backToStart()
        }
    }

    Row {
        anchors.right: parent.right
        height: parent.height
        spacing: 12

        Text {
            textFormat: Text.PlainText
            objectName: "positionText"
            anchors.verticalCenter: parent.verticalCenter
            text: Helper.translate("kds_orders_position", LanguageNotifier.language, Helper.translationRevision)
                  .replace("{first}", bar.firstShown).replace("{last}", bar.lastShown)
                  .replace("{count}", bar.orderCount)
            color: ThemeNotifier.textColor
            font.pixelSize: Helper.getTextSize(20, TextSizeNotifier.textSize)
            font.weight: Font.DemiBold
        }

        Rectangle {
            objectName: "trackButton"
            width: 80
            height: parent.height
            radius: 10
            color: bar.buttonColor
            opacity: trackArea.pressed ? 0.7 : 1

            // 36 pixels whatever the track's height: a thin track still gets an arrow a
            // finger finds.
            TintedIcon {
                objectName: "trackArrow"
                anchors.centerIn: parent
                size: 36
                source: TrackHeightNotifier.isExpanded ? "qrc:/assets/icons/arrow_down.svg"
                                                       : "qrc:/assets/icons/arrow_up.svg"
                color: bar.dark ? "#FFFFFF" : "#10243C"
            }

            MouseArea {
                id: trackArea
                anchors.fill: parent
                onClicked: TrackHeightNotifier.change()
            }
        }
    }
}
