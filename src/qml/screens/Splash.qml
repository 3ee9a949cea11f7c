import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kds

// The first screen: logo and title, then a white card with the loading view, the kit form
// (first run) or the error view. The card always uses the light colours.
Item {
    id: splash

    // The steps live in SplashState; this screen draws them.
    readonly property SplashState controller: splashState

    signal goHomeRequested()

    // Every card text is looked up in the language chosen on the form.

    SplashState {
        id: splashState
        // A display holding orders goes to the board even without a kit name.
        orderStore: OrderNotifier
        onGoHomeRequested: splash.goHomeRequested()
        // The board shows the kit language chosen here from its first frame.
        onKitSaved: (kitName, language) => LanguageNotifier.change(language)
    }

    Component.onCompleted: splashState.start()

    Rectangle {
        anchors.fill: parent
        color: "#10243C"
    }

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: width * 1080 / 1920
        source: "qrc:/assets/icons/pattern.svg"
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.Stretch
        smooth: true
    }

    Column {
        id: logo
        anchors.centerIn: parent
        spacing: 28
        visible: !splashState.showCard
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: splash.width * 2 / 7
            height: width * 120 / 200
            source: "qrc:/assets/icons/splash_logo.svg"
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
        }

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ferolt KDS"
            color: "#FFFFFF"
            font.pixelSize: 64
            font.bold: true
        }
    }

    Rectangle {
        id: card
        visible: splashState.showCard
        anchors.centerIn: parent
        width: splash.width / 2
        height: Math.min(cardContent.implicitHeight + 2 * padding, splash.height - 64)
        radius: 20
        color: "#FFFFFF"
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }

        readonly property int padding: 40

        Flickable {
            id: cardScroll
            anchors.fill: parent
            anchors.margins: card.padding
            contentWidth: width
            contentHeight: cardContent.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Loader {
                id: cardContent
                width: cardScroll.width
                sourceComponent: splashState.isLoading ? loadingView
                                 : splashState.errorText === "" ? kitForm : errorView
            }
        }
    }

    Component {
        id: loadingView
        Column {
            spacing: 24
            topPadding: 24
            bottomPadding: 24

            // A blue arc turning on a light ring.
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 5
                    border.color: "#E2E8F0"
                }

                Canvas {
                    id: arc
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.lineWidth = 5
                        ctx.lineCap = "round"
                        ctx.strokeStyle = "#3F8DFD"
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, width / 2 - 2.5, 0, Math.PI * 0.6)
                        ctx.stroke()
                    }
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                        running: arc.visible
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: Helper.translate(splashState.loadingText, splashState.selectedLanguage, Helper.translationRevision)
                color: "#10243C"
                font.pixelSize: 20
            }
        }
    }

    Component {
        id: errorView
        Column {
            spacing: 16

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                source: "qrc:/assets/icons/no_connection.svg"
                sourceSize.width: width
                sourceSize.height: height
            }

            Text {
                textFormat: Text.PlainText
                objectName: "errorMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: splashState.errorText
                color: "#10243C"
                font.pixelSize: 24
                font.weight: Font.DemiBold
                bottomPadding: 12
            }

            SplashButton {
                objectName: "retryButton"
                width: parent.width
                text: Helper.translate("kds_retry", splashState.selectedLanguage, Helper.translationRevision)
                onClicked: splashState.check()
            }

            SplashButton {
                objectName: "continueButton"
                width: parent.width
                text: Helper.translate("kds_continue", splashState.selectedLanguage, Helper.translationRevision)
                onClicked: splashState.goHome()
            }
        }
    }

    Component {
        id: kitForm
        Column {
            spacing: 8

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: Helper.translate("kds_kit_details", splashState.selectedLanguage, Helper.translationRevision)
                color: "#10243C"
                font.pixelSize: 28
                font.bold: true
                bottomPadding: 16
            }

            Text {
                textFormat: Text.PlainText
                text: Helper.translate("kds_kit_name", splashState.selectedLanguage, Helper.translationRevision)
                color: "#3C4F65"
                font.pixelSize: 15
            }

            TextField {
                id: kitName
                objectName: "kitNameField"
                width: parent.width
                height: 52
                text: splashState.typedKitName
                onTextEdited: splashState.typedKitName = text
                onAccepted: splashState.saveAndGo()
                color: "#10243C"
                selectionColor: "#3F8DFD"
                font.pixelSize: 18
                leftPadding: 16
                rightPadding: 16
                // Sentence capitalisation for on-screen keyboards.
                inputMethodHints: Qt.ImhNone
                background: Rectangle {
                    radius: 10
                    color: "#F7FAFC"
                    border.width: kitName.activeFocus ? 2 : 1
                    border.color: splashState.kitNameError !== "" ? "#FF4747"
                                  : kitName.activeFocus ? "#3F8DFD" : "#CBD5E0"
                }
                Component.onCompleted: forceActiveFocus()
            }

            Text {
                textFormat: Text.PlainText
                objectName: "kitNameError"
                width: parent.width
                visible: splashState.kitNameError !== ""
                text: Helper.translate(splashState.kitNameError, splashState.selectedLanguage, Helper.translationRevision)
                color: "#FF4747"
                font.pixelSize: 14
                wrapMode: Text.WordWrap
            }

            Item { width: 1; height: 12 }

            Text {
                textFormat: Text.PlainText
                text: Helper.translate("kds_choose_language", splashState.selectedLanguage, Helper.translationRevision)
                color: "#3C4F65"
                font.pixelSize: 15
            }

            ComboBox {
                id: language
                objectName: "languageField"
                width: parent.width
                height: 52
                model: splashState.languageList
                textRole: "title"
                valueRole: "name"
                currentIndex: {
                    const list = splashState.languageList
                    for (let i = 0; i < list.length; ++i) {
                        if (list[i].name === splashState.selectedLanguage)
                            return i
                    }
                    return -1
                }
                displayText: currentIndex < 0 ? Helper.translate("kds_choose_language", splashState.selectedLanguage, Helper.translationRevision) : currentText
                onActivated: index => splashState.selectedLanguage = valueAt(index)
                font.pixelSize: 18

                contentItem: Text {
                    textFormat: Text.PlainText
                    leftPadding: 16
                    rightPadding: 48
                    text: language.displayText
                    color: language.currentIndex < 0 ? "#A0AEC0" : "#10243C"
                    font: language.font
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                indicator: Canvas {
                    x: language.width - width - 18
                    y: (language.height - height) / 2
                    width: 14
                    height: 8
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.lineWidth = 2
                        ctx.lineCap = "round"
                        ctx.lineJoin = "round"
                        ctx.strokeStyle = "#10243C"
                        ctx.beginPath()
                        ctx.moveTo(1, 1)
                        ctx.lineTo(7, 7)
                        ctx.lineTo(13, 1)
                        ctx.stroke()
                    }
                }

                background: Rectangle {
                    radius: 10
                    color: "#F7FAFC"
                    border.width: language.activeFocus || language.popup.visible ? 2 : 1
                    border.color: splashState.languageError !== "" ? "#FF4747"
                                  : language.popup.visible ? "#3F8DFD" : "#CBD5E0"
                }

                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: language.width
                    height: 48
                    highlighted: language.highlightedIndex === index
                    contentItem: Text {
                        textFormat: Text.PlainText
                        leftPadding: 8
                        text: modelData.title
                        color: "#10243C"
                        font.pixelSize: 18
                        font.weight: modelData.name === splashState.selectedLanguage
                                     ? Font.DemiBold : Font.Normal
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        color: highlighted ? "#EDF2F7" : "#FFFFFF"
                    }
                }

                popup: Popup {
                    y: language.height + 4
                    width: language.width
                    implicitHeight: Math.min(contentItem.implicitHeight + 16, 320)
                    padding: 8
                    contentItem: ListView {
                        clip: true
                        implicitHeight: contentHeight
                        model: language.popup.visible ? language.delegateModel : null
                        currentIndex: language.highlightedIndex
                    }
                    background: Rectangle {
                        radius: 10
                        color: "#FFFFFF"
                        border.color: "#CBD5E0"
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "languageError"
                width: parent.width
                visible: splashState.languageError !== ""
                text: Helper.translate(splashState.languageError, splashState.selectedLanguage, Helper.translationRevision)
                color: "#FF4747"
                font.pixelSize: 14
                wrapMode: Text.WordWrap
            }

            Item { width: 1; height: 20 }

            SplashButton {
                objectName: "saveButton"
                width: parent.width
                text: Helper.translate("kds_save", splashState.selectedLanguage, Helper.translationRevision)
                onClicked: splashState.saveAndGo()
            }
        }
    }
}
