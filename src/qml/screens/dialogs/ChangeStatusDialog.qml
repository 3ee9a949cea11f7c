import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Kds

// Sets a product's status by hand: the current status, the others as a single choice, and a
// confirm button that applies the choice. A tap outside closes it without a change.
Popup {
    id: dialog
    objectName: "changeStatusDialog"

    property BoardActions actions
    readonly property ChangeStatusDialogState dialogState: statusState
    // A popup has no window of its own to ask: the overlay it lies on covers the window.
    readonly property real windowHeight: parent ? parent.height : 800

    // Opens the dialog for one product row; product is the row's line record, which the
    // dialog acts on whatever becomes of the order's id meanwhile.
    function openFor(orderId, stationHash, productHash, productStatus, product) {
        statusState.product = product
        statusState.currentStatus = productStatus
        language = statusState.language()
        open()
    }

    // Labels are in the kit language as stored when the dialog opens.
    property string language: statusState.language()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: windowHeight * 3 / 4
    modal: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 28

    ChangeStatusDialogState {
        id: statusState
        actions: dialog.actions
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0x10 / 255, 0x24 / 255, 0x3C / 255, 0.55)
    }

    background: Rectangle {
        radius: 14
        color: "#FFFFFF"
    }

    contentItem: Column {
        spacing: 18

        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Helper.translate("change_status", dialog.language, Helper.translationRevision)
            color: "#10243C"
            font.pixelSize: Helper.getTextSize(32, TextSizeNotifier.textSize)
            font.bold: true
            wrapMode: Text.Wrap
        }

        Rectangle {
            objectName: "currentStatusBox"
            width: parent.width
            height: currentColumn.implicitHeight + 20
            radius: 8
            color: "#F4F6F8"
            border.width: 1
            border.color: "#D8DCE0"

            Column {
                id: currentColumn
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Text {
                    textFormat: Text.PlainText
                    text: Helper.translate("current_status", dialog.language, Helper.translationRevision)
                    color: "#23364C"
                    font.pixelSize: Helper.getTextSize(10, TextSizeNotifier.textSize)
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "currentStatusLabel"
                    text: statusState.currentStatusLabel
                    color: "#3C4F65"
                    font.pixelSize: Helper.getTextSize(20, TextSizeNotifier.textSize)
                    font.weight: Font.DemiBold
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Helper.translate("choose", dialog.language, Helper.translationRevision)
            color: "#10243C"
            font.pixelSize: Helper.getTextSize(12, TextSizeNotifier.textSize)
        }

        Column {
            width: parent.width

            Repeater {
                model: statusState.statuses

                delegate: Item {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "statusChoice_" + modelData.value
                    width: parent.width
                    height: 50

                    RadioItem {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        selected: entry.modelData.isSelected
                        title: entry.modelData.title
                        value: entry.modelData.value
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: statusState.checkStatus(entry.index)
                    }
                }
            }
        }

        Text {
            objectName: "productGoneText"
            visible: statusState.productGone
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Helper.translate("kds_product_gone", dialog.language, Helper.translationRevision)
            color: ThemeNotifier.readableOn("#FF4747", "#FFFFFF")
            font.pixelSize: Helper.getTextSize(16, TextSizeNotifier.textSize)
            wrapMode: Text.Wrap
        }

        Rectangle {
            objectName: "confirmButton"
            width: parent.width
            height: 60
            radius: 8
            color: confirmArea.pressed ? "#2F6FD0" : "#3F8DFD"

            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: Helper.translate("change_set", dialog.language, Helper.translationRevision)
                // By the resting colour, so a press does not flip it.
                color: ThemeNotifier.textOn("#3F8DFD")
                font.pixelSize: Helper.getTextSize(20, TextSizeNotifier.textSize)
            }

            MouseArea {
                id: confirmArea
                anchors.fill: parent
                onClicked: {
                    // A line that is gone stays named in the dialog until it is closed.
                    if (!statusState.change() && statusState.productGone)
                        return
                    dialog.close()
                }
            }
        }
    }
}
