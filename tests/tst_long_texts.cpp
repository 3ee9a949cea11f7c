// Texts of any length from a POS: the board draws a bounded copy of every name, note and
// header line, on the cards, the all-day summary and the new-order notice, while the stored
// order keeps the whole text.
#include "board_fixture.h"
#include "free_port.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "home_window.h"
#include "models/shown_text.h"
#include "notifiers/cooking_clock.h"
#include "notifiers/main/my_app_state.h"
#include "notifiers/order_notifier.h"
#include "screens/notify_state.h"
#include "store_fixtures.h"

#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(KdsPlugin)

using namespace StoreFixtures;

namespace {

// Longer than any text the board should lay out, short enough for the test to stay quick
// when it does lay it out.
constexpr qsizetype LongLength = 100 * 1024;

QString longText(QChar c)
{
    return QString(LongLength, c);
}

// One order whose every text a POS sends is long, each with its own letter.
Order longOrder()
{
    OrderProductPtr p = line(QStringLiteral("l1"), ProductStatus::new_, 2, 300);
    p->name = longText(QLatin1Char('n'));
    p->portionSize = longText(QLatin1Char('p'));
    p->cookingNote = longText(QLatin1Char('c'));
    p->modifiers = {Modifier{longText(QLatin1Char('k')), {Ingredient{longText(QLatin1Char('i')), true}}}};
    Station s = station(QStringLiteral("s1"), {p});
    s.name = longText(QLatin1Char('s'));
    s.comment = longText(QLatin1Char('m'));
    Order o = order(QStringLiteral("L1"), QStringLiteral("L1"), {s});
    o.waiterName = longText(QLatin1Char('w'));
    o.tableName = longText(QLatin1Char('t'));
    o.orderNumber = longText(QLatin1Char('o'));
    o.dailyId = longText(QLatin1Char('d'));
    return o;
}

void collectTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput")
        || item->inherits("QQuickTextEdit"))
        found.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, found);
}

// A drawn text joins at most a few bounded pieces with its label.
constexpr qsizetype MaxDrawn = 3 * ShownText::MaxLength;

} // namespace

class tst_LongTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void bounded_data();
    void bounded();
    void sameShown_data();
    void sameShown();
    void boardDrawsBoundedTexts();
    void noticeNamesAreBounded();

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<MyAppState> m_state;
};

void tst_LongTexts::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    QVERIFY(StorageHelper::instance()->open(m_dataDir.path()));
    m_state = std::make_unique<MyAppState>();
    Helper::addressDiscovery().setBindAddress(QStringLiteral("127.0.0.1"));
    QTRY_VERIFY(m_state->ordersLoaded());
    QVERIFY(BoardFixture::loadBundledTranslations());
    StorageHelper *storage = StorageHelper::instance();
    storage->setKitLanguage(QStringLiteral("en"));
    storage->setManagementType(QStringLiteral("singleBulk"));
    storage->setSendNotfToTerminal(QStringLiteral("disabled"));
    storage->setShowType(QStringLiteral("off"));
    m_state->orderNotifier()->cookingClock()->stop();
    const quint16 port = freePort();
    QVERIFY(port != 0);
    Helper::setIntakePort(port);
}

void tst_LongTexts::cleanupTestCase()
{
    m_state.reset();
    StorageHelper::instance()->close();
}

void tst_LongTexts::bounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString full(ShownText::MaxLength, QLatin1Char('a'));
    const QString cut = QString(ShownText::MaxLength - 1, QLatin1Char('a')) + QChar(0x2026);
    const QString smile = QStringLiteral("\U0001F600");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("Grill") << QStringLiteral("Grill");
    QTest::newRow("exactly the bound") << full << full;
    QTest::newRow("one over") << full + QLatin1Char('b') << cut;
    QTest::newRow("a megabyte") << QString(1024 * 1024, QLatin1Char('a')) << cut;
    // The last kept unit would be the first half of a pair: the pair goes whole.
    const QString beforePair(ShownText::MaxLength - 2, QLatin1Char('a'));
    QTest::newRow("pair at the cut") << beforePair + smile + smile
                                     << beforePair + QChar(0x2026);
    // A pair that ends just before the cut stays.
    const QString pairKept(ShownText::MaxLength - 3, QLatin1Char('a'));
    QTest::newRow("pair before the cut") << pairKept + smile + smile
                                         << pairKept + smile + QChar(0x2026);
}

void tst_LongTexts::bounded()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString shown = ShownText::bounded(text);
    QCOMPARE(shown, expected);
    QVERIFY(shown.size() <= ShownText::MaxLength);
}

void tst_LongTexts::sameShown_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");

    const QString full(ShownText::MaxLength, QLatin1Char('a'));
    QTest::newRow("short, equal") << QStringLiteral("Grill") << QStringLiteral("Grill");
    QTest::newRow("short, different") << QStringLiteral("Grill") << QStringLiteral("Grilm");
    QTest::newRow("whole and cut") << full << full + QLatin1Char('b');
    QTest::newRow("differ past the bound") << full + QLatin1Char('b') << full + QLatin1Char('c');
    QTest::newRow("differ before the bound")
            << QLatin1Char('b') + full << QLatin1Char('c') + full;
    const QString beforePair(ShownText::MaxLength - 2, QLatin1Char('a'));
    QTest::newRow("pair at the cut") << beforePair + QStringLiteral("\U0001F600\U0001F600")
                                     << beforePair + QStringLiteral("\U0001F600\U0001F601");
}

void tst_LongTexts::sameShown()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const bool expected = ShownText::bounded(a) == ShownText::bounded(b);
    QCOMPARE(ShownText::sameShown(a, b), expected);
    QCOMPARE(ShownText::sameShown(b, a), expected);
}

// An order as the intake takes it in: every text on the cards and the summary is bounded,
// the board still answers a tap, and the stored order keeps the whole texts.
void tst_LongTexts::boardDrawsBoundedTexts()
{
    HomeWindow window;
    QVERIFY2(window.show(), qPrintable(window.error()));
    OrderNotifier *store = m_state->orderNotifier();
    const Order sent = longOrder();
    store->acceptOrderr(sent);
    QQuickItem *view = HomeWindow::named(window.home(), QStringLiteral("AllOrders"));
    QTRY_COMPARE(view->property("orders").value<QObject *>()->property("count").toInt(), 1);

    window.tap(HomeWindow::named(window.home(), QStringLiteral("summaryButton")));
    QQuickItem *panel = HomeWindow::named(window.home(), QStringLiteral("summaryPanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    QTRY_VERIFY(HomeWindow::named(panel, QStringLiteral("summaryRow")));

    QList<QQuickItem *> texts;
    collectTexts(window.window()->contentItem(), texts);
    // The long texts reach the screen, each cut: every letter of the order is seen.
    QString seen;
    for (QQuickItem *text : std::as_const(texts)) {
        const QString shown = text->property("text").toString();
        QVERIFY2(shown.size() <= MaxDrawn,
                 qPrintable(QStringLiteral("%1 draws %2 characters")
                                    .arg(text->objectName()).arg(shown.size())));
        seen += shown;
    }
    for (const char letter : {'n', 'c', 'k', 'i', 's', 'm', 'w', 't', 'o', 'd'}) {
        const QString run(ShownText::MaxLength / 2, QChar::fromLatin1(letter));
        QVERIFY2(seen.contains(run) || seen.contains(run.toUpper()),
                 qPrintable(QStringLiteral("no text shows the %1s").arg(QChar::fromLatin1(letter))));
    }

    const QList<Order> &kept = store->getOrders();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().stations.first().name, sent.stations.first().name);
    QCOMPARE(kept.first().stations.first().orderProducts.first()->name,
             sent.stations.first().orderProducts.first()->name);
    QCOMPARE(kept.first().waiterName, sent.waiterName);

    store->updateList({});
    store->clearNotificationStations();
}

void tst_LongTexts::noticeNamesAreBounded()
{
    OrderNotifier *store = m_state->orderNotifier();
    NotifyState notice;
    notice.setStore(store);
    Order sent = longOrder();
    Order second = sent;
    second.id = QStringLiteral("L2");
    second.stations.first().name = QStringLiteral("\U0001F600").repeated(LongLength);
    // Alike as far as the notice draws it: no tile of its own.
    Order alike = sent;
    alike.id = QStringLiteral("L3");
    alike.stations.first().name += QLatin1Char('2');
    store->acceptOrderr(sent);
    store->acceptOrderr(second);
    store->acceptOrderr(alike);
    notice.refresh();
    const QVariantList tiles = notice.stations();
    QCOMPARE(tiles.size(), 2);
    for (const QVariant &tile : tiles) {
        const QString name = tile.toMap().value(QStringLiteral("name")).toString();
        QVERIFY(name.size() <= ShownText::MaxLength);
        QVERIFY(name.size() >= ShownText::MaxLength / 2);
        QVERIFY(!name.at(name.size() - 2).isHighSurrogate());
    }
    QCOMPARE(store->notificationStations().first().name, sent.stations.first().name);
    store->updateList({});
    store->clearNotificationStations();
}

QTEST_MAIN(tst_LongTexts)
#include "tst_long_texts.moc"
