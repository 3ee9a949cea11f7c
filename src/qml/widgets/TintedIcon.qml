import QtQuick
import Kds

// One of the project's white line icons, square, in any colour. White draws the picture as
// it is; any other colour is painted, since shader effects draw nothing on a PC without a
// graphics card.
Item {
    id: icon

    property url source
    property color color: "#FFFFFF"
    property real size: 24

    readonly property bool tinted: !Qt.colorEqual(color, "#FFFFFF")

    width: size
    height: size

    Image {
        id: picture
        anchors.fill: parent
        source: icon.source
        sourceSize.width: icon.size
        sourceSize.height: icon.size
        visible: !icon.tinted
        smooth: true
    }

    TintedImage {
        anchors.fill: parent
        visible: icon.tinted
        source: icon.tinted ? icon.source : ""
        color: icon.color
    }
}
