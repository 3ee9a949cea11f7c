import QtQuick
import QtQuick.Controls
import Kds

// The all-day summary: a panel along the board's right edge listing every product still to
// make across all orders, largest count first, with how many are new and how many in
// progress. A tap on a row marks the station cards that hold it, until it is tapped again.
// The board narrows beside it and stays usable, keys included.
Rectangle {
    id: panel
    objectName: "summaryPanel"

    property AllDaySummaryModel summary: null

    signal closeRequested()

    readonly property bool dark: ThemeNotifier.isDarkMode
    readonly property color titleColor: dark ? "#EDF2F7" : "#10243C"
    readonly property color secondaryColor: dark ? "#A9B6C8" : "#4A5A70"
    readonly property color rowColor: dark ? "#23364C" : "#FFFFFF"
    readonly property string textSize: TextSizeNotifier.textSize

    function sized(base) {
        return Helper.getTextSize(base, textSize)
    }

    color: dark ? "#142438" : "#E2E8F0"
    border.width: 1
    border.color: dark ? "#2E4560" : "#CBD5E0"

    // Taps on the panel stay on the panel.
    MouseArea {
        anchors.fill: parent
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60

        Text {
            objectName: "summaryTitle"
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: Helper.translate("kds_summary_title", LanguageNotifier.language, Helper.translationRevision)
            elide: Text.ElideRight
            color: panel.titleColor
            font.pixelSize: panel.sized(22)
            font.weight: Font.Bold
        }

        Rectangle {
            id: closeButton
            objectName: "summaryCloseButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 6
            color: closeArea.pressed ? (panel.dark ? "#2E4560" : "#CBD5E0") : "transparent"

            TintedIcon {
                anchors.centerIn: parent
                size: 24
                source: "qrc:/assets/icons/close.svg"
                color: panel.titleColor
            }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                onClicked: panel.closeRequested()
            }
        }
    }

    Text {
        objectName: "summaryEmpty"
        textFormat: Text.PlainText
        visible: !!panel.summary && panel.summary.count === 0
        anchors.top: header.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: Helper.translate("kds_summary_empty", LanguageNotifier.language, Helper.translationRevision)
        color: panel.secondaryColor
        font.pixelSize: panel.sized(16)
    }

    ListView {
        id: rows
        objectName: "summaryList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        anchors.topMargin: 0
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        model: panel.summary
        ScrollIndicator.vertical: ScrollIndicator {}

        delegate: Rectangle {
            id: row
            objectName: "summaryRow"
            required property string key
            required property string name
            required property string modifiers
            required property real count
            required property real newCount
            required property real inProgressCount
            required property bool highlighted

            width: rows.width
            height: Math.max(56, texts.implicitHeight + 16)
            radius: 6
            color: highlighted ? Qt.rgba(0.88, 0.25, 0.98, 0.22) : panel.rowColor
            border.width: highlighted ? 3 : 0
            border.color: "#E040FB"

            Text {
                id: total
                objectName: "summaryCount"
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: panel.sized(22) * 2.4
                text: row.count
                color: panel.titleColor
                font.pixelSize: panel.sized(26)
                font.weight: Font.Bold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
            }

            Column {
                id: texts
                anchors.left: total.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "summaryName"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.name
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: panel.titleColor
                    font.pixelSize: panel.sized(17)
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    visible: row.modifiers !== ""
                    width: parent.width
                    text: row.modifiers
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: panel.secondaryColor
                    font.pixelSize: panel.sized(13)
                }
                Text {
                    objectName: "summarySplit"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: Helper.translate("new", LanguageNotifier.language, Helper.translationRevision) + " " + row.newCount + "  ·  "
                          + Helper.translate("in_progress", LanguageNotifier.language, Helper.translationRevision) + " " + row.inProgressCount
                    elide: Text.ElideRight
                    color: panel.secondaryColor
                    font.pixelSize: panel.sized(13)
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: panel.summary.toggleHighlight(row.key)
            }
        }
    }
}
