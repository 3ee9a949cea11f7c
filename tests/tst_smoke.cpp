/*
 * Checks that the order standing for "not found" has cid "-1".
 */
#include "models/order.h"

#include <QtTest>

class tst_Smoke : public QObject
{
    Q_OBJECT
private slots:
    void notFound() { QCOMPARE(Order::notFound().cid, QStringLiteral("-1")); }
};

QTEST_GUILESS_MAIN(tst_Smoke)
#include "tst_smoke.moc"
