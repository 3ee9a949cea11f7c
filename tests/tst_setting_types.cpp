/*
 * Pins the texts under which the setting enums are stored, since renaming a member would make
 * values already saved unreadable. namesOf() walks an enum's member table and converts each member
 * to text and back, and the tests compare the result with literal lists. A second test feeds near
 * misses to fromMemberName(), which must return an empty optional.
 */
#include "constant/setting_types.h"

#include <QtTest>

namespace {

// Every member's stored name, in declaration order, and the round trip through the text.
template<typename E>
QStringList namesOf()
{
    QStringList names;
    for (E value : EnumMembers<E>::values) {
        const QString name = memberName(value);
        const std::optional<E> back = fromMemberName<E>(name);
        // A failed round trip replaces the whole list with one marker text, so the comparison in
        // storedNames() fails and names the member concerned.
        if (!back || *back != value)
            return { QStringLiteral("<no round trip for %1>").arg(name) };
        names << name;
    }
    return names;
}

} // namespace

class tst_SettingTypes : public QObject
{
    Q_OBJECT

private slots:
    void storedNames_data();
    void storedNames();
    void otherTextsMatchNoMember_data();
    void otherTextsMatchNoMember();
};

void tst_SettingTypes::storedNames_data()
{
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("expected");

    const auto list = [](std::initializer_list<const char *> names) {
        QStringList result;
        for (const char *name : names)
            result << QString::fromLatin1(name);
        return result;
    };
    // Order counts as well as spelling: swapping "automatic" and "manual" in the enum would fail
    // this row.
    QTest::newRow("ReceiveTypes") << namesOf<ReceiveTypes>() << list({ "automatic", "manual" });
    QTest::newRow("PositionTypes") << namesOf<PositionTypes>() << list({ "left", "right" });
    QTest::newRow("ManagementTypes") << namesOf<ManagementTypes>()
                                     << list({ "single", "bulk", "singleBulk" });
    QTest::newRow("ShowTypes") << namesOf<ShowTypes>() << list({ "click", "auto", "off" });
    QTest::newRow("ScrollType") << namesOf<ScrollType>() << list({ "horizontal", "vertical" });
    QTest::newRow("SendNotfToTerminal") << namesOf<SendNotfToTerminal>() << list({ "enabled", "disabled" });
    QTest::newRow("ErrorType") << namesOf<ErrorType>() << list({ "version", "languages", "translations" });
}

void tst_SettingTypes::storedNames()
{
    QFETCH(QStringList, actual);
    QFETCH(QStringList, expected);
    QCOMPARE(actual, expected);
}

// Each text is close to a real ShowTypes name, or would pass in a lenient lookup that trimmed,
// ignored case or accepted an index.
void tst_SettingTypes::otherTextsMatchNoMember_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("C++ spelling of auto") << QStringLiteral("auto_");
    QTest::newRow("capitalised") << QStringLiteral("Auto");
    QTest::newRow("padded") << QStringLiteral(" click");
    QTest::newRow("qualified") << QStringLiteral("ShowTypes.click");
    QTest::newRow("index") << QStringLiteral("0");
}

void tst_SettingTypes::otherTextsMatchNoMember()
{
    QFETCH(QString, text);
    QVERIFY(!fromMemberName<ShowTypes>(text));
    QVERIFY(!fromMemberName<ReceiveTypes>(text));
    QVERIFY(!fromMemberName<ManagementTypes>(text));
    QVERIFY(!fromMemberName<ScrollType>(text));
}

// No window system is needed; this main creates only a QCoreApplication.
QTEST_GUILESS_MAIN(tst_SettingTypes)
#include "tst_setting_types.moc"
