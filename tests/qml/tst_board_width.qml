import QtQuick
import QtTest
import Kds

// The board in a 1280 x 800 window: narrow windows get 355-pixel cards, and the scroll
// track is a twenty-fourth of the window high until it is expanded to a sixth.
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
            compare(tab.Window.window.width, 1280)
            compare(tab.itemWidth, 355)
            compare(OrderHelper.getItemWidth(1920), 355) // fixed for the rest of the run
            const collapsed = TrackHeightNotifier.isExpanded ? 800 / 6 : 800 / 24
            fuzzyCompare(tab.trackHeight, Math.max(12, collapsed), 0.001)
            TrackHeightNotifier.change()
            fuzzyCompare(tab.trackHeight, TrackHeightNotifier.isExpanded ? 800 / 6 : 800 / 24, 0.001)
            TrackHeightNotifier.change()
            fuzzyCompare(tab.trackHeight, Math.max(12, collapsed), 0.001)
            compare(tab.orders.count, 0)
        }
    }
}
