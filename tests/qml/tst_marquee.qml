import QtQuick
import QtTest
import Kds

Item {
    id: root
    width: 600
    height: 200

    Component {
        id: marqueeComponent
        Marquee {
            width: 200
            height: 30
            font.pixelSize: 16
            // Shorter times keep the test quick; the loop's shape is what is checked.
            slideDuration: 600
            pauseDuration: 300
        }
    }

    TestCase {
        name: "Marquee"
        when: windowShown

        function test_shortTextStaysStill() {
            const marquee = createTemporaryObject(marqueeComponent, root, { text: "T5 · Ann" })
            compare(marquee.maxScrollOffset, 0)
            verify(!marquee.sliding)
            wait(800)
            compare(marquee.scrollOffset, 0)
        }

        function test_longTextSlidesRestsJumpsBack() {
            const marquee = createTemporaryObject(marqueeComponent, root,
                    { text: "Waiter: Alexandra Konstantinopolous · Table: Terrace by the window 14" })
            verify(marquee.maxScrollOffset > 0)
            verify(marquee.sliding)

            // Record every offset the text takes through one loop and the next slide.
            let offsets = []
            let times = []
            const started = Date.now()
            const record = () => { offsets.push(marquee.scrollOffset); times.push(Date.now() - started) }
            marquee.scrollOffsetChanged.connect(record)

            // Rests at the start for the pause.
            wait(200)
            compare(marquee.scrollOffset, 0)
            // Reaches the end, rests there, then jumps straight back to 0.
            tryCompare(marquee, "scrollOffset", marquee.maxScrollOffset, 3000)
            const reached = Date.now() - started
            wait(150)
            compare(marquee.scrollOffset, marquee.maxScrollOffset)
            tryCompare(marquee, "scrollOffset", 0, 3000)
            marquee.scrollOffsetChanged.disconnect(record)

            const top = offsets.indexOf(marquee.maxScrollOffset)
            verify(top > 0)
            compare(offsets[top + 1], 0, "the text jumps back without sliding")
            // The slide only ever moves forward, easing in: the first half covers less ground.
            for (let i = 1; i <= top; ++i)
                verify(offsets[i] >= offsets[i - 1])
            const halfTime = times[0] + (times[top] - times[0]) / 2
            let atHalf = 0
            for (let i = 0; i <= top; ++i)
                if (times[i] <= halfTime)
                    atHalf = offsets[i]
            verify(atHalf < marquee.maxScrollOffset / 2, "ease-in: slow start")
            verify(reached >= 300 + 600 - 50)

            // And it slides again after resting at the start.
            tryVerify(() => marquee.scrollOffset > 0, 3000)
        }

        function test_textThatStopsOverflowingRestsAtItsStart() {
            const marquee = createTemporaryObject(marqueeComponent, root,
                    { text: "A very long waiter and table line that cannot fit in two hundred pixels" })
            tryVerify(() => marquee.scrollOffset > 0, 3000)
            marquee.text = "Short"
            tryCompare(marquee, "sliding", false)
            compare(marquee.scrollOffset, 0)
            wait(500)
            compare(marquee.scrollOffset, 0)
        }

        function test_hiddenMarqueeDoesNotRun() {
            const marquee = createTemporaryObject(marqueeComponent, root,
                    { text: "A very long waiter and table line that cannot fit in two hundred pixels" })
            verify(marquee.sliding)
            marquee.visible = false
            tryCompare(marquee, "sliding", false)
            compare(marquee.scrollOffset, 0)
            // Shown again, it starts from the beginning with one loop.
            marquee.visible = true
            tryCompare(marquee, "sliding", true)
            compare(marquee.scrollOffset, 0)
        }
    }
}
