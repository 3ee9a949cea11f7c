import QtQuick
import QtTest
import Kds

// The position bar's track button keeps a 36-pixel arrow whatever the track's height.
Item {
    id: root
    width: 1280
    height: 800

    Component {
        id: barComponent
        ShowCountWidget {
            width: root.width
            orderCount: 9
        }
    }

    TestCase {
        name: "ShowCountWidget"
        when: windowShown

        function test_trackArrowSize_data() {
            return [
                { tag: "thinnest track", trackHeight: 12 },
                { tag: "thin track", trackHeight: 30 },
                { tag: "collapsed 1080 track", trackHeight: 45 },
                { tag: "expanded track", trackHeight: 180 }
            ]
        }

        function test_trackArrowSize(data) {
            const bar = createTemporaryObject(barComponent, root, { trackHeight: data.trackHeight })
            verify(bar)
            const arrow = findChild(bar, "trackArrow")
            verify(arrow)
            compare(bar.height, data.trackHeight)
            compare(arrow.width, 36)
            compare(arrow.height, 36)
            // Centred on its button.
            const button = findChild(bar, "trackButton")
            fuzzyCompare(arrow.y + arrow.height / 2, button.height / 2, 0.5)
        }
    }
}
