import QtQuick
import QtQuick.Controls
import Kds

// The speed-of-service figures for the manager: finished blocks today and over the last 7
// days, the make time per station, and today hour by hour. StatisticsState works them out;
// this page only draws them, the chart with plain Quick items.
Item {
    id: statistics
    objectName: "statistics"

    readonly property StatisticsState controller: statisticsState
    readonly property bool darkMode: ThemeNotifier.isDarkMode
    readonly property color textColor: ThemeNotifier.textColor
    readonly property color paneColor: darkMode ? "#23364C" : "#E2E8F0"
    readonly property color mutedColor: darkMode ? "#A0AEC0" : "#4A5568"
    readonly property color gridColor: darkMode ? "#2E4560" : "#CBD5E0"
    readonly property color ordersColor: "#3F8DFD"
    readonly property color makeColor: "#2CB16D"

    // Used when nothing beneath can take the screen away (a page opened on its own).
    signal closeRequested()

    function textSize(base) {
        return Helper.getTextSize(base, TextSizeNotifier.textSize)
    }

    function duration(seconds) {
        return seconds < 0 ? "–" : Helper.formatDuration(seconds)
    }

    function goBack() {
        if (statistics.StackView.view)
            statistics.StackView.view.pop()
        else
            statistics.closeRequested()
    }

    function closeByKey() {
        goBack()
    }

    focus: true
    Keys.onBackPressed: goBack()
    Keys.onEscapePressed: goBack()

    StatisticsState {
        id: statisticsState
        store: OrderNotifier
    }

    Component.onCompleted: statisticsState.load()

    component Pane: Rectangle {
        radius: 12
        color: statistics.paneColor
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: statistics.textColor
        font.pixelSize: statistics.textSize(14)
        elide: Text.ElideRight
    }

    component Tile: Pane {
        id: tile
        property string title
        property int value
        height: 132
        Column {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 6
            Label {
                width: parent.width
                text: tile.title
                color: statistics.mutedColor
            }
            Label {
                objectName: tile.objectName + "Value"
                width: parent.width
                text: String(tile.value)
                font.pixelSize: statistics.textSize(44)
                font.weight: Font.DemiBold
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeNotifier.backgroundColor
    }

    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: "#23364C"
        z: 1

        Rectangle {
            id: back
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            color: backArea.pressed ? "#2E4560" : "transparent"
            Image {
                anchors.centerIn: parent
                width: 26
                height: 26
                source: "qrc:/assets/icons/back.svg"
                sourceSize.width: width
                sourceSize.height: height
            }
            MouseArea {
                id: backArea
                anchors.fill: parent
                onClicked: statistics.goBack()
            }
        }

        Label {
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: Helper.translate("kds_statistics", LanguageNotifier.language, Helper.translationRevision)
            color: "#FFFFFF"
            font.pixelSize: statistics.textSize(20)
            font.weight: Font.DemiBold
        }
    }

    Item {
        id: content
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 32

        Label {
            objectName: "statisticsError"
            visible: statisticsState.error !== ""
            anchors.bottom: parent.bottom
            width: parent.width
            text: Helper.translate("kds_statistics_unreadable", LanguageNotifier.language, Helper.translationRevision) + " (" + statisticsState.error + ")"
            color: "#FF4747"
        }

        Row {
            id: tiles
            width: parent.width
            spacing: 24
            Tile {
                objectName: "finishedToday"
                width: (tiles.width - tiles.spacing) / 2
                title: Helper.translate("kds_statistics_finished_today", LanguageNotifier.language, Helper.translationRevision)
                value: statisticsState.finishedToday
            }
            Tile {
                objectName: "finishedWeek"
                width: (tiles.width - tiles.spacing) / 2
                title: Helper.translate("kds_statistics_finished_week", LanguageNotifier.language, Helper.translationRevision)
                value: statisticsState.finishedWeek
            }
        }

        // ---- Make time per station, last 7 days ----
        Pane {
            id: stationPane
            anchors.top: tiles.bottom
            anchors.topMargin: 24
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 36
            width: (parent.width - 24) * 0.4

            readonly property real nameWidth: width * 0.34
            readonly property real numberWidth: (width - 40 - nameWidth) / 3

            // A kitchen with many stations scrolls its rows inside the pane.
            Flickable {
                objectName: "stationScroll"
                anchors.fill: parent
                anchors.margins: 20
                clip: true
                contentWidth: width
                contentHeight: stationColumn.height
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                Column {
                    id: stationColumn
                    width: parent.width
                    spacing: 12

                    Label {
                        width: parent.width
                        text: Helper.translate("kds_statistics_per_station", LanguageNotifier.language, Helper.translationRevision)
                        font.weight: Font.DemiBold
                        font.pixelSize: statistics.textSize(16)
                    }

                    // The column names wrap onto a second line between words rather than run
                    // into each other on a narrow screen; a word wider than its column is set
                    // smaller, never broken.
                    component HeaderLabel: Label {
                        id: headerLabel
                        // The size a label has here before any shrinking.
                        Label { id: unshrunk; visible: false }
                        FontMetrics { id: plain; font: unshrunk.font }
                        readonly property real plainSize: plain.font.pixelSize > 0
                                                          ? plain.font.pixelSize
                                                          : plain.font.pointSize * 4 / 3
                        readonly property real widestWord: Math.max(0, ...text.split(" ").map(
                                                                        w => plain.advanceWidth(w)))
                        color: statistics.mutedColor
                        wrapMode: Text.WordWrap
                        font.pixelSize: widestWord > width
                                        ? Math.max(8, Math.floor(plainSize * width / widestWord))
                                        : plainSize
                    }
                    Row {
                        objectName: "stationHeader"
                        HeaderLabel { width: stationPane.nameWidth; text: Helper.translate("kds_statistics_station", LanguageNotifier.language, Helper.translationRevision) }
                        HeaderLabel { width: stationPane.numberWidth; text: Helper.translate("kds_statistics_finished", LanguageNotifier.language, Helper.translationRevision); horizontalAlignment: Text.AlignRight }
                        HeaderLabel { width: stationPane.numberWidth; text: Helper.translate("kds_statistics_average_short", LanguageNotifier.language, Helper.translationRevision); horizontalAlignment: Text.AlignRight }
                        HeaderLabel { width: stationPane.numberWidth; text: Helper.translate("kds_statistics_p90", LanguageNotifier.language, Helper.translationRevision); horizontalAlignment: Text.AlignRight }
                    }

                    Rectangle { width: parent.width; height: 1; color: statistics.gridColor }

                    Label {
                        objectName: "noStations"
                        visible: statisticsState.loaded && statisticsState.stations.length === 0
                        width: parent.width
                        text: Helper.translate("kds_statistics_none", LanguageNotifier.language, Helper.translationRevision)
                        color: statistics.mutedColor
                        wrapMode: Text.WordWrap
                    }

                    Repeater {
                        objectName: "stationRows"
                        model: statisticsState.stations
                        delegate: Row {
                            required property var modelData
                            Label { width: stationPane.nameWidth; text: modelData.name }
                            Label { width: stationPane.numberWidth; text: String(modelData.finished); horizontalAlignment: Text.AlignRight }
                            Label { width: stationPane.numberWidth; text: statistics.duration(modelData.averageSeconds); horizontalAlignment: Text.AlignRight }
                            Label { width: stationPane.numberWidth; text: statistics.duration(modelData.p90Seconds); horizontalAlignment: Text.AlignRight }
                        }
                    }
                }
            }
        }

        // ---- Today by hour: orders received and average make time ----
        Pane {
            id: chartPane
            objectName: "hourChart"
            anchors.top: stationPane.top
            anchors.bottom: stationPane.bottom
            anchors.left: stationPane.right
            anchors.leftMargin: 24
            anchors.right: parent.right

            Label {
                id: chartTitle
                x: 20
                y: 20
                width: parent.width - 40
                text: Helper.translate("kds_statistics_today_by_hour", LanguageNotifier.language, Helper.translationRevision)
                font.weight: Font.DemiBold
                font.pixelSize: statistics.textSize(16)
            }

            Row {
                id: legend
                anchors.top: chartTitle.bottom
                anchors.topMargin: 10
                x: 20
                spacing: 24
                Repeater {
                    model: [
                        { color: statistics.ordersColor, key: "kds_statistics_orders_received",
                          top: String(statisticsState.maxHourOrders) },
                        { color: statistics.makeColor, key: "kds_statistics_average",
                          top: statistics.duration(statisticsState.maxHourMakeSeconds) }
                    ]
                    delegate: Row {
                        required property var modelData
                        spacing: 8
                        Rectangle {
                            width: 14; height: 14; radius: 3
                            color: modelData.color
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            text: Helper.translate(modelData.key, LanguageNotifier.language, Helper.translationRevision) + " (" + Helper.translate("kds_statistics_max", LanguageNotifier.language, Helper.translationRevision) + " " + modelData.top + ")"
                            color: statistics.mutedColor
                        }
                    }
                }
            }

            Item {
                id: plot
                anchors.top: legend.bottom
                anchors.topMargin: 20
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20 + hourLabelHeight

                readonly property real hourLabelHeight: statistics.textSize(12) + 8
                readonly property real slot: width / 24

                Repeater {
                    model: 5
                    delegate: Rectangle {
                        required property int index
                        width: plot.width
                        height: 1
                        y: plot.height * index / 4
                        color: statistics.gridColor
                    }
                }

                Repeater {
                    objectName: "hourBars"
                    model: statisticsState.hours
                    delegate: Item {
                        required property var modelData
                        x: modelData.hour * plot.slot
                        width: plot.slot
                        height: plot.height

                        Rectangle {
                            objectName: "ordersBar"
                            x: parent.width * 0.14
                            width: parent.width * 0.34
                            height: statisticsState.maxHourOrders > 0
                                    ? plot.height * modelData.orders / statisticsState.maxHourOrders : 0
                            anchors.bottom: parent.bottom
                            radius: 2
                            color: statistics.ordersColor
                        }
                        Rectangle {
                            objectName: "makeBar"
                            x: parent.width * 0.52
                            width: parent.width * 0.34
                            height: statisticsState.maxHourMakeSeconds > 0 && modelData.makeSeconds > 0
                                    ? plot.height * modelData.makeSeconds / statisticsState.maxHourMakeSeconds : 0
                            anchors.bottom: parent.bottom
                            radius: 2
                            color: statistics.makeColor
                        }
                        Label {
                            anchors.top: parent.bottom
                            anchors.topMargin: 6
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: String(modelData.hour).padStart(2, "0")
                            color: statistics.mutedColor
                            font.pixelSize: statistics.textSize(12)
                            elide: Text.ElideNone
                        }
                    }
                }
            }
        }
    }
}
