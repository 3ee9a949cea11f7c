import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Kds

// The settings screen's part for the guests' pickup page: its address with a QR code of it,
// so a phone opens it from the camera, and how long an order stays under "Ready".
// The page that holds it passes its look and its translation lookup.
Column {
    id: pickup
    objectName: "pickupAddressWidget"

    property var translate: function (key) { return key }
    property color textColor: "#EDF2F7"
    property color fieldColor: "#23364C"
    property color popupColor: "#1A2D44"
    property color arrowColor: "#EDF2F7"
    property real fontSize: 14
    property real fieldHeight: 44
    readonly property alias address: pickupState.address

    spacing: 10

    PickupSettingsState { id: pickupState }

    component Title: Text {
        textFormat: Text.PlainText
        width: pickup.width
        color: pickup.textColor
        font.pixelSize: pickup.fontSize
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        bottomPadding: 2
    }

    Title { text: pickup.translate("pickup_page_address") }

    Rectangle {
        width: pickup.width
        // A reason the page is not served wraps rather than lose its end.
        height: Math.max(pickup.fieldHeight, addressText.implicitHeight + 20)
        radius: 8
        color: pickup.fieldColor
        opacity: 0.85
        Text {
            id: addressText
            objectName: "pickupAddressText"
            textFormat: Text.PlainText
            width: parent.width - 32
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            color: pickupState.failureKey !== "" ? "#FFB4A8" : pickup.textColor
            font.pixelSize: pickup.fontSize
            wrapMode: pickupState.failureKey !== "" ? Text.WordWrap : Text.NoWrap
            elide: Text.ElideRight
            text: pickupState.address !== "" ? pickupState.address
                  : pickupState.failureKey !== ""
                    ? pickup.translate(pickupState.failureKey)
                          .replace("%1", pickupState.failurePort)
                          .replace("%2", pickupState.failureDetail)
                    : pickup.translate("pickup_page_off")
        }
    }

    Row {
        spacing: 16
        visible: pickupState.address !== ""

        QrCodeItem {
            objectName: "pickupQrCode"
            width: 200
            height: 200
            text: pickupState.address
        }
        Text {
            textFormat: Text.PlainText
            width: pickup.width - 216
            anchors.verticalCenter: parent.verticalCenter
            color: pickup.textColor
            font.pixelSize: pickup.fontSize - 2
            wrapMode: Text.WordWrap
            text: pickup.translate("pickup_page_hint")
        }
    }

    Title { text: pickup.translate("pickup_ready_minutes") }

    ComboBox {
        id: minutesChoice
        objectName: "pickupMinutesChoice"
        width: pickup.width
        height: pickup.fieldHeight
        model: pickupState.minuteChoices
        currentIndex: model.indexOf(pickupState.readyMinutes)
        displayText: pickup.translate("pickup_minutes").replace("%1", pickupState.readyMinutes)
        font.pixelSize: pickup.fontSize
        onActivated: index => pickupState.readyMinutes = model[index]

        background: Rectangle {
            radius: 8
            color: pickup.fieldColor
            border.width: minutesChoice.visualFocus || minutesChoice.popup.visible ? 1 : 0
            border.color: "#3F8DFD"
        }
        contentItem: Text {
            textFormat: Text.PlainText
            leftPadding: 16
            text: minutesChoice.displayText
            color: pickup.textColor
            font: minutesChoice.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        // The chevron of the screen's other drop-downs.
        indicator: Shape {
            x: minutesChoice.width - width - 18
            y: (minutesChoice.height - height) / 2
            width: 14
            height: 8
            rotation: minutesChoice.popup.visible ? 180 : 0
            ShapePath {
                strokeColor: pickup.arrowColor
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathPolyline { path: [Qt.point(1, 1), Qt.point(7, 7), Qt.point(13, 1)] }
            }
        }
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: minutesChoice.width
            height: pickup.fieldHeight
            highlighted: minutesChoice.highlightedIndex === index
            contentItem: Text {
                textFormat: Text.PlainText
                leftPadding: 4
                text: pickup.translate("pickup_minutes").replace("%1", entry.modelData)
                color: pickup.textColor
                font.pixelSize: pickup.fontSize
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: entry.highlighted || entry.down ? Qt.rgba(0.25, 0.55, 0.99, 0.25)
                                                       : "transparent"
            }
        }
        popup: Popup {
            y: minutesChoice.height + 4
            width: minutesChoice.width
            implicitHeight: Math.min(contentItem.implicitHeight + 8, 360)
            padding: 4
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: minutesChoice.popup.visible ? minutesChoice.delegateModel : null
                currentIndex: minutesChoice.highlightedIndex
            }
            background: Rectangle {
                radius: 8
                color: pickup.popupColor
            }
        }
    }
}
