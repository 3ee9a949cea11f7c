import QtQuick
import QtQuick.Controls
import Kds

// Shown when a POS terminal tests its connection: names the terminal by the message's
// payload. A tap outside or the button closes it; every test opens one of its own.
Dialog {
    id: dialog
    objectName: "testDialog"

    property string payload
    // Dialogs opened while others are up sit a little lower and to the right, so the stack
    // shows.
    property int cascade: 0

    // The payload comes from the network: shown as text, never as markup.
    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                   .replace(/"/g, "&quot;")
    }

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 + cascade * 28 : 0
    y: parent ? (parent.height - height) / 2 + cascade * 28 : 0
    width: Math.min(520, parent ? parent.width - 64 : 520)
    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 32
    topPadding: 36
    bottomPadding: 28

    // Each dialog lives until it is closed.
    onClosed: destroy()

    Overlay.modal: Rectangle {
        color: "#80000000"
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.92; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    background: Rectangle {
        color: "#FFFFFF"
        radius: 20
    }

    contentItem: Column {
        spacing: 0

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            source: "qrc:/assets/icons/test.svg"
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
        }

        Item { width: 1; height: 20 }

        Text {
            objectName: "testDialogTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Helper.translate("kds_device_tested_title", LanguageNotifier.language, Helper.translationRevision)
            textFormat: Text.PlainText
            color: "#10243C"
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }

        Item { width: 1; height: 12 }

        Text {
            objectName: "testDialogLine"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            text: "<span style=\"font-weight:600\">" + dialog.escaped(dialog.payload) + "</span> "
                  + dialog.escaped(Helper.translate("kds_device_tested", LanguageNotifier.language, Helper.translationRevision))
            color: "#3C4F65"
            font.pixelSize: 18
        }

        Item { width: 1; height: 28 }

        Rectangle {
            id: closeButton
            objectName: "testDialogClose"
            width: parent.width
            height: 52
            radius: 10
            color: closeArea.pressed ? "#2F6FD0" : "#3F8DFD"

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: Helper.translate("kds_close", LanguageNotifier.language, Helper.translationRevision)
                color: ThemeNotifier.textOn("#3F8DFD")
                font.pixelSize: Helper.getTextSize(18, TextSizeNotifier.textSize)
                font.weight: Font.Medium
            }

            MouseArea {
                id: closeArea
                anchors.fill: parent
                onClicked: dialog.close()
            }
        }
    }
}
