#include "order.h"

Order Order::notFound()
{
    Order order;
    order.id = QStringLiteral("-1");
    order.cid = QStringLiteral("-1");
    return order;
}
