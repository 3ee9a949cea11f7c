import QtQuick
import QtTest
import Kds

Item {
    id: root
    width: 400
    height: 200

    Component {
        id: radioComponent
        RadioItem {}
    }

    TestCase {
        name: "RadioItem"
        when: windowShown

        function test_selectedShowsABlueDiscWithACheck() {
            const radio = createTemporaryObject(radioComponent, root, { selected: true, title: "Ready" })
            const mark = findChild(radio, "radioMark")
            compare(mark.width, 28)
            compare(mark.height, 28)
            compare(mark.color, Qt.color("#448AFF"))
            compare(mark.border.color, Qt.color("#448AFF"))
            verify(findChild(radio, "radioCheck").visible)
            compare(findChild(radio, "radioCheck").width, 18)
        }

        function test_unselectedShowsAnEmptyGreyRing() {
            const radio = createTemporaryObject(radioComponent, root, { selected: false, title: "New" })
            const mark = findChild(radio, "radioMark")
            compare(mark.color, Qt.color("transparent"))
            compare(mark.border.color, Qt.color("#9E9E9E"))
            compare(mark.border.width, 1)
            verify(!findChild(radio, "radioCheck").visible)
            const title = findChild(radio, "radioTitle")
            compare(title.text, "New")
            // The grey of the title, darkened just enough to read on white at 4.5:1.
            compare(title.color, Qt.color("#6F7783"))
            compare(title.x - (mark.x + mark.width), 12)
        }

        function test_titleFollowsTheTextSize_data() {
            return [
                { tag: "small", size: "-2", points: 12 },
                { tag: "medium", size: "0", points: 14 },
                { tag: "large", size: "2", points: 16 },
                { tag: "extra large", size: "4", points: 18 },
            ]
        }

        function test_titleFollowsTheTextSize(data) {
            const before = TextSizeNotifier.textSize
            const radio = createTemporaryObject(radioComponent, root, { title: "Cooking" })
            TextSizeNotifier.change(data.size)
            compare(findChild(radio, "radioTitle").font.pixelSize, data.points)
            TextSizeNotifier.change(before)
        }
    }
}
