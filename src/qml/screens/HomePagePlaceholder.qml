import QtQuick
import QtQuick.Controls
import Kds

// The board's page until the board itself is built: the top bar with the clock (the debug
// console's tap area) and the kit's logo.
Item {
    id: home

    function t(key) {
        Helper.translationRevision;
        return Helper.getTranslatedText(key, LanguageNotifier.language)
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeNotifier.backgroundColor
    }

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: "#23364C"

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Repeater {
                model: ["kds_all_orders", "kds_preparing", "kds_delay", "kds_abort", "kds_ready"]
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    height: 34
                    width: label.implicitWidth + 28
                    radius: 6
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: index === 0 ? "#3F8DFD" : "transparent" }
                        GradientStop { position: 1; color: index === 0 ? "#2F6FD0" : "transparent" }
                    }
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: home.t(modelData)
                        color: "#FFFFFF"
                        font.pixelSize: 14
                    }
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Rectangle {
                width: 1
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.rgba(1, 1, 1, 0.1)
            }

            DebugConsoleTap {
                objectName: "clockTap"
                anchors.verticalCenter: parent.verticalCenter
                width: clock.implicitWidth + 28
                height: 64

                Text {
                    id: clock
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 3
                    color: "#FFFFFF"
                    font.pixelSize: 22
                    text: Qt.formatTime(now.time, "HH:mm")

                    QtObject {
                        id: now
                        property date time: new Date()
                    }

                    Timer {
                        interval: 1000
                        running: true
                        repeat: true
                        onTriggered: now.time = new Date()
                    }
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: bar.height / 2
        spacing: 20
        opacity: 0.85

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 120
            source: "qrc:/assets/icons/splash_logo.svg"
            sourceSize.width: width
            sourceSize.height: height
            opacity: ThemeNotifier.isDarkMode ? 1 : 0
            visible: opacity > 0
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ferolt KDS"
            color: ThemeNotifier.textColor
            font.pixelSize: 36
            font.bold: true
        }
    }
}
