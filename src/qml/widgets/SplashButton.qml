import QtQuick
import QtQuick.Controls

// The card's full-width blue button.
Button {
    id: button
    height: 56
    font.pixelSize: 18
    font.weight: Font.DemiBold

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: "#FFFFFF"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 10
        color: button.down ? "#2F6FD0" : button.hovered ? "#5499FD" : "#3F8DFD"
    }
}
