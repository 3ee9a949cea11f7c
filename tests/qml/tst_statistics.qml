import QtQuick
import QtQuick.Controls
import QtTest
import Kds

// The statistics screen: opened from the settings header and closed by its back arrow, and
// what it draws from its state on a box with no records yet.
Item {
    id: root
    width: 1600
    height: 1000

    Component {
        id: stackComponent
        StackView {
            width: root.width
            height: root.height
        }
    }

    Component {
        id: settingsComponent
        Settings {}
    }

    Component {
        id: statisticsComponent
        Statistics {
            width: root.width
            height: root.height
        }
    }

    Component {
        id: sizedStatisticsComponent
        Statistics {
            height: 768
        }
    }

    TestCase {
        name: "Statistics"
        when: windowShown

        function find(parent, name) {
            const item = findChild(parent, name)
            verify(item, "no item " + name)
            return item
        }

        function test_openedFromSettingsAndClosedByBack() {
            const stack = createTemporaryObject(stackComponent, root)
            verify(stack)
            stack.push(settingsComponent)
            tryVerify(() => stack.currentItem && stack.currentItem.objectName === "settings")
            waitForRendering(stack)
            mouseClick(find(stack.currentItem, "statisticsButton"))
            tryVerify(() => stack.currentItem.objectName === "statistics")
            compare(stack.depth, 2)
            const page = stack.currentItem
            tryVerify(() => page.controller.loaded && !stack.busy)
            waitForRendering(page)
            mouseClick(find(page, "backButton"))
            tryVerify(() => stack.currentItem.objectName === "settings")
            compare(stack.depth, 1)
        }

        function test_drawsTheStateWithNoRecords() {
            const page = createTemporaryObject(statisticsComponent, root)
            verify(page)
            tryVerify(() => page.controller.loaded)
            waitForRendering(page)
            compare(page.controller.error, "")
            compare(find(page, "finishedTodayValue").text, "0")
            compare(find(page, "finishedWeekValue").text, "0")
            verify(find(page, "noStations").visible)
            compare(find(page, "hourBars").count, 24)
            compare(find(page, "stationRows").count, 0)
        }

        function test_stationHeaderFits_data() {
            // The column names as the bundled texts give them.
            const en = ["Station", "Finished", "Average", "90th percentile"]
            const az = ["Stansiya", "Hazır", "Orta", "90-cı persentil"]
            return [{ tag: "1920 en", width: 1920, names: en }, { tag: "1366 en", width: 1366, names: en },
                    { tag: "1024 en", width: 1024, names: en }, { tag: "1024 az", width: 1024, names: az },
                    { tag: "800 en", width: 800, names: en }]
        }

        // Every column name of the station table stays inside its column, broken only
        // between words ("percentile", never "percentil" and "e").
        function test_stationHeaderFits(data) {
            const page = createTemporaryObject(sizedStatisticsComponent, root, { width: data.width })
            verify(page)
            tryVerify(() => page.controller.loaded)
            const header = find(page, "stationHeader")
            compare(header.children.length, 4)
            for (let i = 0; i < header.children.length; ++i)
                header.children[i].text = data.names[i]
            waitForRendering(page)
            for (let i = 0; i < header.children.length; ++i) {
                const label = header.children[i]
                verify(!label.truncated && label.contentWidth <= label.width + 0.5,
                       label.text + " cut off at " + label.width)
                verify(label.lineCount <= label.text.split(" ").length,
                       label.text + " broken inside a word into " + label.lineCount + " lines")
            }
        }
    }
}
