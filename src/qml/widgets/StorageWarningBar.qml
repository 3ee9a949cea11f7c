import QtQuick
import Kds

// A lasting strip at the foot of the board while orders or settings are not being kept.
// It stays until the cause is gone; there is nothing to tap.
Rectangle {
    id: bar
    objectName: "storageWarningBar"

    // In the board's language, worded again when it changes or downloaded texts arrive.
    readonly property string text: OrderNotifier.storageWarning.length > 0
                                   ? OrderNotifier.storageWarningIn(LanguageNotifier.language,
                                                                    Helper.translationRevision)
                                   : ""

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: visible ? label.implicitHeight + 16 : 0
    visible: text.length > 0
    color: "#C62828"
    z: 2

    Text {
        id: label
        objectName: "storageWarningText"
        anchors.fill: parent
        anchors.margins: 8
        text: bar.text
        color: ThemeNotifier.textOn(bar.color)
        font.pixelSize: Helper.getTextSize(18, TextSizeNotifier.textSize)
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
