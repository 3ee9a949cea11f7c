import QtQuick

// A filled box with only the chosen corners rounded, so a card's header and buttons follow
// the card's own rounded corners.
Item {
    id: box

    property color color: "#FFFFFF"
    property real radius: 7
    property bool topLeft: false
    property bool topRight: false
    property bool bottomLeft: false
    property bool bottomRight: false

    Rectangle {
        anchors.fill: parent
        radius: box.radius
        color: box.color
    }

    // Square patches over the corners that stay square.
    Rectangle {
        visible: !box.topLeft
        width: box.radius; height: box.radius
        color: box.color
    }
    Rectangle {
        visible: !box.topRight
        x: box.width - width
        width: box.radius; height: box.radius
        color: box.color
    }
    Rectangle {
        visible: !box.bottomLeft
        y: box.height - height
        width: box.radius; height: box.radius
        color: box.color
    }
    Rectangle {
        visible: !box.bottomRight
        x: box.width - width
        y: box.height - height
        width: box.radius; height: box.radius
        color: box.color
    }
}
