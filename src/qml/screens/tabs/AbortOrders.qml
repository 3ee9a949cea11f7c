import QtQuick
import Kds

// The Abort tab of the board.
OrderTabView {
    objectName: "AbortOrders"
    tab: OrderListModel.Abort
}
