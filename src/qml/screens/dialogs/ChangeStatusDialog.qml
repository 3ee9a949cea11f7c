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
        ++openings
        open()
    }

    // Labels are in the kit language as stored when the dialog opens.
    property int openings: 0
    function t(key) {
        Helper.translationRevision;
        dialog.openings;
        return Helper.getTranslatedText(key, statusState.language())
    }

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
            text: dialog.t("change_status")
            color: "#10243C"
            font.pixelSize: 32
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
                    text: dialog.t("current_status")
                    color: "#23364C"
                    font.pixelSize: 10
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "currentStatusLabel"
                    text: statusState.currentStatusLabel
                    color: "#3C4F65"
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: dialog.t("choose")
            color: "#10243C"
            font.pixelSize: 12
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
            text: dialog.t("kds_product_gone")
            color: "#FF4747"
            font.pixelSize: 16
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
                text: dialog.t("change_set")
                color: "#FFFFFF"
                font.pixelSize: 20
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
