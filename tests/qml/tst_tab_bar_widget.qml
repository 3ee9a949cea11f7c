import QtQuick
import QtTest
import Kds

Item {
    id: root
    width: 1280
    height: 200

    Component {
        id: barComponent
        TabBarWidget {
            width: root.width
        }
    }

    TestCase {
        name: "TabBarWidget"
        when: windowShown

        function test_barLook() {
            const bar = createTemporaryObject(barComponent, root)
            compare(bar.height, 64)
            compare(bar.color, Qt.color("#23364C"))
            const clock = findChild(bar, "clock")
            compare(clock.font.pixelSize, 22)
            verify(/^\d\d:\d\d$/.test(clock.text))
            // The silence button only shows while the alert sound plays.
            verify(!findChild(bar, "silenceButton").visible)
            verify(findChild(bar, "fullScreenButton").visible)
            compare(findChild(bar, "fullScreenButton").width, 50)
        }

        function test_badgeNumbersShrinkToFit_data() {
            return [
                { tag: "one digit", text: "7", shrinks: false },
                { tag: "two digits", text: "42", shrinks: false },
                { tag: "four digits", text: "1234", shrinks: true },
            ]
        }

        function test_badgeNumbersShrinkToFit(data) {
            const bar = createTemporaryObject(barComponent, root)
            const badge = findChild(bar, "badge_1")
            const text = findChild(badge, "badgeText")
            text.text = data.text
            compare(badge.width, 20)
            compare(badge.height, 20)
            // The number stays on one line inside the badge, at 11 down to 6 pixels.
            verify(text.contentWidth <= text.width + 0.5, text.contentWidth + " > " + text.width)
            compare(text.lineCount, 1)
            if (data.shrinks)
                verify(text.fontInfo.pixelSize < 11 && text.fontInfo.pixelSize >= 6,
                       "size " + text.fontInfo.pixelSize)
            else
                compare(text.fontInfo.pixelSize, 11)
        }

        function test_tappingATabSelectsIt() {
            const bar = createTemporaryObject(barComponent, root)
            compare(bar.currentIndex, 0)
            mouseClick(findChild(bar, "tab_2"))
            compare(bar.currentIndex, 2)
            mouseClick(findChild(bar, "tab_4"))
            compare(bar.currentIndex, 4)
        }
    }
}
