import QtQuick
import QtCharts

// The same chart with the Qt Charts module: one bar series with two sets over 24 hours, a
// second value axis for the make time.
Rectangle {
    id: root
    width: 1100
    height: 560
    color: "#23364C"

    ChartView {
        anchors.fill: parent
        antialiasing: true
        backgroundColor: "#23364C"
        legend.visible: false
        BarCategoryAxis {
            id: hours
            categories: ["00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11",
                         "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23"]
            labelsColor: "#A0AEC0"
        }
        ValueAxis { id: ordersAxis; min: 0; max: 9; labelsColor: "#A0AEC0" }
        BarSeries {
            axisX: hours
            axisY: ordersAxis
            BarSet { color: "#3F8DFD"; values: [0, 0, 0, 0, 0, 0, 0, 2, 4, 4, 2, 4, 9, 7, 5, 3, 2, 4, 6, 8, 7, 4, 2, 0] }
            BarSet { color: "#2CB16D"; values: [0, 0, 0, 0, 0, 0, 0, 2.2, 7.1, 5.2, 6.6, 9, 5.9, 5, 4.5, 4.1, 4, 4.3, 6.6, 7.8, 7.3, 5.2, 3.6, 0] }
        }
    }
}
