import QtQuick
import QtTest
import Kds

Item {
    id: root
    width: 1000
    height: 600

    Component {
        id: queueComponent
        SnackBarQueue {}
    }

    Component {
        id: barComponent
        StyledSnackBar {}
    }

    TestCase {
        name: "StyledSnackBar"
        when: windowShown

        function test_showsTheMessageAtTheBottom() {
            const queue = createTemporaryObject(queueComponent, root)
            const bar = createTemporaryObject(barComponent, root, { queue: queue })
            verify(!bar.visible)
            queue.enqueue("Table updated", "Order 12 is now at Terrace 4")
            verify(bar.visible)
            compare(bar.x, 32)
            compare(bar.width, root.width - 64)
            compare(bar.y + bar.height, root.height - 32)
            compare(findChild(bar, "snackTitle").text, "Table updated")
            // The accent, darkened just enough to read on the white face at 4.5:1.
            compare(findChild(bar, "snackTitle").color, Qt.color("#467AAF"))
            compare(findChild(bar, "snackMessage").text, "Order 12 is now at Terrace 4")
            compare(findChild(bar, "snackMessage").maximumLineCount, 3)
        }

        function test_swipeAway_data() {
            return [
                { tag: "right", dx: 300, dy: 0 },
                { tag: "left", dx: -300, dy: 0 },
                { tag: "down", dx: 0, dy: 150 },
                { tag: "up", dx: 0, dy: -150 },
            ]
        }

        function test_swipeAway(data) {
            const queue = createTemporaryObject(queueComponent, root)
            const bar = createTemporaryObject(barComponent, root, { queue: queue })
            queue.enqueue("Table updated", "Order 1")
            wait(300) // the slide-in
            const box = findChild(bar, "snackBox")
            mouseDrag(box, box.width / 2, box.height / 2, data.dx, data.dy, Qt.LeftButton, Qt.NoModifier, 20)
            tryCompare(queue, "visible", false, 2000)
        }

        function test_shortDragSettlesBack() {
            const queue = createTemporaryObject(queueComponent, root)
            const bar = createTemporaryObject(barComponent, root, { queue: queue })
            queue.enqueue("Table updated", "Order 1")
            wait(300)
            const box = findChild(bar, "snackBox")
            // A drag of 40 pixels, well short of a swipe.
            // In the window's coordinates: the box itself moves under the pointer.
            const start = box.mapToItem(root, 100, box.height / 2)
            mousePress(root, start.x, start.y)
            for (let step = 1; step <= 8; ++step)
                mouseMove(root, start.x + step * 5, start.y, 10)
            mouseRelease(root, start.x + 40, start.y)
            wait(300)
            verify(queue.visible)
            compare(box.x, 0)
        }
    }
}
