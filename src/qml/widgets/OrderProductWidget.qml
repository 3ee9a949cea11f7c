import QtQuick
import Kds

// One product row of a station card: the serving banner, quantity and name, the "set"
// badge, modifiers with their ingredients, the cooking note and, where the settings offer
// it, the start / finish button under the received time or the running cooking time.
// Times are the product record's own, moved by the store's cooking clock.
Item {
    id: row
    objectName: "orderProductWidget"

    // From the station card.
    property color stationColor: "#3C4F65"
    property bool isAbortStation: false

    // The row's roles (ProductListModel).
    property string productHash
    property real quantity: 1 // a count may be beyond what an int holds
    property string name
    property string portionSize: "1"
    property bool isSoldByWeight: false
    property bool isSet: false
    property string cookingNote
    property bool showNote: false
    property int servingTag: 0
    property var modifiers: []
    property double createdAt: 0
    property string status: "new_"
    property bool isReady: false
    property bool isInProgress: false
    property bool isDelay: false
    property double cookingTime: 0
    property bool showButton: false
    property bool showCookingTime: false
    // The line under the row; the card's last row has none.
    property bool showDivider: true

    signal buttonTapped()
    signal rowTapped()

    readonly property color red: "#FF4747"
    readonly property color grey: "#A0AEC0"
    readonly property color dark: "#10243C"
    readonly property color slate: "#3C4F65"
    readonly property color green: "#2CB16D"
    readonly property string textSize: TextSizeNotifier.textSize
    // Red texts on the pink abort card, darkened just enough to read on it.
    readonly property color abortText: ThemeNotifier.readableOn(red, "#FFC8C8")
    readonly property color mainColor: isAbortStation ? abortText : (isReady ? grey : dark)

    readonly property string productName: BoardRules.productNameText(name, portionSize, isSoldByWeight,
                                                                     LanguageNotifier.language,
                                                                     Helper.translationRevision)
    function sized(base) {
        return Helper.getTextSize(base, textSize)
    }

    implicitHeight: layout.implicitHeight

    // A name written right to left lays the whole row out that way: quantity on the right,
    // the name beside it, the button on the left, instead of a mix of both directions.
    readonly property bool rightToLeft: nameDirection.effectiveHorizontalAlignment === Text.AlignRight
    Text {
        id: nameDirection
        visible: false
        textFormat: Text.PlainText
        text: row.name
        LayoutMirroring.enabled: false
    }

    Rectangle {
        anchors.fill: parent
        color: row.isAbortStation ? "#FFC8C8" : "#FFFFFF"
    }

    // Everywhere but the button opens the change status dialog (never on an abort station).
    MouseArea {
        objectName: "productRowArea"
        anchors.fill: parent
        enabled: !row.isAbortStation
        onClicked: row.rowTapped()
    }

    Column {
        id: layout
        width: parent.width
        LayoutMirroring.enabled: row.rightToLeft
        LayoutMirroring.childrenInherit: true

        Rectangle {
            objectName: "servingBanner"
            visible: row.servingTag > 0
            width: parent.width
            height: visible ? servingText.implicitHeight + 10 : 0
            color: "#E8ECF1"

            Text {
                id: servingText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: Helper.translate("serving", LanguageNotifier.language, Helper.translationRevision) + " " + row.servingTag
                color: row.dark
                font.pixelSize: row.sized(16)
                font.weight: Font.DemiBold
            }
        }

        Item {
            width: parent.width
            height: Math.max(texts.implicitHeight, buttons.visible ? buttons.implicitHeight : 0) + 20

            Column {
                id: texts
                x: row.rightToLeft ? parent.width - width - 12 : 12
                y: 10
                width: (buttons.visible ? parent.width * 8 / 11 : parent.width) - 18
                spacing: 6

                Row {
                    width: parent.width
                    spacing: 6

                    Text {
                        id: quantityText
                        textFormat: Text.PlainText
                        objectName: "quantity"
                        text: row.quantity + "x"
                        color: row.mainColor
                        font.pixelSize: row.sized(16)
                        font.weight: Font.Medium
                    }

                    Text {
                        textFormat: Text.PlainText
                        objectName: "productName"
                        width: parent.width - quantityText.width - parent.spacing
                               - (setBadge.visible ? setBadge.width + parent.spacing : 0)
                        text: row.productName
                        color: row.mainColor
                        font.pixelSize: row.sized(16)
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }

                    Rectangle {
                        id: setBadge
                        objectName: "setBadge"
                        visible: row.isSet
                        width: setText.implicitWidth + 12
                        height: setText.implicitHeight + 4
                        radius: 4
                        color: row.isAbortStation ? row.red : (row.isReady ? row.grey : row.green)

                        Text {
                            id: setText
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: Helper.translate("set", LanguageNotifier.language, Helper.translationRevision).toLowerCase()
                            color: ThemeNotifier.textOn(setBadge.color)
                            font.pixelSize: row.sized(14)
                            font.weight: Font.Light
                        }
                    }
                }

                Repeater {
                    model: row.modifiers

                    delegate: Column {
                        id: modifier
                        required property var modelData
                        width: texts.width
                        spacing: 2

                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modifier.modelData.key + ":"
                            color: row.isAbortStation ? row.abortText : (row.isReady ? row.grey : row.slate)
                            font.pixelSize: row.sized(15)
                            font.weight: Font.Medium
                            wrapMode: Text.Wrap
                        }

                        Repeater {
                            model: modifier.modelData.ingredients

                            delegate: Item {
                                id: ingredient
                                required property var modelData
                                readonly property bool main: modelData.status
                                width: texts.width
                                height: ingredientText.implicitHeight + 2

                                Text {
                                    id: ingredientText
                                    textFormat: Text.PlainText
                                    x: 14
                                    width: Math.min(implicitWidth, parent.width - x)
                                    text: ingredient.modelData.title
                                    color: row.isAbortStation ? row.abortText
                                         : (row.isReady || !ingredient.main ? row.grey : row.slate)
                                    font.pixelSize: row.sized(14)
                                    font.weight: ingredient.main ? Font.Bold : Font.Normal
                                    wrapMode: Text.Wrap
                                }

                                // The main ingredients' underline: its own colour and weight.
                                Rectangle {
                                    visible: ingredient.main
                                    x: ingredientText.x
                                    y: ingredientText.y + ingredientText.baselineOffset + 2
                                    width: Math.min(ingredientText.contentWidth, ingredientText.width)
                                    height: 2
                                    color: row.slate
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "cookingNote"
                    visible: row.showNote
                    width: parent.width
                    height: noteText.implicitHeight + 10
                    radius: 5
                    color: row.isAbortStation ? row.red
                         : Qt.rgba(row.stationColor.r, row.stationColor.g, row.stationColor.b, 0.2)

                    Text {
                        id: noteText
                        textFormat: Text.PlainText
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 16
                        text: row.cookingNote
                        color: row.isAbortStation ? ThemeNotifier.textOn(row.red)
                             : (row.isReady ? Qt.rgba(0x23 / 255, 0x2B / 255, 0x38 / 255, 0.2) : "#232B38")
                        // A note (an allergy) is never smaller than the product's name.
                        font.pixelSize: row.sized(16)
                        wrapMode: Text.Wrap
                    }
                }
            }

            // The button column: a grey check mark once ready, otherwise the time over the
            // start / finish button.
            Item {
                id: buttons
                objectName: "buttonColumn"
                visible: row.showButton
                anchors.right: parent.right
                anchors.rightMargin: 10
                y: 10
                width: parent.width * 3 / 11 - 10
                implicitHeight: row.isReady ? 45 : timeText.implicitHeight + 4 + 45

                TintedIcon {
                    objectName: "readyCheck"
                    visible: row.isReady
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: (45 - size) / 2
                    size: 26
                    source: "qrc:/assets/icons/check.svg"
                    color: row.grey
                }

                Text {
                    id: timeText
                    textFormat: Text.PlainText
                    objectName: "productTime"
                    visible: !row.isReady
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: row.showCookingTime ? Helper.formatDuration(row.cookingTime)
                                              : Helper.formatTime12(row.createdAt)
                    color: row.showCookingTime ? (row.isDelay ? ThemeNotifier.readableOn(row.red, "#FFFFFF") : row.dark)
                                               : ThemeNotifier.readableOn("#8A95A3", "#FFFFFF")
                    font.pixelSize: row.sized(14)
                    font.weight: Font.DemiBold
                }

                Rectangle {
                    id: button
                    objectName: "productButton"
                    visible: !row.isReady
                    y: timeText.implicitHeight + 4
                    width: parent.width
                    height: 45
                    radius: 6
                    color: row.showCookingTime ? row.green : row.slate
                    opacity: buttonArea.pressed ? 0.8 : 1

                    TintedIcon {
                        anchors.centerIn: parent
                        size: 26
                        color: ThemeNotifier.textOn(button.color)
                        source: row.showCookingTime ? "qrc:/assets/icons/check.svg"
                                                    : "qrc:/assets/icons/play.svg"
                    }

                    MouseArea {
                        id: buttonArea
                        anchors.fill: parent
                        onClicked: row.buttonTapped()
                    }
                }
            }
        }

        Rectangle {
            visible: row.showDivider
            width: parent.width
            height: 1
            color: row.isAbortStation ? "#F5A3A3" : "#E2E8F0"
        }
    }
}
