import QtQuick
import QtTest
import Kds

// The board's card width and track heights: they follow the window while the home page says
// it has not reached its final size (it goes full screen after the tabs are made), are fixed
// from the final size, and stay fixed for the run.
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

        function trackFor(height) {
            return Math.max(12, TrackHeightNotifier.isExpanded ? height / 6 : height / 24)
        }

        function test_sizesComeFromTheFinalWindow() {
            const tab = createTemporaryObject(allTab, root, { windowSettled: false })
            verify(tab)
            const window = tab.Window.window
            compare(window.width, 1280)
            compare(tab.itemWidth, 355)
            verify(!tab.sizesSettled)

            // On its way to full screen: the cards and the track follow the window.
            window.width = 1500
            window.height = 900
            tryVerify(() => Math.abs(tab.itemWidth - 1500 / 3.7) < 0.001, 2000)
            fuzzyCompare(tab.trackHeight, trackFor(900), 0.001)

            window.width = 1920
            window.height = 1080
            tryCompare(tab, "windowWidth", 1920, 2000)
            tab.windowSettled = true
            tryVerify(() => tab.sizesSettled)
            compare(tab.itemWidth, 455)
            fuzzyCompare(tab.trackHeight, trackFor(1080), 0.001)

            // Fixed from here on, whatever the window does.
            window.width = 1280
            window.height = 800
            tryCompare(tab, "windowWidth", 1280, 2000)
            tab.windowSettled = false
            compare(tab.itemWidth, 455)
            compare(OrderHelper.getItemWidth(1280), 455)
            fuzzyCompare(tab.trackHeight, trackFor(1080), 0.001)
            TrackHeightNotifier.change()
            fuzzyCompare(tab.trackHeight, trackFor(1080), 0.001)
            TrackHeightNotifier.change()
            fuzzyCompare(tab.trackHeight, trackFor(1080), 0.001)

            // A tab made later reads the same fixed sizes.
            const later = createTemporaryObject(allTab, root)
            tryCompare(later, "itemWidth", 455)
            fuzzyCompare(later.trackHeight, trackFor(1080), 0.001)
        }
    }
}
