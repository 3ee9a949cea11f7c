import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Kds

// One order tab of the board: the tab's view of the store as a row (or column) of order
// cards inside the thick scroll track, the position bar once there are more than three
// orders, and the no-connection panel over it all. Cards are made as they come into view
// and let go when they leave it; their times live in the store, so nothing is lost.
Item {
    id: tabView

    property int tab: OrderListModel.All
    // Where the cards' changes are kept for recall (the home page's).
    property RecallHistory history: null
    // The Ready tab reports its position half a second after a scroll, by a fixed width.
    property bool isReadyTab: false
    // The board's clock for the orders' ages (the home page's), and the all-day summary's
    // highlighted product.
    property OrderAging aging: null
    property string highlightKey: ""
    // A station card ignores taps this long after it appeared or moved under the finger.
    property int moveGuardMs: 500
    // Ages turn amber and red on the tabs of work still to do.
    readonly property bool showAgeColors: tab === OrderListModel.All || tab === OrderListModel.Cooking
                                          || tab === OrderListModel.Delay

    readonly property alias orders: orderModel
    readonly property alias list: list
    readonly property alias actions: boardActions
    readonly property alias statusDialog: dialog
    readonly property alias positionTracker: tracker
    readonly property alias selection: selection

    readonly property real windowWidth: Window.window ? Window.window.width : 0
    readonly property real windowHeight: Window.window ? Window.window.height : 0
    // The card width and track heights are fixed for the run from the window's size, once
    // the window has its final size. The board goes full screen after the tabs are made, so
    // the home page says when the window got there; until then they follow the window. A
    // tab shown on its own has its final window at once.
    property bool windowSettled: true
    property bool sizesSettled: false
    readonly property real itemWidth: sizesSettled ? OrderHelper.getItemWidth(windowWidth)
                                                   : OrderHelper.itemWidthFor(windowWidth)
    readonly property real trackHeight: Math.max(12, trackHeightInForce())

    function trackHeightInForce() {
        const expanded = TrackHeightNotifier.isExpanded
        if (!sizesSettled)
            return Helper.trackHeightFor(windowHeight, expanded)
        // Both are fixed together, from the same settled window.
        const expandedHeight = Helper.getTrackExpandedHeight(windowHeight)
        const collapsedHeight = Helper.getTrackCollapsedHeight(windowHeight)
        return expanded ? expandedHeight : collapsedHeight
    }

    // Once fixed, they stay: leaving full screen later changes nothing. Checked once the
    // bindings have settled: the window's new size reaches the home page's flag before this
    // tab's own copy of it, and never while the tab is being made.
    function settleSizes() {
        if (!sizesSettled && windowSettled && windowWidth > 0 && windowHeight > 0)
            sizesSettled = true
    }

    onWindowSettledChanged: Qt.callLater(settleSizes)
    onWindowWidthChanged: Qt.callLater(settleSizes)
    onWindowHeightChanged: Qt.callLater(settleSizes)
    Component.onCompleted: Qt.callLater(settleSizes)

    readonly property bool horizontal: HomeViewNotifier.isHorizontal
    readonly property bool shrinkToCards: tab === OrderListModel.All

    // A board key (KeyMap command) for this tab: moving the selection, or a button of the
    // selected card pressed through the same actions as a tap. A press acts only on a card
    // the cook can see: one out of view is brought into view instead.
    function runKey(command) {
        switch (command) {
        case KeyMap.PreviousOrder: selection.previousOrder(); break
        case KeyMap.NextOrder: selection.nextOrder(); break
        case KeyMap.PreviousStation: selection.previousStation(); break
        case KeyMap.NextStation: selection.nextStation(); break
        case KeyMap.FirstOrder: selection.firstOrder(); break
        case KeyMap.LastOrder: selection.lastOrder(); break
        case KeyMap.Bump:
            if (!selectedInView()) {
                revealSelected()
                return
            }
            boardActions.bump(selection.orderId, selection.rows())
            return
        default:
            if (command >= KeyMap.Product1 && command <= KeyMap.Product9) {
                if (!selectedInView()) {
                    revealSelected()
                    return
                }
                boardActions.productButton(selection.orderId, selection.rows(),
                                           command - KeyMap.Product1)
            }
            return
        }
        revealSelected()
    }

    // The selected station card as drawn now, or null while its order card is not made.
    function selectedCard() {
        if (selection.row < 0)
            return null
        // Changes of the model not laid out yet would give the card of another row.
        list.forceLayout()
        const order = list.itemAtIndex(selection.row)
        if (!order)
            return null
        return order.stationItem(selection.station) || order
    }

    // Whether the selected card lies wholly inside the list, its outline included.
    function selectedInView() {
        const card = selectedCard()
        if (!card || !card.visible)
            return false
        const pad = 5
        const box = card.mapToItem(list, -pad, -pad, card.width + 2 * pad, card.height + 2 * pad)
        return box.x >= 0 && box.y >= 0 && box.x + box.width <= list.width + 0.5
                && box.y + box.height <= list.height + 0.5
    }

    // Brings the selected station card into view with the list's margin kept beside it:
    // flush with the edge, its outline would be cut off. The order card is made first if it
    // is out of view; cards made on the way can move it, so it is checked again once they
    // are laid out.
    function revealSelected() {
        revealNow()
        Qt.callLater(revealNow)
    }

    function revealNow() {
        const row = selection.row
        if (row < 0)
            return
        if (!list.itemAtIndex(row))
            list.positionViewAtIndex(row, ListView.Contain)
        const card = selectedCard()
        if (!card)
            return
        const box = card.mapToItem(list.contentItem, 0, 0, card.width, card.height)
        if (horizontal) {
            const pad = list.leftMargin
            if (box.x - list.contentX < pad)
                list.contentX = box.x - pad
            else if (box.x + box.width - list.contentX > list.width - pad)
                list.contentX = Math.min(box.x - pad, box.x + box.width - list.width + pad)
        } else {
            const pad = list.topMargin
            if (box.y - list.contentY < pad)
                list.contentY = box.y - pad
            else if (box.y + box.height - list.contentY > list.height - pad)
                list.contentY = Math.min(box.y - pad, box.y + box.height - list.height + pad)
        }
    }

    // The orders the cook sees now, numbered from 1 (0 for none): the first and the last
    // card of which at least half is in view, or half the list's length for a card wider than
    // that. Worked out again once the list has moved or changed.
    property int firstShown: 0
    property int lastShown: 0
    function updateShown() {
        const along = horizontal
        const start = along ? list.contentX : list.contentY
        const length = along ? list.width : list.height
        const across = 4
        let first = -1
        let last = -1
        const from = Math.max(0, list.indexAt(along ? start : across, along ? across : start))
        for (let i = from; i < list.count; ++i) {
            const card = list.itemAtIndex(i)
            if (!card)
                break
            const begin = along ? card.x : card.y
            const size = along ? card.width : card.height
            if (begin > start + length)
                break
            const seen = Math.min(begin + size, start + length) - Math.max(begin, start)
            if (size > 0 && seen >= Math.min(size, length) / 2) {
                if (first < 0)
                    first = i
                last = i
            }
        }
        firstShown = first + 1
        lastShown = last + 1
    }
    function scheduleShown() {
        Qt.callLater(updateShown)
    }

    // Jumps to the first order, margin included, without animation. Cards differ in width
    // (stations wrap into further columns), so the list's origin is only an estimate until
    // the first card is laid out: the list places that card first, then the margin is added.
    function backToStart() {
        list.cancelFlick()
        list.positionViewAtBeginning()
        if (horizontal)
            list.contentX = list.originX - list.leftMargin
        else
            list.contentY = list.originY - list.topMargin
    }

    OrderListModel {
        id: orderModel
        store: OrderNotifier
        tab: tabView.tab
        // A tab that is not shown catches up when it is shown again.
        active: tabView.visible
    }

    BoardActions {
        id: boardActions
        store: OrderNotifier
        tab: tabView.tab
        history: tabView.history
    }

    BoardSelection {
        id: selection
        model: orderModel
    }

    ScrollPositionTracker {
        id: tracker
        notifier: ScrollbarPositionNotifier
        itemWidth: tabView.isReadyTab ? 355 : tabView.itemWidth
        delay: tabView.isReadyTab ? 500 : 0
    }

    Item {
        id: content
        anchors.fill: parent

        ListView {
            id: list
            objectName: "orderList"

            readonly property real margin: 16
            // The number of order cards once the last change was laid out.
            property int shownCount: 0
            onCountChanged: {
                Qt.callLater(() => list.shownCount = list.count)
                tabView.scheduleShown()
            }
            readonly property real fullWidth: tabView.horizontal ? content.width
                                                                 : content.width - tabView.trackHeight - 8
            readonly property real fullHeight: tabView.horizontal ? content.height - tabView.trackHeight - 8
                                                                  : content.height

            // The All tab's list is only as long as its cards when they do not fill the tab.
            width: tabView.horizontal && tabView.shrinkToCards
                   ? Math.min(fullWidth, contentWidth + leftMargin + rightMargin) : fullWidth
            height: !tabView.horizontal && tabView.shrinkToCards
                    ? Math.min(fullHeight, contentHeight + topMargin + bottomMargin) : fullHeight

            orientation: tabView.horizontal ? ListView.Horizontal : ListView.Vertical
            leftMargin: margin
            rightMargin: margin
            topMargin: 12
            bottomMargin: 12
            spacing: 16
            clip: true
            pixelAligned: true
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: Math.round(tabView.itemWidth)
            model: orderModel
            // No current card: following one that moves (orders arriving in front of it)
            // would keep the view animating, and the board redrawing, for good.
            currentIndex: -1
            highlightFollowsCurrentItem: false
            ScrollBar.horizontal: tabView.horizontal ? track : null
            ScrollBar.vertical: tabView.horizontal ? null : track

            onContentXChanged: {
                if (tabView.horizontal)
                    tracker.scrolled(contentX + leftMargin - originX, orderModel.count)
                tabView.scheduleShown()
            }
            onContentYChanged: {
                if (!tabView.horizontal)
                    tracker.scrolled(contentY + topMargin - originY, orderModel.count)
                tabView.scheduleShown()
            }
            onContentWidthChanged: tabView.scheduleShown()
            onContentHeightChanged: tabView.scheduleShown()
            onWidthChanged: tabView.scheduleShown()
            onHeightChanged: tabView.scheduleShown()

            delegate: FullOrderWidget {
                width: implicitWidth
                height: implicitHeight
                isAllTab: orderModel.isAllTab
                actions: boardActions
                itemWidth: tabView.itemWidth
                isHorizontal: tabView.horizontal
                availableHeight: list.height - list.topMargin - list.bottomMargin
                availableWidth: list.fullWidth - list.leftMargin - list.rightMargin
                orderId: model.orderId
                guestCount: model.guestCount
                orderNumber: model.orderNumber
                showOrderNumber: model.showOrderNumber
                dailyId: model.dailyId
                showDailyId: model.showDailyId
                waiterTable: model.waiterTable
                tableName: model.tableName
                saleType: model.saleType
                stations: model.stations
                stationCount: model.stationCount
                waitingSince: model.waitingSince
                aging: tabView.aging
                showAgeColors: tabView.showAgeColors
                highlightKey: tabView.highlightKey
                moveGuardMs: tabView.moveGuardMs
                // A card that arrives among cards already shown lands under a finger aimed
                // at one of them; the first cards of an empty board do not.
                ListView.onAdd: if (list.shownCount > 0) noteAppeared()
                selectedStation: selection.row === index ? selection.station : -1
                onStationSelected: station => selection.select(index, station)
                onStatusDialogRequested: (orderId, stationHash, productHash, productStatus, product) =>
                    dialog.openFor(orderId, stationHash, productHash, productStatus, product)
            }
        }

        ScrollTrack {
            id: track
            // An empty tab shows nothing: the All tab's list has shrunk to its margins, and the
            // track with it to a stub.
            visible: orderModel.count > 0
            orientation: tabView.horizontal ? Qt.Horizontal : Qt.Vertical
            thickness: tabView.trackHeight
            x: tabView.horizontal ? list.x : content.width - thickness
            y: tabView.horizontal ? content.height - thickness : list.y
            width: tabView.horizontal ? list.width : thickness
            height: tabView.horizontal ? thickness : list.height
        }
    }

    ShowCountWidget {
        visible: orderModel.count > 3
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        orderCount: orderModel.count
        firstShown: tabView.firstShown
        lastShown: tabView.lastShown
        trackHeight: tabView.trackHeight
        onBackToStart: tabView.backToStart()
    }

    NoConnectedWidget {
        anchors.fill: parent
        source: content
    }

    ChangeStatusDialog {
        id: dialog
        actions: boardActions
    }
}
