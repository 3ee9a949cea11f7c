import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Kds

// The no-connection panel: lies over a tab while the intake server is not running, blurring
// the tab behind a white card. Closing it hides it; it comes back while the server stays down.
Item {
    id: panel
    objectName: "noConnectedWidget"

    // The view to blur: the tab's content, a sibling beneath this panel.
    property Item source
    readonly property bool shown: !NetworkNotifier.isServerRunning && NetworkNotifier.showNoConnection
    readonly property real windowHeight: Window.window ? Window.window.height : height

    visible: shown

    // Nothing beneath takes a tap while the panel is up.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        sourceItem: panel.shown ? panel.source : null
        // Only the blurred copy shows: the sharp view must not show through its soft edges.
        hideSource: panel.shown
        live: true
        visible: false
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeNotifier.backgroundColor
    }

    GaussianBlur {
        anchors.fill: parent
        source: behind
        radius: 20
        samples: 41
        deviation: 10
        visible: panel.shown && panel.source !== null
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeNotifier.isDarkMode ? "#10243C" : "#EDF2F7"
        opacity: 0.1
    }

    // Lifts the white card off a light board.
    RectangularGlow {
        anchors.fill: card
        anchors.topMargin: 6
        glowRadius: 24
        spread: 0.05
        cornerRadius: card.radius + glowRadius
        color: "#33000000"
    }

    Rectangle {
        id: card
        objectName: "noConnectionCard"
        anchors.centerIn: parent
        width: panel.windowHeight * 3 / 4
        height: width
        radius: 12
        color: "#FFFFFF"

        readonly property real innerWidth: width - 2 * 96
        readonly property real innerHeight: height - 2 * 48
        // What the texts and the button need below the picture.
        readonly property real belowPicture: 50 + title.implicitHeight + 20
                                             + subtitle.implicitHeight + 32 + 60

        Column {
            id: column
            x: 96
            width: card.innerWidth
            // The items spread over the card's height: the free space goes above and below.
            y: 48 + Math.max(0, (card.innerHeight - implicitHeight) / 2)

            Image {
                id: picture
                objectName: "noConnectionPicture"
                anchors.horizontalCenter: parent.horizontalCenter
                // Two sevenths of the window height, smaller only where the card is too short.
                width: Math.max(0, Math.min(panel.windowHeight * 2 / 7,
                                            card.innerHeight - card.belowPicture))
                height: width
                source: "qrc:/assets/icons/no_connection.svg"
                sourceSize.width: width
                sourceSize.height: height
                fillMode: Image.PreserveAspectFit
            }

            Item { width: 1; height: 50 }

            Text {
                id: title
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: Helper.translate("kds_no_connection", LanguageNotifier.language, Helper.translationRevision)
                color: ThemeNotifier.readableOn("#FF4747", "#FFFFFF")
                font.pixelSize: Helper.getTextSize(24, TextSizeNotifier.textSize)
                font.weight: Font.DemiBold
            }

            Item { width: 1; height: 20 }

            Text {
                id: subtitle
                objectName: "noConnectionReason"
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                // Why the port cannot be opened, when that is the reason; else the network advice.
                text: NetworkNotifier.failureKey !== ""
                      ? Helper.translate(NetworkNotifier.failureKey, LanguageNotifier.language, Helper.translationRevision)
                            .replace("%1", NetworkNotifier.failurePort)
                            .replace("%2", NetworkNotifier.failureDetail)
                      : Helper.translate("kds_no_connection_subtitle", LanguageNotifier.language, Helper.translationRevision)
                color: "#3C4F65"
                font.pixelSize: Helper.getTextSize(16, TextSizeNotifier.textSize)
            }

            Item { width: 1; height: 32 }

            Rectangle {
                id: closeButton
                objectName: "noConnectionClose"
                width: parent.width
                height: 60
                radius: 6
                color: closeArea.pressed ? "#2E3D4F" : "#3C4F65"

                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: Helper.translate("kds_close", LanguageNotifier.language, Helper.translationRevision)
                    color: ThemeNotifier.textOn(closeButton.color)
                    font.pixelSize: Helper.getTextSize(20, TextSizeNotifier.textSize)
                }

                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    onClicked: NetworkNotifier.setShowForce()
                }
            }
        }
    }
}
