import QtQuick
import Kds

// The Delay tab of the board.
OrderTabView {
    objectName: "DelayOrders"
    tab: OrderListModel.Delay
}
