import QtQuick

// One line of text that slides sideways when it is wider than its space: a pause, a slide to
// its end, a pause, a jump back to the start, again and again. A text that fits stays still.
Item {
    id: marquee

    property string text
    property color color: "#FFFFFF"
    property alias font: label.font
    property int slideDuration: 3000
    property int pauseDuration: 1000

    // How far the text is scrolled, and the most it can be (the width it exceeds its space by).
    readonly property real scrollOffset: -label.x
    readonly property real maxScrollOffset: Math.max(0, label.implicitWidth - width)
    readonly property bool sliding: loop.running

    // One loop at most; a new text, width or visibility starts it again from the beginning,
    // once every binding has settled (so the slide's end is the new one).
    function restartLoop() {
        loop.stop()
        label.x = 0
        if (visible && maxScrollOffset > 0)
            loop.start()
    }
    onTextChanged: settle.restart()
    onMaxScrollOffsetChanged: settle.restart()
    onVisibleChanged: settle.restart()
    Component.onCompleted: restartLoop()

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    clip: true

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        text: marquee.text
        color: marquee.color
        textFormat: Text.PlainText
        maximumLineCount: 1
        wrapMode: Text.NoWrap
    }

    // Runs the restart once the bindings have settled. A child of the marquee, so it goes with
    // it: a restart never runs on a marquee that is being destroyed.
    Timer {
        id: settle
        interval: 0
        onTriggered: marquee.restartLoop()
    }

    SequentialAnimation {
        id: loop
        loops: Animation.Infinite

        PauseAnimation { duration: marquee.pauseDuration }
        NumberAnimation {
            target: label
            property: "x"
            from: 0
            to: -marquee.maxScrollOffset
            duration: marquee.slideDuration
            // The standard ease-in curve.
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
        }
        PauseAnimation { duration: marquee.pauseDuration }
        PropertyAction { target: label; property: "x"; value: 0 }
    }
}
