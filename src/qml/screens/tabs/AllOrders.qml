import QtQuick
import Kds

// The All tab of the board.
OrderTabView {
    objectName: "AllOrders"
    tab: OrderListModel.All
}
