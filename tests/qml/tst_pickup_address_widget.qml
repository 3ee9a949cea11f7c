import QtQuick
import QtTest
import Kds

// The settings screen's pickup part: its texts come through the page's translation lookup,
// "Off" stands for the address while the page is off (this process sets no pickup port), and a
// choice of minutes is stored.
Item {
    id: root
    width: 700
    height: 600

    Component {
        id: widgetComponent
        PickupAddressWidget {
            width: 600
            translate: function (key) { return key === "pickup_minutes" ? "%1 min" : "[" + key + "]" }
        }
    }

    TestCase {
        name: "PickupAddressWidget"
        when: windowShown

        function test_offWithoutAPort() {
            const widget = createTemporaryObject(widgetComponent, root)
            compare(widget.address, "")
            compare(findChild(widget, "pickupAddressText").text, "[pickup_page_off]")
            verify(!findChild(widget, "pickupQrCode").visible)
        }

        function test_choosingMinutesStoresThem() {
            const widget = createTemporaryObject(widgetComponent, root)
            const choice = findChild(widget, "pickupMinutesChoice")
            compare(choice.displayText, "10 min")
            const twenty = choice.model.indexOf(20)
            verify(twenty >= 0)
            choice.activated(twenty)
            compare(choice.currentIndex, twenty)
            compare(choice.displayText, "20 min")
            // A new widget reads what was stored.
            const again = createTemporaryObject(widgetComponent, root)
            compare(findChild(again, "pickupMinutesChoice").currentIndex, twenty)
        }
    }
}
