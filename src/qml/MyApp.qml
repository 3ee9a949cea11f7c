import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Kds

// The application root: the light or dark theme, the page stack (splash first, the home
// page after it) with fade transitions, and the debug console's entry once unlocked.
ApplicationWindow {
    id: app

    readonly property bool darkMode: ThemeNotifier.isDarkMode
    readonly property int fadeDuration: 250
    // The page stack, for screens that open pages on top of the board.
    readonly property alias pageStack: stack

    // The screen's whole size from the first frame, the splash screen and the kit form too:
    // without a window manager nobody stretches the window later, and with one it goes full
    // screen at once. The smallest kitchen screens are 800x600.
    x: Screen.virtualX
    y: Screen.virtualY
    width: Screen.width
    height: Screen.height
    minimumWidth: Math.min(800, Screen.width)
    minimumHeight: Math.min(600, Screen.height)
    visibility: Window.FullScreen
    title: ""
    color: ThemeNotifier.backgroundColor
    // The board is drawn landscape as the window is; a content orientation of landscape would
    // make the popup overlay turn every dialog by 90 degrees.
    font.family: ThemeNotifier.fontFamily

    palette.window: ThemeNotifier.backgroundColor
    palette.windowText: ThemeNotifier.textColor
    palette.text: ThemeNotifier.textColor
    palette.base: darkMode ? "#23364C" : "#FFFFFF"
    palette.alternateBase: darkMode ? "#1A2D44" : "#E2E8F0"
    palette.button: darkMode ? "#23364C" : "#CBD5E0"
    palette.buttonText: ThemeNotifier.textColor
    palette.highlight: "#3F8DFD"
    palette.highlightedText: "#FFFFFF"
    palette.dark: ThemeNotifier.scrollbarThumbColor
    palette.mid: ThemeNotifier.scrollbarTrackColor

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: splashPage

        pushEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: app.fadeDuration }
        }
        pushExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: app.fadeDuration }
        }
        popEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: app.fadeDuration }
        }
        popExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: app.fadeDuration }
        }
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: app.fadeDuration }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: app.fadeDuration }
        }
    }

    Component {
        id: splashPage
        Splash {
            // A new page with nothing beneath it: there is no way back to the splash.
            onGoHomeRequested: stack.replace(null, homePage)
        }
    }

    Component {
        id: homePage
        HomePage {}
    }

    Component {
        id: debugConsolePage
        DebugConsole {
            onCloseRequested: stack.pop()
        }
    }

    // The debug console's entry, shown once the ten taps have unlocked it.
    Rectangle {
        id: debugEntry
        visible: DebugConsoleAccess.entryVisible && !(stack.currentItem && stack.currentItem.objectName === "debugConsole")
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: debugEntryLabel.implicitWidth + 32
        height: 40
        radius: 20
        color: debugEntryArea.pressed ? "#2F6FD0" : "#3F8DFD"
        opacity: 0.92
        z: 100

        Text {
            id: debugEntryLabel
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "Debug console"
            color: "#FFFFFF"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }

        MouseArea {
            id: debugEntryArea
            anchors.fill: parent
            onClicked: stack.push(debugConsolePage)
        }
    }
}
