import QtQuick
import QtQuick.Window
import Kds

// The bar across the top of the board: the five tabs with their counts on the left; on the
// right silence, recall, the all-day summary, full screen, colour scheme, settings, the
// connection indicator and the clock.
Rectangle {
    id: bar
    objectName: "tabBarWidget"

    property int currentIndex: 0
    readonly property TabBarWidgetState barState: tabState
    readonly property color barColor: "#23364C"

    signal settingsRequested()
    // Undo the last status change made on this display.
    signal recallRequested()
    // Open or close the all-day summary panel.
    signal summaryRequested()
    // The summary panel is open: its button shows it.
    property bool summaryOpen: false

    // The window has the size full screen gives it (or full screen is off).
    readonly property bool windowSettled: !tabState.isFullScreen || coversScreen
    readonly property bool coversScreen: !!Window.window
                                         && Window.window.width === Screen.width
                                         && Window.window.height === Screen.height
    // The window's geometry before it was stretched over the screen by hand.
    property rect normalGeometry: Qt.rect(0, 0, 0, 0)

    // Full screen follows the button; the window starts full screen with the home page.
    function applyFullScreen() {
        const window = bar.Window.window
        if (!window)
            return
        if (tabState.isFullScreen) {
            window.showFullScreen()
            coverCheck.restart()
        } else {
            coverCheck.stop()
            window.showNormal()
            if (normalGeometry.width > 0) {
                setGeometry(window, normalGeometry)
                normalGeometry = Qt.rect(0, 0, 0, 0)
            }
        }
    }

    function setGeometry(window, geometry) {
        window.x = geometry.x
        window.y = geometry.y
        window.width = geometry.width
        window.height = geometry.height
    }

    // Without a window manager (a kiosk started by xinit) nobody acts on the full screen
    // request: the window itself then takes the screen's geometry.
    Timer {
        id: coverCheck
        interval: 500
        onTriggered: {
            const window = bar.Window.window
            if (!window || !tabState.isFullScreen || bar.coversScreen)
                return
            bar.normalGeometry = Qt.rect(window.x, window.y, window.width, window.height)
            bar.setGeometry(window, Qt.rect(Screen.virtualX, Screen.virtualY,
                                            Screen.width, Screen.height))
        }
    }

    height: 64
    color: barColor

    TabBarWidgetState {
        id: tabState
        store: OrderNotifier
    }

    // A square icon button with a short ripple.
    component BarButton: Rectangle {
        id: button
        property url icon
        signal tapped()

        width: 26 + 2 * 12
        height: 26 + 2 * 12
        radius: 6
        color: bar.barColor
        clip: true

        Rectangle {
            id: ripple
            property real size: 0
            x: area.mouseX - size / 2
            y: area.mouseY - size / 2
            width: size
            height: size
            radius: size / 2
            color: "#FFFFFF"
            opacity: 0
        }

        ParallelAnimation {
            id: rippleAnimation
            NumberAnimation { target: ripple; property: "size"; from: 0; to: button.width * 2.4; duration: 200 }
            NumberAnimation { target: ripple; property: "opacity"; from: 0.25; to: 0; duration: 200 }
        }

        Image {
            anchors.centerIn: parent
            width: 26
            height: 26
            source: button.icon
            sourceSize.width: width
            sourceSize.height: height
        }

        MouseArea {
            id: area
            anchors.fill: parent
            onPressed: rippleAnimation.restart()
            onClicked: button.tapped()
        }
    }

    // ---- The tab strip ----

    Flickable {
        id: strip
        objectName: "tabStrip"
        anchors.left: parent.left
        anchors.right: controls.left
        anchors.rightMargin: 8
        height: parent.height
        contentWidth: tabRow.width + 32
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // The selected tab's mark: a rounded blue gradient behind its label.
        Rectangle {
            id: indicator
            readonly property Item target: tabRepeater.count > bar.currentIndex
                                           ? tabRepeater.itemAt(bar.currentIndex) : null
            x: 16 + (target ? target.x : 0)
            width: target ? target.width : 0
            anchors.verticalCenter: parent.verticalCenter
            height: 44
            radius: 6
            gradient: Gradient {
                orientation: Gradient.Horizontal
                // Deep enough that the white label reads on either end.
                GradientStop { position: 0; color: "#2F6FE0" }
                GradientStop { position: 1; color: "#2563D0" }
            }
            Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        }

        Row {
            id: tabRow
            x: 16
            height: parent.height

            Repeater {
                id: tabRepeater
                model: tabState.labelKeys
                delegate: Item {
                    id: tab
                    required property string modelData
                    required property int index
                    readonly property bool hasBadge: index > 0
                    readonly property string countText: tabState.countTexts[index] || ""
                    objectName: "tab_" + index
                    width: content.width + 32
                    height: tabRow.height

                    Item {
                        id: content
                        anchors.centerIn: parent
                        width: label.implicitWidth + (tab.hasBadge ? 4 + badge.width : 0)
                        height: 34

                        Text {
                            id: label
                            textFormat: Text.PlainText
                            objectName: "tabLabel"
                            // 4 pixels of room above the label, centred with it in the row.
                            y: (parent.height - (implicitHeight + 4)) / 2 + 4
                            text: Helper.translate(tab.modelData, LanguageNotifier.language, Helper.translationRevision)
                            color: "#FFFFFF"
                            font.pixelSize: Helper.getTextSize(12, TextSizeNotifier.textSize)
                        }

                        Rectangle {
                            id: badge
                            objectName: "badge_" + tab.index
                            visible: tab.hasBadge
                            x: label.implicitWidth + 4
                            anchors.verticalCenter: parent.verticalCenter
                            // A circle that grows with the text size.
                            width: Math.max(20, badgeText.font.pixelSize + 9)
                            height: width
                            radius: width / 2
                            color: tab.index === 2 ? "#FF4747" : "#8A95A3"

                            Text {
                                id: badgeText
                                textFormat: Text.PlainText
                                objectName: "badgeText"
                                anchors.fill: parent
                                anchors.margins: 2
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                text: tab.countText
                                color: ThemeNotifier.textOn(badge.color)
                                font.pixelSize: Helper.getTextSize(11, TextSizeNotifier.textSize)
                                fontSizeMode: Text.Fit
                                minimumPixelSize: 6
                                maximumLineCount: 1
                                wrapMode: Text.NoWrap
                            }
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: bar.currentIndex = tab.index
                    }
                }
            }
        }
    }

    // ---- The controls on the right ----

    Row {
        id: controls
        anchors.right: parent.right
        height: parent.height
        spacing: 4

        BarButton {
            objectName: "silenceButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: NotificationNotifier.isPlaying
            icon: "qrc:/assets/icons/music_off.svg"
            onTapped: NotificationNotifier.stop()
        }

        BarButton {
            objectName: "recallButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "qrc:/assets/icons/recall.svg"
            onTapped: bar.recallRequested()
        }

        BarButton {
            objectName: "summaryButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "qrc:/assets/icons/summary.svg"
            color: bar.summaryOpen ? "#3F8DFD" : bar.barColor
            onTapped: bar.summaryRequested()
        }

        BarButton {
            objectName: "fullScreenButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: tabState.isFullScreen ? "qrc:/assets/icons/fullscreen_exit.svg"
                                        : "qrc:/assets/icons/fullscreen.svg"
            onTapped: {
                tabState.toggleFullScreen()
                bar.applyFullScreen()
            }
        }

        BarButton {
            objectName: "themeButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: ThemeNotifier.isDarkMode ? "qrc:/assets/icons/brightness.svg"
                                           : "qrc:/assets/icons/moon.svg"
            onTapped: ThemeNotifier.change()
        }

        BarButton {
            objectName: "settingsButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "qrc:/assets/icons/filter.svg"
            onTapped: bar.settingsRequested()
        }

        BarButton {
            objectName: "connectionIndicator"
            anchors.verticalCenter: parent.verticalCenter
            icon: NetworkNotifier.isServerRunning ? "qrc:/assets/icons/wifi_on.svg"
                                                  : "qrc:/assets/icons/wifi_off.svg"
            // Shows the state only; the no-connection panel reports a lost connection.
        }

        // With the row's spacing: 8 pixels between the buttons and the divider.
        Item { width: 0; height: 1 }

        Rectangle {
            width: 1
            height: parent.height
            color: "#FFFFFF"
            opacity: 0.1
        }

        DebugConsoleTap {
            objectName: "clockTap"
            width: clock.implicitWidth + 28
            height: parent.height

            Text {
                id: clock
                textFormat: Text.PlainText
                objectName: "clock"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 3
                text: minuteClock.text
                color: "#FFFFFF"
                font.pixelSize: Helper.getTextSize(22, TextSizeNotifier.textSize)
            }
        }
    }

    MinuteClock {
        id: minuteClock
    }
}
