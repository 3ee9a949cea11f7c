import QtQuick
import QtTest
import Kds

Item {
    id: root
    width: 400
    height: 200

    Component {
        id: tapComponent
        DebugConsoleTap {
            id: tap
            property int beneathClicks: 0
            width: 120
            height: 60
            // The wrapped view handles its own clicks too.
            MouseArea {
                anchors.fill: parent
                onClicked: tap.beneathClicks += 1
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "DebugConsoleTap"
        when: windowShown

        function test_tenthTapUnlocksOnce() {
            verify(!DebugConsoleAccess.entryVisible)
            verify(!OrderNotifier.isDebugMode)

            const tap = createTemporaryObject(tapComponent, root)
            const unlocked = createTemporaryObject(spyComponent, root,
                                                   { target: tap, signalName: "unlocked" })
            const entry = createTemporaryObject(spyComponent, root,
                                                { target: DebugConsoleAccess,
                                                  signalName: "entryVisibleChanged" })
            for (let i = 0; i < 9; ++i)
                mouseClick(tap)
            compare(tap.tapCount, 9)
            verify(!DebugConsoleAccess.entryVisible)
            verify(!OrderNotifier.isDebugMode)
            compare(unlocked.count, 0)

            mouseClick(tap)
            compare(tap.tapCount, 10)
            verify(DebugConsoleAccess.entryVisible)
            verify(OrderNotifier.isDebugMode)
            compare(unlocked.count, 1)
            compare(entry.count, 1)

            mouseClick(tap)
            mouseClick(tap)
            compare(tap.tapCount, 12)
            compare(unlocked.count, 1)
            compare(entry.count, 1)
            // Every tap also reached the view beneath.
            compare(tap.beneathClicks, 12)

            // A new tap area starts counting from zero.
            const fresh = createTemporaryObject(tapComponent, root)
            compare(fresh.tapCount, 0)
        }

        function test_dragIsNoTap() {
            const tap = createTemporaryObject(tapComponent, root)
            mouseDrag(tap, 10, 10, 80, 0)
            compare(tap.tapCount, 0)
            mouseClick(tap)
            compare(tap.tapCount, 1)
        }
    }
}
