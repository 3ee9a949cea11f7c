// The sequences the store's model check found, shrunk, played through the same path and
// compared with the same model after every step.
#include "model_check.h"
#include "model_step.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Steps = QList<ModelStep>;
Q_DECLARE_METATYPE(Steps)

class tst_StoreModelCases : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
};

void tst_StoreModelCases::sequence_data()
{
    QTest::addColumn<Steps>("steps");
    using S = ModelStep;

    QTest::newRow("partial cancellation repeating the block's hash")
            << Steps{S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 3, false, {{u"lemon"_s, 3, 90}}}}),
                     S::message(u"c1"_s, u"5001"_s, u"T1"_s, 0, {{u"b1"_s, 3, true, {{u"lemon"_s, 1, 90}}}}),
                     S::confirm(u"c1"_s, u"b1"_s)};
}

void tst_StoreModelCases::sequence()
{
    QFETCH(Steps, steps);
    const QString failure = ModelCheck::play(steps);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(tst_StoreModelCases)
#include "tst_store_model_cases.moc"
