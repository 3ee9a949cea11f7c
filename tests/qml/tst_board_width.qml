import QtQuick
import QtTest
import Kds

// The board's card width and track heights: they follow the window until its size has held
// for a second (the board goes full screen after the tabs are made), then stay fixed for the
// run. A 1280-pixel window gives 355-pixel cards.
Item {
    id: root
    width: 1280
    height: 800

    Component {
        id: allTab
        AllOrders {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "BoardWidth"
        when: windowShown

        function test_itemWidthAndTrack() {
            const tab = createTemporaryObject(allTab, root)
            verify(tab)
            const window = tab.Window.window
            compare(window.width, 1280)
            compare(tab.itemWidth, 355)
            verify(!tab.sizesSettled)
            const collapsed = TrackHeightNotifier.isExpanded ? 800 / 6 : 800 / 24

            // Still settling: a resize moves the cards.
            window.width = 1500
            tryVerify(() => Math.abs(tab.itemWidth - 1500 / 3.7) < 0.001, 2000)
            window.width = 1280
            tryCompare(tab, "itemWidth", 355, 2000)

            tryCompare(tab, "sizesSettled", true, 3000)
            compare(tab.itemWidth, 355)
            fuzzyCompare(tab.trackHeight, Math.max(12, collapsed), 0.001)
            // Fixed from here on, whatever the window does.
            window.width = 1920
            window.height = 1080
            tryCompare(tab, "windowWidth", 1920, 2000)
            compare(tab.itemWidth, 355)
            compare(OrderHelper.getItemWidth(1920), 355)
            fuzzyCompare(tab.trackHeight, Math.max(12, collapsed), 0.001)

            TrackHeightNotifier.change()
            fuzzyCompare(tab.trackHeight, TrackHeightNotifier.isExpanded ? 800 / 6 : 800 / 24, 0.001)
            TrackHeightNotifier.change()
            fuzzyCompare(tab.trackHeight, Math.max(12, collapsed), 0.001)
            window.width = 1280
            window.height = 800
        }
    }
}
