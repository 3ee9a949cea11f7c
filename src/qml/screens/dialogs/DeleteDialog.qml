import QtQuick
import QtQuick.Controls
import Kds

// The clear-now dialog: names the moment before which ready lines go and asks before
// clearing. A tap outside it, or "cancel", closes it without clearing anything.
Popup {
    id: dialog

    readonly property DeleteDialogState controller: dialogState

    function textSize(base) {
        return Helper.getTextSize(base, TextSizeNotifier.textSize)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, (parent ? parent.width : 600) - 48)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 32
    topPadding: 36

    onAboutToShow: dialogState.open()

    DeleteDialogState {
        id: dialogState
        orderNotifier: OrderNotifier
        onCloseRequested: dialog.close()
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0.06, 0.14, 0.24, 0.6)
    }

    background: Rectangle {
        radius: 16
        color: "#FFFFFF"
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    contentItem: Column {
        spacing: 16

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            source: "qrc:/assets/icons/delete.svg"
            sourceSize.width: width
            sourceSize.height: height
        }

        Text {
            textFormat: Text.PlainText
            objectName: "deleteTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Helper.translate("kds_clear_cache_question", LanguageNotifier.language, Helper.translationRevision)
            color: "#10243C"
            font.pixelSize: dialog.textSize(22)
            font.weight: Font.DemiBold
        }

        Text {
            objectName: "deleteExplanation"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.RichText
            text: dialogState.styledExplanation(
                      Helper.translate("kds_delete_all_orders_subtitle", LanguageNotifier.language,
                                       Helper.translationRevision),
                      dialogState.clearDate)
            color: "#3C4F65"
            font.pixelSize: dialog.textSize(16)
            lineHeight: 1.2
            bottomPadding: 12
        }

        Row {
            id: buttons
            width: parent.width
            spacing: 16
            readonly property real buttonWidth: (width - spacing) / 2

            Rectangle {
                objectName: "cancelButton"
                width: buttons.buttonWidth
                height: 52
                radius: 10
                color: cancelArea.pressed ? "#8C9AAE" : "#A0AEC0"
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: Helper.translate("cancel", LanguageNotifier.language, Helper.translationRevision)
                    color: ThemeNotifier.textOn("#A0AEC0")
                    font.pixelSize: dialog.textSize(16)
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    id: cancelArea
                    anchors.fill: parent
                    onClicked: dialog.close()
                }
            }

            Rectangle {
                objectName: "removeButton"
                width: buttons.buttonWidth
                height: 52
                radius: 10
                color: removeArea.pressed ? "#D93C3C" : "#FF4747"
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: Helper.translate("remove", LanguageNotifier.language, Helper.translationRevision)
                    color: ThemeNotifier.textOn("#FF4747")
                    font.pixelSize: dialog.textSize(16)
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    id: removeArea
                    anchors.fill: parent
                    onClicked: dialogState.clear()
                }
            }
        }
    }
}
