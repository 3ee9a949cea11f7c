import QtQuick
import QtQuick.Window
import Kds

// A station card of the vertical board: 40 % of the window wide, its rows one below the
// other, growing with them; no scrolling of its own.
StationWidget {
    objectName: "verticalStationWidget"
    scrollable: false
    width: (Window.window ? Window.window.width : 1280) * 40 / 100
}
