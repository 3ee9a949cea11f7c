/*
 * Exercises Translations, TranslationService and the storage behind them, from a lookup in the
 * built-in table to a full download. Most tests set a route on a local FakeHttpServer, start a
 * request through one of the three blocking helpers, and then compare the answer with what
 * StorageHelper and DebugLog hold. Those two are shared singletons, so init and cleanup open,
 * clear and close them around each test row. The last two tests leave the server aside and check
 * the translation files bundled as resources, also against the QML screens.
 */
#include "fake_http_server.h"

#include "debug/debug_log.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "translations/translation_service.h"
#include "translations/translations.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Yields an empty object when the text does not parse or holds an array, so a typing error in test
// data shows up later as a failed comparison and not here.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Like object(), but for a top-level array; anything else gives an empty array.
QJsonArray array(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

// The second entry carries a further member, "flag", which languages() uses to show that the
// stored JSON keeps more than the parsed Language list compares.
const QByteArray TwoLanguages =
        R"([{"name":"en","title":"English","active":true},
            {"name":"az","title":"Azərbaycan","active":false,"flag":"az.svg"}])";

} // namespace

class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtInTable();
    void builtInLookup_data();
    void builtInLookup();
    void translatedText_data();
    void translatedText();

    void version();
    void versionFailure_data();
    void versionFailure();
    void versionTimesOut();
    void versionUnreachable();

    void languages();
    void languagesFailure_data();
    void languagesFailure();

    void download();
    void downloadAfterVersionFailure();
    void downloadStopsAtWrongShape_data();
    void downloadStopsAtWrongShape();
    void downloadFailure_data();
    void downloadFailure();
    void downloadTimesOut();

    void contextGoneStillStores();
    void baseAddress_data();
    void baseAddress();
    void bundledSet();
    void bundledSetCoversScreens();

private:
    // These three helpers turn the callback interface into plain return values by running the
    // event loop until the answer arrives or five seconds pass.
    QString fetchVersion();
    std::optional<QList<Language>> fetchLanguages();
    bool download(const QString &version);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<Translations> m_translations;
};

// Runs before every test function and every data row. The storage is opened before Translations
// receives it, and the server listens before its address is used, because the base address
// contains the port being listened on. The en_US locale keeps results independent of the machine
// running the tests.
void tst_Translations::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(StorageHelper::instance()->open(m_dir->path()));
    DebugLog::instance()->clear();
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->listen());
    m_translations = std::make_unique<Translations>(StorageHelper::instance());
    QVERIFY(m_translations->setBaseUrl(m_server->baseUrl()));
    m_translations->service().setLocale(QLocale(QStringLiteral("en_US")));
}

// Takes things down in reverse order: Translations goes first because it was given the storage and
// points at the server, and the directory goes last because the storage was opened in it.
void tst_Translations::cleanup()
{
    m_translations.reset();
    m_server.reset();
    StorageHelper::instance()->close();
    m_dir.reset();
}

QString tst_Translations::fetchVersion()
{
    // Stays empty until the callback runs, which lets the wait tell an answer that is an empty
    // string from no answer at all.
    std::optional<QString> result;
    m_translations->getTranslatorVersionFromApi(this, [&](const QString &v) { result = v; });
    // The marker differs from "-1", the value Translations reports for a failed request, so a
    // callback that does not come cannot pass as a reported failure.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
        return QStringLiteral("<no answer>");
    return *result;
}

std::optional<QList<Language>> tst_Translations::fetchLanguages()
{
    // An empty optional is itself a valid answer here, meaning the request failed, so a separate
    // flag has to record that the callback ran.
    bool done = false;
    std::optional<QList<Language>> result;
    m_translations->getLanguages(this, [&](std::optional<QList<Language>> list) {
        result = list;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        qWarning("no answer to the language request");
    return result;
}

bool tst_Translations::download(const QString &version)
{
    // The optional separates "not answered yet" from an answer of false; a plain bool would end
    // the wait too early or not at all.
    std::optional<bool> result;
    m_translations->downloadTranslations(version, this, [&](bool ok) { result = ok; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
        return false;
    return *result;
}

// Pins the shape of the built-in table: two languages, us_US first, with the same ten keys in the
// same order. A new key has to be added to both languages and to the count below. The order of the
// languages matters too, since bundledSet() takes the first table as the English one.
void tst_Translations::builtInTable()
{
    const auto &tables = TranslationService::keys();
    QCOMPARE(tables.size(), 2);
    QCOMPARE(tables.at(0).first, QStringLiteral("us_US"));
    QCOMPARE(tables.at(1).first, QStringLiteral("az_AZ"));
    QStringList english;
    QStringList azerbaijani;
    for (const auto &entry : tables.at(0).second)
        english.append(entry.first);
    for (const auto &entry : tables.at(1).second)
        azerbaijani.append(entry.first);
    QCOMPARE(english.size(), 10);
    // Comparing the lists, not sets, makes a different key order fail as well.
    QCOMPARE(english, azerbaijani);
}

// Each row gives a device locale, a key and the expected text. An exact locale match is not
// required: az_IR still finds the Azerbaijani table through its language, while ru_RU and C have
// no table and end at us_US.
void tst_Translations::builtInLookup_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("az_AZ device") << "az_AZ" << "kds_retry" << QStringLiteral("Yenidən yoxla");
    QTest::newRow("az_AZ device, long text")
            << "az_AZ" << "kds_please_wait" << QStringLiteral("Zəhmət olmazsa, gözləyin");
    QTest::newRow("en_US device") << "en_US" << "kds_retry" << "Retry";
    QTest::newRow("en_GB device") << "en_GB" << "kds_save" << "Save";
    QTest::newRow("ru_RU device falls back to us_US") << "ru_RU" << "kds_continue" << "Continue";
    QTest::newRow("Azerbaijani in another country: language table")
            << "az_IR" << "kds_kit_name" << QStringLiteral("Kit adı");
    QTest::newRow("C locale") << "C" << "kds_kit_details" << "Kit details";
    // A key that the table lacks comes back unchanged, whichever language was chosen, and so does
    // the empty key.
    QTest::newRow("key outside the table, en") << "en_US" << "kds_settings" << "kds_settings";
    QTest::newRow("key outside the table, az") << "az_AZ" << "kds_settings" << "kds_settings";
    QTest::newRow("empty key") << "az_AZ" << "" << "";
}

void tst_Translations::builtInLookup()
{
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // The braces are needed: with parentheses this line would declare a function taking a QLocale
    // parameter named locale.
    const TranslationService service{QLocale(locale)};
    QCOMPARE(service.translate(key), expected);
}

// The rows spell out the lookup order: first the stored record's text in the kit language, then
// the built-in text for the device locale, and last the key itself. The kit language and the
// device locale are separate inputs, and the built-in step looks at the device alone.
void tst_Translations::translatedText_data()
{
    QTest::addColumn<QString>("deviceLocale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("record"); // "" for none
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    QTest::newRow("record, kit language")
            << "en_US" << "kds_ready" << QByteArray(R"({"en":"Ready","az":"Hazırdır"})") << "az"
            << QStringLiteral("Hazırdır");
    // The built-in English text for this key is "Retry", so "Try again" can come only from the
    // record.
    QTest::newRow("record replaces the built-in text")
            << "en_US" << "kds_retry" << QByteArray(R"({"en":"Try again"})") << "en"
            << "Try again";
    // The kit language is en, yet the Azerbaijani text is expected, because without a record the
    // device locale decides.
    QTest::newRow("no record: built-in follows the device, not the kit language")
            << "az_AZ" << "kds_retry" << QByteArray() << "en" << QStringLiteral("Yenidən yoxla");
    QTest::newRow("no record: English device") << "en_US" << "kds_retry" << QByteArray() << "az"
                                               << "Retry";
    QTest::newRow("no record, no built-in: the key")
            << "en_US" << "kds_settings" << QByteArray() << "en" << "kds_settings";
    // The record does hold a text, but in az. It is not used as a substitute for en; the lookup
    // moves on to the built-in "Retry".
    QTest::newRow("record without the kit language: built-in text")
            << "en_US" << "kds_retry" << QByteArray(R"({"az":"Təkrar"})") << "en" << "Retry";
    QTest::newRow("record without the kit language: the key")
            << "en_US" << "kds_close" << QByteArray(R"({"az":"Bağla"})") << "en" << "kds_close";
    // A JSON null counts as no text, and with no built-in entry for kds_close the key is what
    // remains.
    QTest::newRow("record with a null text: the key")
            << "en_US" << "kds_close" << QByteArray(R"({"en":null})") << "en" << "kds_close";
    // A number is not treated like null: 5 is converted and shown as "5".
    QTest::newRow("record with a number: its text form")
            << "en_US" << "kds_close" << QByteArray(R"({"en":5})") << "en" << "5";
    // The test body stores a kit name before each lookup. That value must not surface when its
    // setting's name is used as a translation key.
    QTest::newRow("a setting of the same name is not a record")
            << "en_US" << "kitName" << QByteArray() << "en" << "kitName";
}

void tst_Translations::translatedText()
{
    QFETCH(QString, deviceLocale);
    QFETCH(QString, key);
    QFETCH(QByteArray, record);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    StorageHelper::instance()->setKitName(QStringLiteral("Hot kitchen"));
    // An empty column means that no record is written at all, which is a different case from a
    // record lacking the language.
    if (!record.isEmpty())
        StorageHelper::instance()->setTranslation(key, object(record));
    m_translations->service().setLocale(QLocale(deviceLocale));
    QCOMPARE(m_translations->getTranslatedText(key, language), expected);
}

// The good case for the version file: one plain GET, the string handed over unchanged, and one
// network entry in the debug log.
void tst_Translations::version()
{
    m_server->setRoute(QStringLiteral("/version.json"), 200, R"({"version":"2.1.7"})");
    QCOMPARE(fetchVersion(), QStringLiteral("2.1.7"));

    const auto requests = m_server->requestsFor(QStringLiteral("/version.json"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    // Unlike the download of the texts, the version request carries no query.
    QVERIFY(requests.first().query.isEmpty());

    const auto entries = DebugLog::instance()->networkEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().url, m_server->baseUrl().toString() + QStringLiteral("/version.json"));
    // The log entry names the method READ although the request on the wire is a GET.
    QCOMPARE(entries.first().method, QStringLiteral("READ"));
    QCOMPARE(entries.first().statusCode, 200);
    QCOMPARE(entries.first().responseBody, QStringLiteral(R"({"version":"2.1.7"})"));
}

// Covers the three stages at which the answer can be refused: the HTTP status, the JSON parsing,
// and the type of the "version" member. The last column is a fragment that the logged error has to
// contain, so each row also proves which stage refused it.
void tst_Translations::versionFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errorPart");

    // The body would be acceptable with status 200, so the status alone has to cause the failure.
    QTest::newRow("404") << 404 << QByteArray(R"({"version":"2"})") << "404";
    QTest::newRow("500") << 500 << QByteArray("oops") << "500";
    QTest::newRow("not JSON") << 200 << QByteArray("version 2") << "not JSON";
    QTest::newRow("an array") << 200 << QByteArray(R"(["2"])") << "not a JSON object";
    // The number 2 is not converted to text; only a JSON string counts as a version.
    QTest::newRow("version is a number") << 200 << QByteArray(R"({"version":2})") << "version";
    QTest::newRow("version missing") << 200 << QByteArray(R"({"v":"2"})") << "version";
    QTest::newRow("empty body") << 200 << QByteArray() << "not JSON";
}

void tst_Translations::versionFailure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, errorPart);

    m_server->setRoute(QStringLiteral("/version.json"), status, body);
    // Whatever went wrong, the caller still gets its callback, with "-1" in place of a version.
    QCOMPARE(fetchVersion(), QStringLiteral("-1"));

    const auto lines = DebugLog::instance()->lines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().kind, DebugLog::Kind::Info);
    QVERIFY2(lines.first().text.contains(errorPart), qPrintable(lines.first().text));

    const auto entries = DebugLog::instance()->networkEntries();
    QCOMPARE(entries.size(), 1);
    // The entry keeps the real status, so a 200 with an unusable body is logged as 200 and only
    // its text shows the error.
    QCOMPARE(entries.first().statusCode, status);
    // The error text, then the stack trace.
    QVERIFY(entries.first().responseBody.startsWith(lines.first().text + QLatin1Char('\n')));
}

// The route takes the request and does not answer, so only the timeout can end it. With 300 ms
// set, the failure must arrive well inside the five seconds of fetchVersion(), which would
// otherwise return its own marker and fail the comparison.
void tst_Translations::versionTimesOut()
{
    FakeHttpServer::Route silent;
    silent.silent = true;
    m_server->setRoute(QStringLiteral("/version.json"), silent);
    m_translations->setTimeouts({300, 300, 300});
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(fetchVersion(), QStringLiteral("-1"));
    // The bound is below 300 to leave room for a timer that fires slightly early, yet high enough
    // to rule out an immediate failure.
    QVERIFY(timer.elapsed() >= 250);
    QVERIFY(DebugLog::instance()->lines().first().text.contains(QStringLiteral("300 ms")));
}

// Listening briefly and closing again yields a local port that was free a moment ago, so the
// connection is refused and does not have to time out.
void tst_Translations::versionUnreachable()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The port must be read before close(), since a server that is not listening reports 0.
    const quint16 port = closed.serverPort();
    closed.close();
    m_translations->setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    QCOMPARE(fetchVersion(), QStringLiteral("-1"));
    QCOMPARE(DebugLog::instance()->networkEntries().size(), 1);
    // No HTTP response arrived, so there is no status to log and the entry holds 0.
    QCOMPARE(DebugLog::instance()->networkEntries().first().statusCode, 0);
}

// The answer is used in two forms: the caller gets parsed Language values, and the storage gets
// the raw array.
void tst_Translations::languages()
{
    m_server->setRoute(QStringLiteral("/langs.json"), 200, TwoLanguages);
    const auto result = fetchLanguages();
    QVERIFY(result.has_value());
    const QList<Language> expected = {{QStringLiteral("en"), QStringLiteral("English"), true},
                                      {QStringLiteral("az"), QStringLiteral("Azərbaycan"), false}};
    QCOMPARE(*result, expected);
    // Stored exactly as received, further members included.
    QCOMPARE(StorageHelper::instance()->getLanguagesJson(), array(TwoLanguages));
    const auto entries = DebugLog::instance()->networkEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().method, QStringLiteral("READ"));
    QCOMPARE(entries.first().statusCode, 200);
}

// A list is accepted or refused as a whole. Two rows start with a valid English entry followed by
// a bad one, and even then no partial list may come out. The text "true" does not pass for the
// boolean.
void tst_Translations::languagesFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("500") << 500 << TwoLanguages;
    QTest::newRow("not JSON") << 200 << QByteArray("[{");
    QTest::newRow("an object") << 200 << QByteArray(R"({"name":"en"})");
    QTest::newRow("element not an object") << 200 << QByteArray(R"([{"name":"en","title":"E","active":true}, "az"])");
    QTest::newRow("active missing half-way")
            << 200 << QByteArray(R"([{"name":"en","title":"E","active":true},{"name":"az","title":"A"}])");
    QTest::newRow("active a text") << 200 << QByteArray(R"([{"name":"en","title":"E","active":"true"}])");
}

void tst_Translations::languagesFailure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // Stored beforehand so that the test can tell "left alone" from "cleared"; with empty storage
    // both would look the same.
    const QJsonArray earlier = array(R"([{"name":"ru","title":"Русский","active":true}])");
    StorageHelper::instance()->setLanguages(earlier);
    m_server->setRoute(QStringLiteral("/langs.json"), status, body);

    QVERIFY(!fetchLanguages().has_value());
    QCOMPARE(StorageHelper::instance()->getLanguagesJson(), earlier);
    const auto lines = DebugLog::instance()->lines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().kind, DebugLog::Kind::Info);
    // A failed language request leaves one Info line but no network entry, whereas a failed
    // version request leaves both.
    QVERIFY(DebugLog::instance()->networkEntries().isEmpty());
}

// The good case for the texts, followed from the request to the lookup. Two records arrive, and
// the version passed in ends up both in the query and in the storage.
void tst_Translations::download()
{
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), 200,
                       R"([{"key":"kds_ready","langs":{"en":"Ready","az":"Hazırdır"}},
                           {"key":"kds_retry","langs":{"en":"Again"}}])");
    // This older record has no az text, so the lookup further down can find "Hazırdır" only if the
    // download replaced it.
    StorageHelper::instance()->setTranslation(QStringLiteral("kds_ready"), object(R"({"en":"Old"})"));
    QSignalSpy changed(m_translations.get(), &Translations::translationsChanged);
    // Read before the download, because the check is that the number grows, not that it reaches a
    // certain value.
    const int revision = m_translations->revision();

    QVERIFY(download(QStringLiteral("3.0")));

    const auto requests = m_server->requestsFor(QStringLiteral("/kitchen_app.json"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query, QStringLiteral("v=3.0"));
    QCOMPARE(StorageHelper::instance()->getTranslateVersion(), QStringLiteral("3.0"));
    QCOMPARE(m_translations->getTranslatedText(QStringLiteral("kds_ready"), QStringLiteral("az")),
             QStringLiteral("Hazırdır"));
    // The built-in text for this key is "Retry", so "Again" shows that the downloaded record takes
    // precedence.
    QCOMPARE(m_translations->getTranslatedText(QStringLiteral("kds_retry"), QStringLiteral("en")),
             QStringLiteral("Again"));
    // Two records were stored, but the signal comes once for the whole download.
    QCOMPARE(changed.size(), 1);
    QVERIFY(m_translations->revision() > revision);
    QCOMPARE(DebugLog::instance()->networkEntries().size(), 1);
    QCOMPARE(DebugLog::instance()->networkEntries().first().url,
             m_server->baseUrl().toString() + QStringLiteral("/kitchen_app.json?v=3.0"));
}

// A failed version request hands on "-1", and the download must still work with it. The query then
// carries a fixed fallback version in place of "-1".
void tst_Translations::downloadAfterVersionFailure()
{
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), 200,
                       R"([{"key":"kds_ready","langs":{"en":"Ready"}}])");
    QVERIFY(download(QStringLiteral("-1")));
    QCOMPARE(m_server->requestsFor(QStringLiteral("/kitchen_app.json")).first().query,
             QStringLiteral("v=1.5.93"));
    // What is stored is the version as obtained, not the one sent.
    QCOMPARE(StorageHelper::instance()->getTranslateVersion(), QStringLiteral("-1"));
    QCOMPARE(m_translations->getTranslatedText(QStringLiteral("kds_ready"), QStringLiteral("en")),
             QStringLiteral("Ready"));
}

// Each row is one malformed element that the test places between two good ones: the key must be a
// string, langs must be an object, and the element itself must be an object.
void tst_Translations::downloadStopsAtWrongShape_data()
{
    QTest::addColumn<QByteArray>("badElement");
    QTest::newRow("key is a number") << QByteArray(R"({"key":7,"langs":{"en":"Seven"}})");
    QTest::newRow("key missing") << QByteArray(R"({"langs":{"en":"Seven"}})");
    QTest::newRow("langs is a text") << QByteArray(R"({"key":"kds_seven","langs":"Seven"})");
    QTest::newRow("element is a text") << QByteArray(R"("kds_seven")");
}

// Records are stored one by one, with no rollback. For the list one, bad, three, the version and
// kds_one stay stored, the bad element ends the run, and kds_three is not reached, although the
// result is false.
void tst_Translations::downloadStopsAtWrongShape()
{
    QFETCH(QByteArray, badElement);
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), 200,
                       R"([{"key":"kds_one","langs":{"en":"One"}},)" + badElement
                               + R"(,{"key":"kds_three","langs":{"en":"Three"}}])");
    QVERIFY(!download(QStringLiteral("4.2")));
    QCOMPARE(StorageHelper::instance()->getTranslateVersion(), QStringLiteral("4.2"));
    QVERIFY(StorageHelper::instance()->getTranslation(QStringLiteral("kds_one")).has_value());
    QVERIFY(!StorageHelper::instance()->getTranslation(QStringLiteral("kds_three")).has_value());
    QVERIFY(!StorageHelper::instance()->getTranslation(QStringLiteral("kds_seven")).has_value());
}

// These answers fail before any element is looked at: by status, by parsing, or because the top
// level is not an array.
void tst_Translations::downloadFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Valid content, so the 404 and 503 rows show that the body of an error answer is not stored.
    const QByteArray good = R"([{"key":"kds_one","langs":{"en":"One"}}])";
    QTest::newRow("404") << 404 << good;
    QTest::newRow("503") << 503 << good;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>");
    QTest::newRow("an object") << 200 << QByteArray(R"({"key":"kds_one","langs":{}})");
}

// In contrast to a bad element inside an array, a refused answer leaves the storage untouched. The
// "-2" expected below is what getTranslateVersion() returns while no version has been stored,
// which keeps it distinct from the "-1" of a failed version request.
void tst_Translations::downloadFailure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), status, body);
    QSignalSpy changed(m_translations.get(), &Translations::translationsChanged);
    QVERIFY(!download(QStringLiteral("5")));
    // Nothing stored, not even the version.
    QCOMPARE(StorageHelper::instance()->getTranslateVersion(), QStringLiteral("-2"));
    QVERIFY(!StorageHelper::instance()->getTranslation(QStringLiteral("kds_one")).has_value());
    QCOMPARE(changed.size(), 0);
}

void tst_Translations::downloadTimesOut()
{
    FakeHttpServer::Route late;
    late.body = R"([{"key":"kds_one","langs":{"en":"One"}}])";
    // The answer would come after 1500 ms, five times the 300 ms allowed below, so the download
    // has to give up first.
    late.delayMsecs = 1500;
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), late);
    m_translations->setTimeouts({300, 300, 300});
    QVERIFY(!download(QStringLiteral("5")));
    QVERIFY(!StorageHelper::instance()->getTranslation(QStringLiteral("kds_one")).has_value());
}

// The context object governs the callback, not the download: once it is destroyed the callback is
// dropped, but the records are still written.
void tst_Translations::contextGoneStillStores()
{
    FakeHttpServer::Route late;
    late.body = R"([{"key":"kds_one","langs":{"en":"One"}}])";
    // The delay keeps the answer from arriving before the block below has ended and the context is
    // gone.
    late.delayMsecs = 100;
    m_server->setRoute(QStringLiteral("/kitchen_app.json"), late);
    // Declared outside the block because the callback holds a reference to it, which must stay
    // valid for as long as the test runs.
    bool called = false;
    {
        QObject context;
        m_translations->downloadTranslations(QStringLiteral("6"), &context,
                                             [&](bool) { called = true; });
    }
    QTRY_VERIFY(StorageHelper::instance()->getTranslation(QStringLiteral("kds_one")).has_value());
    QVERIFY(!called);
}

// Accepted are http, https and qrc addresses. A refused one leaves the previous address in force,
// which for a new object is the bundled set, so both refused rows expect the bundled version file.
void tst_Translations::baseAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("versionUrl");

    QTest::newRow("https") << "https://tr.example.org/kds" << true
                           << "https://tr.example.org/kds/version.json";
    // The trailing slash must not be doubled when the file name is appended.
    QTest::newRow("http, trailing slash") << "http://10.0.0.5:8000/files/" << true
                                          << "http://10.0.0.5:8000/files/version.json";
    QTest::newRow("bundled") << "qrc:/translations" << true << "qrc:/translations/version.json";
    QTest::newRow("ftp refused") << "ftp://tr.example.org" << false
                                 << "qrc:/translations/version.json";
    QTest::newRow("no scheme refused") << "tr.example.org" << false
                                       << "qrc:/translations/version.json";
}

void tst_Translations::baseAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QFETCH(QString, versionUrl);

    // A new object is needed here, because init() has already pointed m_translations at the test
    // server and the refused rows would show that address, not the default.
    Translations translations(StorageHelper::instance());
    QCOMPARE(translations.setBaseUrl(QUrl(address)), accepted);
    // Only the address is compared here; nothing is fetched from these hosts.
    QCOMPARE(translations.fileUrl(QStringLiteral("version.json")).toString(), versionUrl);
}

// Runs version, languages and download against the bundled files in the order their results are
// needed, then checks the file itself: unique keys, and a non-empty text for every record in every
// listed language.
void tst_Translations::bundledSet()
{
    QVERIFY(m_translations->setBaseUrl(Translations::bundledBaseUrl()));
    // The device is Azerbaijani on purpose. Were an English text missing from a record, the lookup
    // would fall back to the Azerbaijani built-in text and the English comparison below would
    // fail.
    m_translations->service().setLocale(QLocale(QStringLiteral("az_AZ")));

    const QString version = fetchVersion();
    QVERIFY(version != QLatin1String("-1"));
    const auto languages = fetchLanguages();
    QVERIFY(languages.has_value());
    QStringList codes;
    for (const Language &language : *languages)
        codes.append(language.name);
    QVERIFY(codes.contains(QStringLiteral("en")));
    QVERIFY(codes.contains(QStringLiteral("az")));

    // The bundled file is read with the version query like a remote one.
    QVERIFY(download(version));
    QCOMPARE(StorageHelper::instance()->getTranslateVersion(), version);

    // The file is read directly as well, because the storage is looked up by key and would not
    // reveal a key that occurs twice.
    QFile file(QStringLiteral(":/translations/kitchen_app.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    // A file that fails to parse gives an empty array, and the loop below would then pass without
    // checking anything. This lower bound rules that out.
    QVERIFY(records.size() > 50);
    QSet<QString> keys;
    for (const QJsonValue &record : records) {
        const QString key = record[QLatin1String("key")].toString();
        QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("twice: ") + key));
        keys.insert(key);
        for (const QString &code : std::as_const(codes)) {
            QVERIFY2(!record[QLatin1String("langs")][code].toString().isEmpty(),
                     qPrintable(key + QLatin1Char('/') + code));
        }
    }
    // Every built-in key, in the same words as the built-in table.
    const TranslationService english{QLocale(QStringLiteral("en_US"))};
    // The first table is us_US, as builtInTable() makes sure; its keys serve for both languages
    // because the two tables share them.
    for (const auto &entry : TranslationService::keys().first().second) {
        QVERIFY2(keys.contains(entry.first), qPrintable(entry.first));
        QCOMPARE(m_translations->getTranslatedText(entry.first, QStringLiteral("en")),
                 english.translate(entry.first));
        QCOMPARE(m_translations->getTranslatedText(entry.first, QStringLiteral("az")),
                 TranslationService(QLocale(QStringLiteral("az_AZ"))).translate(entry.first));
    }
}

// Searches every bundled QML file for translation calls and requires a record for each key found.
// Only keys written as a double-quoted literal directly after the opening parenthesis are seen; a
// key held in a variable or put together at run time is not checked here.
void tst_Translations::bundledSetCoversScreens()
{
    QFile file(QStringLiteral(":/translations/kitchen_app.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSet<QString> keys;
    for (const QJsonValue &record : QJsonDocument::fromJson(file.readAll()).array())
        keys.insert(record[QLatin1String("key")].toString());

    // Literal keys the screens look up: Helper.translate("key", ...).
    static const QRegularExpression lookup(
            QStringLiteral("(?:\\btranslate|getTranslatedText)\\(\\s*\"([^\"]+)\""));
    QStringList missing;
    // Counts the calls found, repeated keys included, so that a wrong resource path or a pattern
    // that matches nothing cannot pass as "nothing missing".
    int seen = 0;
    QDirIterator it(QStringLiteral(":/qt/qml/Kds/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile qml(it.next());
        QVERIFY(qml.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(qml.readAll());
        for (auto match = lookup.globalMatch(text); match.hasNext();) {
            const QString key = match.next().captured(1);
            ++seen;
            // Missing keys are collected with their file names and reported together at the end,
            // so one run shows all of them.
            if (!keys.contains(key))
                missing.append(QFileInfo(qml.fileName()).fileName() + QStringLiteral(": ") + key);
        }
    }
    QVERIFY(seen > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

// Creates a QCoreApplication, which provides the event loop that the waits and network requests
// depend on, without needing a display.
QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
