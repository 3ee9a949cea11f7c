// The README as a new user reads it beside the screen: the tabs it names are the tabs the
// board shows, by the labels of the bundled English texts.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#ifndef KDS_SOURCE_DIR
#error "KDS_SOURCE_DIR must name the source folder"
#endif

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_Readme : public QObject
{
    Q_OBJECT

private slots:
    void tabNamesAreTheScreens();
};

void tst_Readme::tabNamesAreTheScreens()
{
    const QString readme = readText(QStringLiteral(KDS_SOURCE_DIR "/README.md"));
    QVERIFY(!readme.isEmpty());
    const QJsonArray texts = QJsonDocument::fromJson(
            readText(QStringLiteral(KDS_SOURCE_DIR "/assets/translations/kitchen_app.json")).toUtf8())
                                     .array();
    // The tab bar's labels, in tab order.
    const QStringList keys{ QStringLiteral("kds_all_orders"), QStringLiteral("kds_preparing"),
                            QStringLiteral("kds_delay"), QStringLiteral("kds_abort"),
                            QStringLiteral("kds_ready") };
    QStringList labels;
    for (const QString &key : keys) {
        for (const QJsonValue &entry : texts) {
            if (entry[QStringLiteral("key")].toString() == key)
                labels.append(entry[QStringLiteral("langs")][QStringLiteral("en")].toString());
        }
    }
    QCOMPARE(labels.size(), keys.size());

    // The board's description lists them in their order.
    const qsizetype start = readme.indexOf(QStringLiteral("Five tabs:"));
    QVERIFY(start >= 0);
    const QString sentence = readme.mid(start, readme.indexOf(QLatin1Char('.'), start) - start)
                                     .simplified();
    qsizetype at = 0;
    for (const QString &label : labels) {
        const qsizetype found = sentence.indexOf(label, at);
        QVERIFY2(found >= 0, qPrintable(label + QStringLiteral(" missing from: ") + sentence));
        at = found + label.size();
    }

    // Every "... tab" it mentions is one of them.
    static const QRegularExpression mention(QStringLiteral("\\b([A-Z][a-z]+(?: [a-z]+)?) tabs?\\b(?!:)"));
    static const QRegularExpression listed(QStringLiteral("\\b([A-Z][a-z]+(?: [a-z]+)?)(?:,| and)"));
    const QString text = readme.simplified();
    for (auto match = mention.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        QVERIFY2(labels.contains(m.captured(1)), qPrintable(m.captured(0)));
        // Names listed before it ("the All orders, Cooking and Delayed tabs").
        const qsizetype from = text.lastIndexOf(QLatin1Char('.'), m.capturedStart()) + 1;
        const QString before = text.mid(from, m.capturedStart() - from);
        const qsizetype list = std::max(before.lastIndexOf(QStringLiteral(" the ")),
                                        before.lastIndexOf(QStringLiteral("On ")));
        if (list < 0)
            continue;
        for (auto name = listed.globalMatch(before.mid(list)); name.hasNext();) {
            const QString word = name.next().captured(1);
            QVERIFY2(labels.contains(word), qPrintable(word + QStringLiteral(" in: ") + m.captured(0)));
        }
    }
}

QTEST_GUILESS_MAIN(tst_Readme)
#include "tst_readme.moc"
