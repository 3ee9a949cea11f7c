/*
 * Follows log lines from DebugLog into a DebugLogModel, which shows one source at a time, and to
 * Qt's message output under the line's category. The log is one shared instance, so init() empties
 * it before each test, while models and message catchers are made anew. A model also shows lines
 * logged before it existed; a MessageCatcher has to be alive when the line is logged. The tests
 * also cover the line limit, logging from a second thread and the escaping of control characters.
 */
#include "debug/debug_log.h"
#include "debug/debug_log_model.h"
#include "debug/log_categories.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThread>

#include <memory>
#include <QtTest>

namespace {

// The method is fixed to READ, which is why the expected network text in sources_data() begins
// with that word.
DebugLog::NetworkEntry entry(const QString &url, int status, const QString &body)
{
    DebugLog::NetworkEntry e;
    e.time = QDateTime::currentDateTime();
    e.url = url;
    e.method = QStringLiteral("READ");
    e.statusCode = status;
    e.responseBody = body;
    return e;
}

QStringList texts(const DebugLogModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row), DebugLogModel::TextRole).toString());
    return result;
}

// What reached Qt's message output while it lived: "category|text" per message.
class MessageCatcher
{
public:
    // The handler applies to the whole process and the caught list is shared, so keep only one
    // catcher alive at a time. Clearing comes first, or texts from an earlier test would still be
    // there.
    MessageCatcher()
    {
        s_caught.clear();
        m_previous = qInstallMessageHandler(&MessageCatcher::catchOne);
    }
    // Puts the earlier handler back even when a failed comparison leaves the test early.
    ~MessageCatcher() { qInstallMessageHandler(m_previous); }
    QStringList caught() const { return s_caught; }

private:
    static void catchOne(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        // Messages from Qt or from other code are dropped, so they cannot upset the exact
        // comparisons. Nothing is passed on to the earlier handler.
        if (QLatin1String(context.category).startsWith(QLatin1String("kds.")))
            s_caught.append(QString::fromLatin1(context.category) + QLatin1Char('|') + text);
    }
    // Static because Qt takes a plain function as its handler, with no way to hand it an object.
    static inline QStringList s_caught;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class tst_DebugLogModel : public QObject
{
    Q_OBJECT

private slots:
    void init() { DebugLog::instance()->clear(); }
    void sources_data();
    void sources();
    void followsTheLog();
    void networkRoles();
    void bounded();
    void linesFromAnotherThread();
    void categoriesFollowTheRules_data();
    void categoriesFollowTheRules();
    void linesStayOneLine_data();
    void linesStayOneLine();
};

void tst_DebugLogModel::sources_data()
{
    QTest::addColumn<DebugLogModel::Source>("source");
    QTest::addColumn<QStringList>("expected");
    // In the order of logging, although the test logs an error between these two.
    QTest::newRow("info") << DebugLogModel::Source::Info
                          << QStringList{QStringLiteral("started"), QStringLiteral("bound")};
    QTest::newRow("error") << DebugLogModel::Source::Error << QStringList{QStringLiteral("lost")};
    QTest::newRow("network") << DebugLogModel::Source::Network
                             << QStringList{QStringLiteral("READ http://127.0.0.1/v 200")};
}

void tst_DebugLogModel::sources()
{
    QFETCH(DebugLogModel::Source, source);
    QFETCH(QStringList, expected);
    DebugLog *log = DebugLog::instance();
    log->info(lcBoard, QStringLiteral("started"));
    log->error(lcBoard, QStringLiteral("lost"));
    log->network(lcBoard, entry(QStringLiteral("http://127.0.0.1/v"), 200, QStringLiteral("{}")));
    log->info(lcBoard, QStringLiteral("bound"));

    DebugLogModel model;
    // Watches the model's signals and indexes and fails the test when they contradict each other.
    // Declared after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model);
    // The lines are in the log already, so switching the source has to fill the rows from what is
    // stored.
    model.setSource(source);
    QCOMPARE(texts(model), expected);
    QCOMPARE(model.count(), expected.size());
}

// No source is set here, so this relies on Info being the model's default.
void tst_DebugLogModel::followsTheLog()
{
    DebugLogModel model;
    QAbstractItemModelTester tester(&model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    DebugLog::instance()->info(lcBoard, QStringLiteral("one"));
    DebugLog::instance()->error(lcBoard, QStringLiteral("not for the info list"));
    DebugLog::instance()->info(lcBoard, QStringLiteral("two"));
    QCOMPARE(texts(model), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    // Three lines were logged but only two belong to this source; the error must not announce a
    // row.
    QCOMPARE(inserted.size(), 2);
}

void tst_DebugLogModel::networkRoles()
{
    DebugLogModel model;
    model.setSource(DebugLogModel::Source::Network);
    DebugLog::instance()->network(lcBoard, entry(QStringLiteral("http://127.0.0.1/langs.json"), 404,
                                        QStringLiteral("missing")));
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex index = model.index(0);
    QCOMPARE(model.data(index, DebugLogModel::UrlRole).toString(),
             QStringLiteral("http://127.0.0.1/langs.json"));
    QCOMPARE(model.data(index, DebugLogModel::StatusRole).toInt(), 404);
    QCOMPARE(model.data(index, DebugLogModel::MethodRole).toString(), QStringLiteral("READ"));
    QCOMPARE(model.data(index, DebugLogModel::ResponseRole).toString(), QStringLiteral("missing"));
    // The entry carries the current time, so only its presence can be checked.
    QVERIFY(!model.data(index, DebugLogModel::TimeRole).toString().isEmpty());
    // QML delegates reach the value by this name, so renaming the role would break them without a
    // compile error.
    QCOMPARE(model.roleNames().value(DebugLogModel::ResponseRole), QByteArray("response"));
}

void tst_DebugLogModel::bounded()
{
    DebugLogModel model;
    const int extra = 5;
    // Logs the numbers from 0 up to five past the limit. The oldest five, 0 to 4, have to go,
    // which leaves "5" in row 0 and exactly MaxLines rows.
    for (int i = 0; i < DebugLog::MaxLines + extra; ++i)
        DebugLog::instance()->info(lcBoard, QString::number(i));
    QCOMPARE(model.rowCount(), int(DebugLog::MaxLines));
    QCOMPARE(model.data(model.index(0), DebugLogModel::TextRole).toString(),
             QString::number(extra));
}

// The intake thread logs while the board reads the log: every line is kept, and the
// lists change and notify on the log's own thread only.
void tst_DebugLogModel::linesFromAnotherThread()
{
    DebugLog *log = DebugLog::instance();
    QList<QThread *> notifiedOn;
    // A direct connection runs the lambda on whichever thread emits the signal, so currentThread()
    // shows where that was. An automatic connection would be queued over to the log's thread and
    // hide a wrong one.
    const auto connection = connect(log, &DebugLog::lineAdded, log,
                                    [&notifiedOn] { notifiedOn.append(QThread::currentThread()); },
                                    Qt::DirectConnection);
    // A constexpr, so the writer's lambda can use it without capturing it.
    constexpr int Lines = 200;
    std::unique_ptr<QThread> writer(QThread::create([log] {
        for (int i = 0; i < Lines; ++i)
            log->error(lcBoard, QStringLiteral("from the intake %1").arg(i));
    }));
    writer->start();
    for (int i = 0; i < Lines; ++i)
        log->info(lcBoard, QStringLiteral("from the board %1").arg(i));
    // wait() handles no events on this thread. The retried comparison after it does, so lines
    // handed over from the writer can still arrive until all 400 are there.
    QVERIFY(writer->wait(10000));
    QTRY_COMPARE(log->lines().size(), 2 * Lines);
    // The log outlives this function and the lambda refers to a local list, so the connection must
    // not stay.
    disconnect(connection);
    // One notification for each line, from either thread: 2 * 200 = 400.
    QCOMPARE(notifiedOn.size(), 2 * Lines);
    for (QThread *thread : std::as_const(notifiedOn))
        QCOMPARE(thread, log->thread());
}

void tst_DebugLogModel::categoriesFollowTheRules_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("output");

    // Same order as the calls in the test, since the rows below cut by position: mid(1) drops the
    // intake and mid(0, 1) keeps it alone.
    const QStringList all{QStringLiteral("kds.intake|order in"),
                          QStringLiteral("kds.storage|box written"),
                          QStringLiteral("kds.terminal|posted"),
                          QStringLiteral("kds.translations|texts"),
                          QStringLiteral("kds.board|tapped"),
                          QStringLiteral("kds.app|started")};
    QTest::newRow("no rules") << QString() << all;
    QTest::newRow("intake off")
            << QStringLiteral("kds.intake.info=false") << all.mid(1);
    // Later rules win over earlier ones, so the intake line has to follow the general one.
    QTest::newRow("only the intake")
            << QStringLiteral("kds.*=false\nkds.intake.info=true") << all.mid(0, 1);
    QTest::newRow("everything off") << QStringLiteral("kds.*=false") << QStringList();
}

// A site switches an area's output with QT_LOGGING_RULES; the console keeps every line.
void tst_DebugLogModel::categoriesFollowTheRules()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, output);

    DebugLogModel model;
    model.setSource(DebugLogModel::Source::Info);
    {
        QLoggingCategory::setFilterRules(rules);
        const MessageCatcher catcher;
        DebugLog *log = DebugLog::instance();
        log->info(lcIntake, QStringLiteral("order in"));
        log->info(lcStorage, QStringLiteral("box written"));
        log->info(lcTerminal, QStringLiteral("posted"));
        log->info(lcTranslations, QStringLiteral("texts"));
        log->info(lcBoard, QStringLiteral("tapped"));
        log->info(lcApp, QStringLiteral("started"));
        // Reset before the comparison, because a failing QCOMPARE returns at once and would leave
        // the rules in force for later tests.
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(catcher.caught(), output);
    }
    // The same six texts for every data row: the rules decide what is output, not what the log
    // keeps.
    QCOMPARE(texts(model),
             QStringList({QStringLiteral("order in"), QStringLiteral("box written"),
                          QStringLiteral("posted"), QStringLiteral("texts"),
                          QStringLiteral("tapped"), QStringLiteral("started")}));
}

void tst_DebugLogModel::linesStayOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line"); // in the console and in the output alike
    QTest::newRow("plain") << QStringLiteral("ip 1.2.3.4") << QStringLiteral("ip 1.2.3.4");
    // Unescaped, this one text would look like two lines, the second passing for an error of its
    // own.
    QTest::newRow("line feed") << QStringLiteral("ip 1\nError: forged") << QStringLiteral("ip 1\\nError: forged");
    // Each of the two characters is escaped by itself, not the pair as one line end.
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("a\\u0000b");
    // Escape starts terminal control sequences; once it is written out, the rest of the sequence
    // is harmless plain text.
    QTest::newRow("escape") << QStringLiteral("\x1b[2Jx") << QStringLiteral("\\u001b[2Jx");
    QTest::newRow("delete and C1") << QString(QChar(0x7f)) + QChar(0x85) << QStringLiteral("\\u007f\\u0085");
    // Unicode's own line and paragraph separators, which can break a line just as a line feed
    // does.
    QTest::newRow("line separators") << QString(QChar(0x2028)) + QChar(0x2029) << QStringLiteral("\\u2028\\u2029");
    // Accented letters and the euro sign pass unchanged, and so does a backslash that was already
    // in the text: it is not doubled.
    QTest::newRow("other text kept") << QStringLiteral("Grill \u00e9\u20ac \\n") << QStringLiteral("Grill \u00e9\u20ac \\n");
}

// Sends the same text through info() and error() under different categories, so that both paths
// must escape it alike, in the model as well as in the output.
void tst_DebugLogModel::linesStayOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    DebugLogModel info;
    info.setSource(DebugLogModel::Source::Info);
    DebugLogModel errors;
    errors.setSource(DebugLogModel::Source::Error);
    const MessageCatcher catcher;
    DebugLog::instance()->info(lcTerminal, text);
    DebugLog::instance()->error(lcIntake, text);
    QCOMPARE(texts(info), QStringList{ line });
    QCOMPARE(texts(errors), QStringList{ line });
    QCOMPARE(catcher.caught(), (QStringList{ QStringLiteral("kds.terminal|") + line,
                                             QStringLiteral("kds.intake|") + line }));
}

QTEST_GUILESS_MAIN(tst_DebugLogModel)
#include "tst_debug_log_model.moc"
