import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kds

// The in-app debug console: info log, error log and network entries. It opens only with the
// password from the deployment settings, asked for every time the page opens.
Item {
    id: page
    objectName: "debugConsole"

    signal closeRequested()

    Component.onDestruction: DebugConsoleAccess.lock()

    Rectangle {
        anchors.fill: parent
        color: "#10243C"
    }

    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: "#23364C"

        Rectangle {
            id: back
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 6
            color: backArea.pressed ? "#2E4560" : "transparent"
            Image {
                anchors.centerIn: parent
                width: 26
                height: 26
                source: "qrc:/assets/icons/back.svg"
                sourceSize.width: width
                sourceSize.height: height
            }
            MouseArea {
                id: backArea
                anchors.fill: parent
                onClicked: page.closeRequested()
            }
        }

        Text {
            textFormat: Text.PlainText
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Debug console"
            color: "#FFFFFF"
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
    }

    // No password configured: the console stays shut and says how to open it.
    Rectangle {
        objectName: "notConfigured"
        visible: !DebugConsoleAccess.passwordConfigured
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 640)
        height: notConfiguredColumn.implicitHeight + 64
        radius: 16
        color: "#FFFFFF"
        Column {
            id: notConfiguredColumn
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "The debug console is locked"
                color: "#10243C"
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Text {
                id: notConfiguredText
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: DebugConsoleAccess.configurationHint
                color: "#10243C"
                font.pixelSize: 17
                lineHeight: 1.2
            }
        }
    }

    // The password prompt.
    Rectangle {
        objectName: "passwordPrompt"
        visible: DebugConsoleAccess.passwordConfigured && !DebugConsoleAccess.unlocked
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 480)
        height: promptColumn.implicitHeight + 64
        radius: 16
        color: "#FFFFFF"

        Column {
            id: promptColumn
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 12

            Text {
                textFormat: Text.PlainText
                text: "Password"
                color: "#10243C"
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }

            TextField {
                id: password
                objectName: "passwordField"
                width: parent.width
                height: 52
                echoMode: TextInput.Password
                color: "#10243C"
                font.pixelSize: 18
                leftPadding: 16
                onAccepted: openButton.clicked()
                onTextEdited: refused.visible = false
                background: Rectangle {
                    radius: 10
                    color: "#F7FAFC"
                    border.width: password.activeFocus ? 2 : 1
                    border.color: refused.visible ? "#FF4747"
                                  : password.activeFocus ? "#3F8DFD" : "#CBD5E0"
                }
                Component.onCompleted: forceActiveFocus()
            }

            Text {
                id: refused
                textFormat: Text.PlainText
                objectName: "refused"
                visible: false
                text: "Wrong password"
                color: "#FF4747"
                font.pixelSize: 14
            }

            SplashButton {
                id: openButton
                width: parent.width
                text: "Open"
                onClicked: {
                    const ok = DebugConsoleAccess.unlock(password.text)
                    password.text = ""
                    refused.visible = !ok
                }
            }
        }
    }

    // The logs.
    ColumnLayout {
        objectName: "logs"
        visible: DebugConsoleAccess.unlocked
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 12

        TabBar {
            id: tabs
            Layout.fillWidth: true
            background: Rectangle { color: "transparent" }
            Repeater {
                model: ["Info log", "Error log", "Network"]
                delegate: TabButton {
                    required property string modelData
                    objectName: "logTabButton"
                    text: modelData
                    implicitHeight: 40
                    font.pixelSize: 16
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: parent.text
                        font: parent.font
                        color: "#FFFFFF"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 6
                        color: parent.checked ? "#3F8DFD" : "#23364C"
                    }
                }
            }
        }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: DebugLogModel {
                source: tabs.currentIndex === 0 ? DebugLogModel.Info
                        : tabs.currentIndex === 1 ? DebugLogModel.Error : DebugLogModel.Network
            }
            onCountChanged: if (atYEnd || count < 2) positionViewAtEnd()
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            delegate: Rectangle {
                id: entry
                required property string time
                required property string text
                required property string response
                width: list.width - 16
                height: entryColumn.implicitHeight + 16
                radius: 6
                color: "#23364C"

                Column {
                    id: entryColumn
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: entry.time + "  " + entry.text
                        color: tabs.currentIndex === 1 ? "#FF8A8A" : "#EDF2F7"
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 13
                        wrapMode: Text.WrapAnywhere
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: entry.response !== ""
                        text: entry.response
                        color: "#A0AEC0"
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 12
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 12
                        elide: Text.ElideRight
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Nothing logged yet"
                color: "#A0AEC0"
                font.pixelSize: 16
            }
        }
    }
}
