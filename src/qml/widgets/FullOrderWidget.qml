import QtQuick
import QtQuick.Window
import Kds

// One order on the board: its header over its station cards. On the horizontal board the
// cards run top to bottom and wrap into further columns to the right; on the vertical board
// they stand side by side in a box 90 % of the window high (taller when a card needs it).
Item {
    id: order
    objectName: "fullOrderWidget"

    property string orderId
    property real guestCount: 0
    property string orderNumber
    property bool showOrderNumber: false
    property string dailyId
    property bool showDailyId: false
    property string waiterTable
    property string tableName
    property int saleType: BoardRules.Table
    property var stations: null
    property int stationCount: 0
    // The station card the keys act on, -1 when it is in another order.
    property int selectedStation: -1
    // Its age: the oldest line still to make (ms since the epoch, 0: none), the board's clock
    // and thresholds, and whether this tab colours it.
    property double waitingSince: 0
    property OrderAging aging: null
    property bool showAgeColors: false
    // The all-day summary's highlighted product ("" for none).
    property string highlightKey: ""
    // How long a station card ignores taps after it appeared or moved.
    property int moveGuardMs: 500

    property bool isAllTab: false
    property BoardActions actions
    property real itemWidth: 355
    property bool isHorizontal: HomeViewNotifier.isHorizontal
    // Horizontal board: the height the card may fill.
    property real availableHeight: 600
    // Vertical board: the width the card may fill, the list's inside width; the stations
    // scroll sideways within it.
    property real availableWidth: windowWidth

    signal statusDialogRequested(string orderId, string stationHash, string productHash,
                                 string productStatus, var product)
    // A station card was tapped.
    signal stationSelected(int station)

    readonly property real windowWidth: Window.window ? Window.window.width : 1280
    readonly property real windowHeight: Window.window ? Window.window.height : 800
    readonly property real columnGap: 12

    // The card is made, with the stations it was made with: a station card made after this
    // appeared on the shown board, under whatever finger was there.
    property bool built: false
    Component.onCompleted: built = true
    // The whole order card appeared on the shown board (an order arrived in the list).
    function noteAppeared() {
        for (let i = 0; i < stationCount; ++i) {
            const card = stationItem(i)
            if (card)
                card.noteMoved()
        }
    }

    // The station card at that position, or null.
    function stationItem(index) {
        if (isHorizontal) {
            const slot = stationSlots.itemAt(index)
            return slot ? slot.card : null
        }
        return verticalCards.itemAt(index)
    }

    // An order without stations takes no space.
    visible: stationCount > 0
    implicitWidth: stationCount === 0 ? 0
                 : isHorizontal ? Math.max(itemWidth, flow.width - columnGap) : availableWidth
    implicitHeight: stationCount === 0 ? 0
                  : isHorizontal ? availableHeight : orderHeader.height + verticalArea.height

    OrderNoWidget {
        id: orderHeader
        width: order.itemWidth
        orderId: order.orderId
        guestCount: order.guestCount
        orderNumber: order.orderNumber
        showOrderNumber: order.showOrderNumber
        dailyId: order.dailyId
        showDailyId: order.showDailyId
        waiterTable: order.waiterTable
        saleType: order.saleType
        waitingSince: order.waitingSince
        aging: order.aging
        showAgeColors: order.showAgeColors
    }

    // Over every column of station cards after the first, in the room the header leaves
    // beside itself: the order's number and table again, so a cook at a wrapped column knows
    // whose it is.
    Repeater {
        model: order.isHorizontal ? Math.max(0, order.columnCount - 1) : 0
        delegate: Rectangle {
            required property int index
            objectName: "wrappedColumnHeader"
            readonly property string text: wrappedLabel.text
            x: (index + 1) * (order.itemWidth + order.columnGap)
            y: orderHeader.height - height - 8
            width: order.itemWidth
            height: wrappedLabel.implicitHeight + 12
            radius: 6
            color: ThemeNotifier.isDarkMode ? "#23364C" : "#E2E8F0"

            Text {
                id: wrappedLabel
                textFormat: Text.PlainText
                x: 12
                width: parent.width - 24
                anchors.verticalCenter: parent.verticalCenter
                text: "№ " + order.orderId + (order.tableName !== "" ? "  ·  " + order.tableName : "")
                elide: Text.ElideRight
                color: ThemeNotifier.isDarkMode ? "#EDF2F7" : "#10243C"
                font.pixelSize: Helper.getTextSize(16, TextSizeNotifier.textSize)
                font.weight: Font.DemiBold
            }
        }
    }
    // The columns the station cards took.
    readonly property int columnCount: Math.max(1, Math.round(flow.width / (itemWidth + columnGap)))

    Flow {
        id: flow
        visible: order.isHorizontal
        anchors.top: orderHeader.bottom
        height: order.availableHeight - orderHeader.height
        flow: Flow.TopToBottom

        Repeater {
            id: stationSlots
            model: order.isHorizontal ? order.stations : null

            delegate: Item {
                id: slot
                required property var model
                required property int index
                readonly property Item card: station
                Component.onCompleted: if (order.built) station.noteMoved()
                readonly property real gap: model.isLastStation ? 8 : 18
                width: order.itemWidth + order.columnGap
                height: station.height + gap

                StationWidget {
                    id: station
                    width: order.itemWidth
                    maxHeight: flow.height - slot.gap
                    boardX: order.x + slot.x
                    boardY: order.y + flow.y + slot.y
                    moveGuardMs: order.moveGuardMs
                    orderId: order.orderId
                    actions: order.actions
                    selected: order.selectedStation === slot.index
                    highlighted: order.highlightKey !== ""
                                 && slot.model.summaryKeys.indexOf(order.highlightKey) >= 0
                    onSelectRequested: order.stationSelected(slot.index)
                    stationHash: slot.model.stationHash
                    name: slot.model.name
                    stationColor: slot.model.stationColor
                    comment: slot.model.comment
                    showComment: slot.model.showComment
                    isAbort: slot.model.isAbort
                    status: slot.model.status
                    products: slot.model.products
                    button: slot.model.button
                    timerSeconds: slot.model.timerSeconds
                    timerDelay: slot.model.timerDelay
                    onStatusDialogRequested: (productHash, productStatus, product) =>
                        order.statusDialogRequested(order.orderId, slot.model.stationHash,
                                                    productHash, productStatus, product)
                }
            }
        }
    }

    Flickable {
        id: verticalArea
        objectName: "verticalStationArea"
        visible: !order.isHorizontal
        anchors.top: orderHeader.bottom
        anchors.topMargin: 4
        width: order.width
        // Nothing is ever cut off: a taller card makes the box taller.
        height: order.isHorizontal ? 0 : Math.max(order.windowHeight * 0.9, cards.height)
        contentWidth: cards.width
        contentHeight: cards.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: cards
            spacing: 12

            Repeater {
                id: verticalCards
                model: order.isHorizontal ? null : order.stations

                delegate: VerticalStationWidget {
                    id: verticalStation
                    required property var model
                    required property int index
                    selected: order.selectedStation === index
                    Component.onCompleted: if (order.built) noteMoved()
                    boardX: order.x + verticalStation.x
                    boardY: order.y + verticalArea.y
                    moveGuardMs: order.moveGuardMs
                    highlighted: order.highlightKey !== ""
                                 && model.summaryKeys.indexOf(order.highlightKey) >= 0
                    onSelectRequested: order.stationSelected(index)
                    orderId: order.orderId
                    actions: order.actions
                    stationHash: model.stationHash
                    name: model.name
                    stationColor: model.stationColor
                    comment: model.comment
                    showComment: model.showComment
                    isAbort: model.isAbort
                    status: model.status
                    products: model.products
                    button: model.button
                    timerSeconds: model.timerSeconds
                    timerDelay: model.timerDelay
                    onStatusDialogRequested: (productHash, productStatus, product) =>
                        order.statusDialogRequested(order.orderId, verticalStation.model.stationHash,
                                                    productHash, productStatus, product)
                }
            }
        }
    }
}
