import QtQuick
import Kds

// The Ready tab of the board.
OrderTabView {
    objectName: "ReadyOrders"
    tab: OrderListModel.Ready
    isReadyTab: true
}
