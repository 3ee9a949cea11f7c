import QtQuick
import Kds

// The order header: "Order № id" with how long the order has waited and the guests, the
// order number and daily number lines when they hold something, and the waiter / table line
// beside the sale-type badge. On the tabs of work still to do the wait turns amber after the
// warning time and red after the late time, with a bar across the header's top.
Item {
    id: header
    objectName: "orderNoWidget"

    property string orderId
    property real guestCount: 0
    property string orderNumber
    property bool showOrderNumber: false
    property string dailyId
    property bool showDailyId: false
    property string waiterTable
    property int saleType: BoardRules.Table
    // The oldest line still to make (ms since the epoch; 0: nothing to make, no age shown).
    property double waitingSince: 0
    property OrderAging aging: null
    property bool showAgeColors: false

    // The board's clock and the two times are arguments, so each tick redraws the age.
    readonly property int ageLevel: aging ? aging.levelAt(waitingSince, aging.now,
                                                          aging.warningSeconds, aging.lateSeconds)
                                          : OrderAging.None
    readonly property string ageText: aging ? aging.textAt(waitingSince, aging.now) : ""
    readonly property color ageColor: !showAgeColors ? "transparent"
                                    : ageLevel === OrderAging.Late ? "#FF4747"
                                    : ageLevel === OrderAging.Warning ? "#FFA000" : "transparent"

    readonly property bool dark: ThemeNotifier.isDarkMode
    readonly property color titleColor: dark ? "#EDF2F7" : "#10243C"
    readonly property color secondaryColor: dark ? "#A9B6C8" : "#4A5A70"
    readonly property string textSize: TextSizeNotifier.textSize

    function sized(base) {
        return Helper.getTextSize(base, textSize)
    }

    implicitHeight: lines.implicitHeight + 14

    Rectangle {
        objectName: "ageBar"
        visible: header.ageColor.a > 0
        width: parent.width
        height: 4
        radius: 2
        color: header.ageColor
    }

    Column {
        id: lines
        x: 4
        y: 4
        width: parent.width - 8
        spacing: 3

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, guests.implicitHeight)

            Row {
                id: title
                objectName: "orderTitle"
                width: parent.width - guests.width - age.width - 20
                anchors.bottom: parent.bottom

                Text {
                    id: titleLabel
                    objectName: "orderTitleLabel"
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, parent.width - Math.min(titleId.implicitWidth, parent.width))
                    text: Helper.translate("kds_order", LanguageNotifier.language, Helper.translationRevision) + " № "
                    elide: Text.ElideRight
                    color: header.titleColor
                    font.pixelSize: header.sized(22)
                    font.weight: Font.DemiBold
                }
                Text {
                    id: titleId
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, parent.width - titleLabel.width)
                    text: header.orderId
                    elide: Text.ElideRight
                    color: header.titleColor
                    font.pixelSize: header.sized(24)
                    font.weight: Font.Bold
                }
            }

            Rectangle {
                id: age
                objectName: "orderAge"
                visible: header.ageText !== ""
                anchors.right: guests.left
                anchors.rightMargin: 8
                anchors.bottom: parent.bottom
                width: visible ? ageRow.implicitWidth + 12 : 0
                height: ageRow.implicitHeight + 4
                radius: 5
                color: header.ageColor.a > 0 ? header.ageColor : "transparent"
                readonly property color textColor: header.ageColor.a > 0
                                                   ? ThemeNotifier.textOn(header.ageColor)
                                                   : header.secondaryColor

                Row {
                    id: ageRow
                    anchors.centerIn: parent
                    spacing: 4

                    TintedIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: header.sized(16)
                        source: "qrc:/assets/icons/clock.svg"
                        color: age.textColor
                    }
                    Text {
                        objectName: "orderAgeText"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: header.ageText
                        color: age.textColor
                        font.pixelSize: header.sized(16)
                        font.weight: Font.DemiBold
                    }
                }
            }

            Row {
                id: guests
                objectName: "guests"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 2
                spacing: 4

                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: header.guestCount + " x"
                    color: header.titleColor
                    font.pixelSize: header.sized(16)
                }
                TintedIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: header.sized(18)
                    source: "qrc:/assets/icons/user.svg"
                    color: header.dark ? "#FFFFFF" : "#10243C"
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "orderNumberLine"
            visible: header.showOrderNumber
            width: parent.width
            elide: Text.ElideRight
            text: Helper.translate("order_number", LanguageNotifier.language, Helper.translationRevision) + ": " + header.orderNumber
            color: header.secondaryColor
            font.pixelSize: header.sized(16)
        }

        Text {
            textFormat: Text.PlainText
            objectName: "dailyIdLine"
            visible: header.showDailyId
            width: parent.width
            elide: Text.ElideRight
            text: Helper.translate("daily_id", LanguageNotifier.language, Helper.translationRevision) + ": " + header.dailyId
            color: header.secondaryColor
            font.pixelSize: header.sized(16)
        }

        Item {
            width: parent.width
            height: Math.max(waiter.implicitHeight, badge.height)

            Marquee {
                id: waiter
                objectName: "waiterTable"
                anchors.left: parent.left
                anchors.right: badge.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: header.waiterTable
                color: header.secondaryColor
                font.pixelSize: header.sized(16)
            }

            Rectangle {
                id: badge
                objectName: "saleTypeBadge"
                anchors.right: parent.right
                width: 40
                height: 32
                radius: 6
                color: header.saleType === BoardRules.Takeaway ? "#FD9C3F"
                     : header.saleType === BoardRules.Delivery ? "#3F8DFD" : "#565CFD"

                TintedIcon {
                    anchors.centerIn: parent
                    size: 22
                    color: ThemeNotifier.textOn(badge.color)
                    source: header.saleType === BoardRules.Takeaway ? "qrc:/assets/icons/takeaway.svg"
                          : header.saleType === BoardRules.Delivery ? "qrc:/assets/icons/delivery.svg"
                                                                     : "qrc:/assets/icons/dinner_table.svg"
                }
            }
        }
    }
}
