import QtQuick
import Kds

// The Cooking tab of the board.
OrderTabView {
    objectName: "CookingOrders"
    tab: OrderListModel.Cooking
}
