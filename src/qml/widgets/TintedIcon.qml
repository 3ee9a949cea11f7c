import QtQuick
import Qt5Compat.GraphicalEffects

// One of the project's white line icons, square, in any colour. White draws the picture as
// it is; any other colour goes through one overlay.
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

    Loader {
        anchors.fill: parent
        active: icon.tinted
        sourceComponent: ColorOverlay {
            source: picture
            color: icon.color
            cached: true
        }
    }
}
