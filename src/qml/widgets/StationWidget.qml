import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Kds

// One kitchen station of an order: the coloured name header, the station's note, its
// product rows and the button section (receive all, the finish bar with the station's timer,
// abort all, or nothing) as the tab and the management type decide.
Item {
    id: card
    objectName: "stationWidget"

    // The order and the tab's button actions.
    property string orderId
    property BoardActions actions
    // Horizontal board: the rows scroll inside a card no taller than maxHeight. Vertical
    // board: the card grows with its rows.
    property bool scrollable: true
    property real maxHeight: 100000

    // The station's roles (StationListModel).
    property string stationHash
    property string name
    property color stationColor: "#3C4F65"
    property string comment
    property bool showComment: false
    property bool isAbort: false
    property string status: "new_"
    property var products: null
    property int button: BoardRules.None
    property double timerSeconds: 0
    property bool timerDelay: false
    // The card the keys act on: drawn with a thick outline.
    property bool selected: false
    // The all-day summary's product this card holds a line of, still to make.
    property bool highlighted: false

    // Where the card lies on the board (in the list's content, so scrolling is no move), and
    // how long after it appeared or moved a tap on it is ignored: the finger was aimed at
    // whatever lay there before.
    property real boardX: 0
    property real boardY: 0
    property int moveGuardMs: 500
    // 0: never moved since it was first laid out, so it answers at once.
    property double movedAt: 0
    // The first layout of a new card is no move; its order card says when the card itself
    // appeared on a board already shown (noteMoved).
    property bool placed: false
    // Placed once a frame has shown it: the layout of the cards around it has settled then.
    Connections {
        target: card.placed ? null : card.Window.window
        function onFrameSwapped() { card.placed = true }
    }
    onBoardXChanged: if (placed) noteMoved()
    onBoardYChanged: if (placed) noteMoved()
    function noteMoved() {
        movedAt = Date.now()
    }
    // The card is moving or has just moved: taps wait.
    readonly property alias moveFlashing: moveFlash.running

    // Whether a tap now is the cook's; an ignored one flashes the card's outline, so the cook
    // sees why nothing happened.
    function takesTap() {
        if (Date.now() - movedAt >= moveGuardMs)
            return true
        moveFlash.restart()
        return false
    }

    signal statusDialogRequested(string productHash, string productStatus, var product)
    // A tap anywhere on the card, buttons and rows included, makes it the selected card.
    signal selectRequested()

    readonly property color red: "#FF4747"
    readonly property string textSize: TextSizeNotifier.textSize
    readonly property real chromeHeight: header.height + note.height + footer.height
    readonly property alias productList: list
    readonly property bool showScrollArrow: scrollable && list.contentHeight > list.height + 1
                                            && list.contentY + list.height < list.contentHeight - 1

    function sized(base) {
        return Helper.getTextSize(base, textSize)
    }

    implicitHeight: chromeHeight + (scrollable ? list.contentHeight : rows.implicitHeight)
    height: Math.min(implicitHeight, maxHeight)

    // A soft lift off the light board; the dark board needs none.
    Rectangle {
        visible: !ThemeNotifier.isDarkMode
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 8
        color: Qt.rgba(0x10 / 255, 0x24 / 255, 0x3C / 255, 0.10)
    }

    // A tap on the card where nothing else takes it (the header, the note) selects it; the
    // buttons and rows select it as they act.
    MouseArea {
        anchors.fill: parent
        onClicked: if (card.takesTap()) card.selectRequested()
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 7
        color: card.isAbort ? "#FFC8C8" : "#FFFFFF"
    }

    Column {
        anchors.fill: parent

        CornerBox {
            id: header
            objectName: "stationHeader"
            width: parent.width
            height: headerText.implicitHeight + 16
            color: card.stationColor
            topLeft: true
            topRight: true

            Text {
                id: headerText
                textFormat: Text.PlainText
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24
                text: card.name
                elide: Text.ElideRight
                color: ThemeNotifier.textOn(card.stationColor)
                font.pixelSize: card.sized(14)
                font.weight: Font.DemiBold
                font.letterSpacing: 0.5
            }
        }

        Item {
            id: note
            width: parent.width
            height: card.showComment ? noteBox.height + 12 : 0
            visible: card.showComment

            Rectangle {
                id: noteBox
                objectName: "stationNote"
                x: 8
                y: 6
                width: parent.width - 16
                height: noteText.implicitHeight + 12
                radius: 5
                color: card.isAbort ? card.red
                     : Qt.rgba(card.stationColor.r, card.stationColor.g, card.stationColor.b, 0.2)

                Text {
                    id: noteText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignHCenter
                    text: card.comment
                    color: card.isAbort ? ThemeNotifier.textOn(card.red) : "#232B38"
                    // A note is read before the products: never smaller than their names.
                    font.pixelSize: card.sized(16)
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
            }
        }

        Item {
            width: parent.width
            height: card.height - card.chromeHeight

            ListView {
                id: list
                objectName: "productList"
                visible: card.scrollable
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: card.scrollable ? card.products : null
                delegate: productDelegate
                // No current row to follow (see the board's list).
                currentIndex: -1
                highlightFollowsCurrentItem: false

                ScrollBar.vertical: ScrollBar {
                    width: 7
                    policy: list.contentHeight > list.height + 1 ? ScrollBar.AlwaysOn
                                                                 : ScrollBar.AlwaysOff
                }

                NumberAnimation {
                    id: toEnd
                    target: list
                    property: "contentY"
                    duration: 500
                    easing.type: Easing.InOutQuad
                }
            }

            Column {
                id: rows
                visible: !card.scrollable
                width: parent.width

                Repeater {
                    model: card.scrollable ? null : card.products
                    delegate: productDelegate
                }
            }

            // More rows below: a bare blue arrowhead that scrolls to the end. It bobs in a few
            // steps and then rests, instead of moving smoothly: on a PC without a graphics card
            // every frame of the board costs, and a smooth bob takes more than a core. Drawn in
            // its own colour, so no shader is needed (software rendering draws none).
            Image {
                id: arrow
                objectName: "scrollArrow"
                // 0 to 11 every three seconds: one bob down and back, then a rest.
                property int phase: 0
                readonly property real bob: phase < 4 ? [0, 5, 10, 5][phase] : 0
                visible: card.showScrollArrow
                width: 30
                height: 30
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.height - height - 10 - bob
                source: "qrc:/assets/icons/arrowhead-down-blue.svg"
                sourceSize.width: width
                sourceSize.height: height

                Timer {
                    interval: 250
                    repeat: true
                    running: arrow.visible
                    onTriggered: arrow.phase = (arrow.phase + 1) % 12
                }

                MouseArea {
                    // A fingertip is wider than the arrowhead.
                    anchors.fill: parent
                    anchors.margins: -10
                    onClicked: {
                        if (!card.takesTap())
                            return
                        toEnd.to = list.originY + list.contentHeight - list.height
                        toEnd.restart()
                    }
                }
            }
        }

        Item {
            id: footer
            width: parent.width
            height: card.button === BoardRules.None ? 6 : 55

            // Receive all, or abort all on an abort station.
            CornerBox {
                id: receiveButton
                objectName: card.isAbort ? "abortAllButton" : "receiveAllButton"
                visible: card.button === BoardRules.ReceiveAll || card.button === BoardRules.AbortAll
                anchors.fill: parent
                color: card.isAbort ? card.red : "#3C4F65"
                opacity: receiveArea.pressed ? 0.85 : 1
                bottomLeft: true
                bottomRight: true

                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: Helper.translate(card.isAbort ? "kds_abort_all" : "kds_receive_all", LanguageNotifier.language, Helper.translationRevision).toUpperCase()
                    color: ThemeNotifier.textOn(receiveButton.color)
                    font.pixelSize: card.sized(18)
                    font.weight: Font.DemiBold
                }

                MouseArea {
                    id: receiveArea
                    anchors.fill: parent
                    onClicked: {
                        if (!card.takesTap())
                            return
                        card.selectRequested()
                        if (!card.actions)
                            return
                        if (card.isAbort)
                            card.actions.abortAll(card.orderId, card.products)
                        else
                            card.actions.receiveAll(card.orderId, card.products)
                    }
                }
            }

            // The finish bar: ready on the left, the station's timer on the right.
            Row {
                visible: card.button === BoardRules.Finish
                anchors.fill: parent

                CornerBox {
                    id: readyButton
                    objectName: "stationReadyButton"
                    width: parent.width * 4 / 6
                    height: parent.height
                    color: "#2CB16D"
                    opacity: readyArea.pressed ? 0.85 : 1
                    bottomLeft: true

                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: Helper.translate("kds_ready", LanguageNotifier.language, Helper.translationRevision).toUpperCase()
                        color: ThemeNotifier.textOn(readyButton.color)
                        font.pixelSize: card.sized(18)
                        font.weight: Font.DemiBold
                    }

                    MouseArea {
                        id: readyArea
                        anchors.fill: parent
                        onClicked: {
                            if (!card.takesTap())
                                return
                            card.selectRequested()
                            if (card.actions)
                                card.actions.stationReady(card.orderId, card.products)
                        }
                    }
                }

                CornerBox {
                    id: timerBox
                    objectName: "stationTimer"
                    width: parent.width * 2 / 6
                    height: parent.height
                    color: card.timerDelay ? card.red : "#CBD5E0"
                    bottomRight: true

                    Text {
                        textFormat: Text.PlainText
                        objectName: "stationTimerText"
                        anchors.centerIn: parent
                        text: Helper.formatDuration(card.timerSeconds)
                        color: ThemeNotifier.textOn(timerBox.color)
                        font.pixelSize: card.sized(18)
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }

    // The card's outline on an abort station, over its contents.
    Rectangle {
        anchors.fill: parent
        visible: card.isAbort
        radius: 7
        color: "transparent"
        border.width: 2
        border.color: card.red
    }

    // The summary's highlight: a magenta band inside the card's edge, apart from the
    // selection outline so both can show at once.
    Rectangle {
        objectName: "summaryHighlight"
        visible: card.highlighted
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(0.88, 0.25, 0.98, 0.08)
        border.width: 4
        border.color: "#E040FB"
    }

    // The selection outline, just outside the card, in a colour that stands out on either
    // board: yellow on the dark one, strong blue on the light one.
    Rectangle {
        objectName: "selectionOutline"
        visible: card.selected
        anchors.fill: parent
        anchors.margins: -5
        radius: 11
        color: "transparent"
        border.width: 5
        border.color: ThemeNotifier.isDarkMode ? "#FFD400" : "#0047FF"
    }

    // A tap that came too soon after a move: a brief outline round the card.
    Rectangle {
        objectName: "movedOutline"
        visible: moveFlash.running
        anchors.fill: parent
        anchors.margins: -3
        radius: 9
        color: "transparent"
        border.width: 3
        border.color: "#FF9F1C"
    }

    Timer {
        id: moveFlash
        interval: 600
    }

    Component {
        id: productDelegate

        OrderProductWidget {
            width: card.width
            stationColor: card.stationColor
            isAbortStation: card.isAbort
            productHash: model.productHash
            quantity: model.quantity
            name: model.name
            portionSize: model.portionSize
            isSoldByWeight: model.isSoldByWeight
            isSet: model.isSet
            cookingNote: model.cookingNote
            showNote: model.showNote
            servingTag: model.servingTag
            modifiers: model.modifiers
            createdAt: model.createdAt
            status: model.status
            isReady: model.isReady
            isInProgress: model.isInProgress
            isDelay: model.isDelay
            cookingTime: model.cookingTime
            showButton: model.showButton
            showCookingTime: model.showCookingTime
            showDivider: index < (card.products ? card.products.count : 0) - 1
            height: implicitHeight

            onButtonTapped: {
                if (!card.takesTap())
                    return
                card.selectRequested()
                if (card.actions)
                    card.actions.productButton(card.orderId, card.products, index)
            }
            onRowTapped: {
                if (!card.takesTap())
                    return
                card.selectRequested()
                card.statusDialogRequested(productHash, status, card.products.record(index))
            }
        }
    }
}
