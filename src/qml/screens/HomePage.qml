import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Kds

// The kitchen board: the tab bar over the five order tabs. While it lives it runs the intake
// server and the clearing, and shows what the server asks for: the notify overlay, the test
// dialogs and the message bar.
Item {
    id: home
    objectName: "homePage"

    readonly property HomePageController controller: homeController
    readonly property alias tabBar: tabBar
    // Test dialogs on screen, oldest first.
    property var testDialogs: []
    // The intake port; 0 keeps the deployment setting (tests pass their own).
    property int intakePort: 0
    // Off only where a test drives the window itself.
    property bool goFullScreen: true
    // The window has its final size: the tabs fix their card width and track heights then.
    readonly property bool windowSettled: !goFullScreen || tabBar.windowSettled

    function showTestDialog(payload) {
        const dialog = testDialogComponent.createObject(home, { payload: payload,
                                                                  cascade: testDialogs.length % 6 })
        testDialogs = testDialogs.concat([dialog])
        dialog.closed.connect(() => {
            // A dialog may close while the page itself is going away.
            if (home && home.testDialogs)
                home.testDialogs = home.testDialogs.filter(d => d !== dialog)
        })
        dialog.open()
        return dialog
    }

    function closeTestDialogs() {
        for (const dialog of testDialogs)
            dialog.close()
    }

    // Every dialog the board has open: the test dialogs and each tab's change status dialog.
    function closeDialogs() {
        closeTestDialogs()
        for (let i = 0; i < tabContent.children.length; ++i) {
            const tab = tabContent.children[i]
            if (tab.statusDialog)
                tab.statusDialog.close()
        }
    }

    // The notify overlay goes on top of whatever page is showing.
    function showNotification() {
        const view = home.StackView.view
        if (!view || homeController.overlayOpen)
            return null
        homeController.overlayOpen = true
        const page = view.push(notifyComponent)
        if (!page) {
            homeController.overlayOpen = false
            return null
        }
        return page
    }

    function openSettings() {
        const view = home.StackView.view
        // By address: the settings page is built only when it is opened.
        if (view)
            view.push(Qt.resolvedUrl("Settings.qml"))
    }

    HomePageController {
        id: homeController
        store: OrderNotifier
        network: NetworkNotifier
        notifier: NotificationNotifier
        onTestDialogRequested: payload => home.showTestDialog(payload)
        onNotifyPageRequested: home.showNotification()
    }

    readonly property alias recallHistory: recallHistory

    // Undoes the last change made on this display and says what went back.
    function recall() {
        // What went back is the whole message: the bar's title line, the easier to read.
        homeController.snackBar.enqueue(recallHistory.recall(), "")
        // The card that came back is the one the next key acts on.
        if (currentTab && recallHistory.recalledOrder() !== "")
            currentTab.selection.selectCard(recallHistory.recalledOrder(),
                                            recallHistory.recalledStation())
    }

    // The changes cooks made here, in memory only, for recall.
    RecallHistory {
        id: recallHistory
        store: OrderNotifier
    }

    // The board's clock for the orders' ages.
    readonly property alias aging: orderAging
    OrderAging {
        id: orderAging
        running: true
    }

    // The all-day summary panel along the right edge, beside the board; it follows the store
    // only while open.
    property bool summaryOpen: false
    readonly property alias summary: summaryModel
    AllDaySummaryModel {
        id: summaryModel
        store: OrderNotifier
        active: home.summaryOpen
    }
    // Closing the panel lets its highlight go: no marked card is left without its reason.
    onSummaryOpenChanged: if (!summaryOpen) summaryModel.clearHighlight()

    // The tab shown now.
    readonly property Item currentTab: tabContent.children[tabContent.currentIndex] || null

    // The board's keys. Over the board every command acts; over another page (the settings
    // screen, the new-order notice) only closing it does, and none while a dialog is open.
    function runKey(command) {
        const view = home.StackView.view
        const page = view ? view.currentItem : home
        if (command === KeyMap.Close) {
            if (page !== home) {
                if (typeof page.closeByKey === "function")
                    page.closeByKey()
                else
                    view.pop()
            } else if (dialogOpen()) {
                closeDialogs()
            } else {
                summaryOpen = false
            }
            return
        }
        if (page !== home || dialogOpen())
            return
        if (command === KeyMap.Recall)
            recall()
        else if (command >= KeyMap.TabAll && command <= KeyMap.TabReady)
            tabBar.currentIndex = command - KeyMap.TabAll
        else if (currentTab)
            currentTab.runKey(command)
    }

    function dialogOpen() {
        if (testDialogs.length > 0)
            return true
        for (let i = 0; i < tabContent.children.length; ++i) {
            const tab = tabContent.children[i]
            if (tab.statusDialog && tab.statusDialog.opened)
                return true
        }
        return false
    }

    Binding {
        target: BoardKeys
        property: "window"
        value: home.Window.window
    }

    Connections {
        target: BoardKeys
        function onTriggered(command) { home.runKey(command) }
    }

    Component.onCompleted: {
        if (intakePort > 0)
            homeController.port = intakePort
        homeController.start()
        if (goFullScreen)
            tabBar.applyFullScreen()
    }
    Component.onDestruction: homeController.dispose()

    Rectangle {
        anchors.fill: parent
        color: ThemeNotifier.backgroundColor
    }

    TabBarWidget {
        id: tabBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 1
        onSettingsRequested: home.openSettings()
        onRecallRequested: home.recall()
        summaryOpen: home.summaryOpen
        onSummaryRequested: home.summaryOpen = !home.summaryOpen
    }

    // Changes only by a tap on a tab label, never by a swipe.
    StackLayout {
        id: tabContent
        objectName: "tabContent"
        anchors.left: parent.left
        // The open summary panel takes the right edge: no card, selected or not, hides under it.
        anchors.right: home.summaryOpen ? summaryPanel.left : parent.right
        anchors.top: tabBar.bottom
        anchors.bottom: parent.bottom
        currentIndex: tabBar.currentIndex

        AllOrders {
            windowSettled: home.windowSettled
            history: recallHistory
            aging: orderAging
            highlightKey: summaryModel.highlightedKey
        }
        CookingOrders {
            windowSettled: home.windowSettled
            history: recallHistory
            aging: orderAging
            highlightKey: summaryModel.highlightedKey
        }
        DelayOrders {
            windowSettled: home.windowSettled
            history: recallHistory
            aging: orderAging
            highlightKey: summaryModel.highlightedKey
        }
        AbortOrders {
            windowSettled: home.windowSettled
            history: recallHistory
            aging: orderAging
            highlightKey: summaryModel.highlightedKey
        }
        ReadyOrders {
            windowSettled: home.windowSettled
            history: recallHistory
            aging: orderAging
            highlightKey: summaryModel.highlightedKey
        }
    }

    SummaryPanel {
        id: summaryPanel
        visible: home.summaryOpen
        anchors.right: parent.right
        anchors.top: tabBar.bottom
        anchors.bottom: parent.bottom
        width: Math.min(460, Math.max(320, home.width * 0.28))
        summary: summaryModel
        onCloseRequested: home.summaryOpen = false
    }

    StorageWarningBar {}

    StyledSnackBar {
        // The page's own overlay: the bar's attached one knows no window while it has no parent.
        parent: home.Overlay.overlay
        queue: homeController.snackBar
    }

    Component {
        id: testDialogComponent
        TestDialog {}
    }

    Component {
        id: notifyComponent
        Notify {
            // Closing the overlay also closes what was open above the board (it asks every
            // page, this one too, to close its dialogs).
            onClosed: homeController.overlayOpen = false
            StackView.onRemoved: homeController.overlayOpen = false
        }
    }
}
