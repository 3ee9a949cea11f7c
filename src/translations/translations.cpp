/*
 * Fetches the translator version, the language list and the translation records as JSON from one
 * base address, and answers text lookups from the stored records or the built-in texts. Each
 * request goes through get(), which turns a reply into a Response; a handler then checks the JSON,
 * writes usable data to the TranslationRecords object, logs the outcome and calls back. The
 * callback is tied to its context object through a QPointer, but storing is not: a download still
 * fills the records after the asker is gone. The version answer "-1" marks a failed version
 * request, and downloadTranslations() accepts it.
 */
#include "translations/translations.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "models/json_form.h"
#include "platform/crash_reporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// Parses body into document and returns the reason it failed, or an empty string when it is valid
// JSON. The callers check for an object or an array themselves.
QString jsonError(const QByteArray &body, QJsonDocument *document)
{
    QJsonParseError error;
    *document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("the body is not JSON (%1 at offset %2)")
                .arg(error.errorString())
                .arg(error.offset);
    return {};
}

// The reply's body as a JSON array; the reason when the request failed or the body is not one.
QString bodyArray(bool ok, const QString &failure, const QByteArray &body, QJsonArray *array)
{
    // The request's failure comes first: the body of a failed request is not parsed, so the
    // message names the real cause and not a JSON error.
    QString error = ok ? QString() : failure;
    if (!error.isEmpty())
        return error;
    QJsonDocument document;
    error = jsonError(body, &document);
    if (error.isEmpty() && !document.isArray())
        error = QStringLiteral("the body is not a JSON array");
    // The output array is written only on success; after an error it keeps what the caller put in
    // it.
    if (error.isEmpty())
        *array = document.array();
    return error;
}

} // namespace

// The records are borrowed, not owned, and have to outlive this object. The network manager is a
// child, so it goes away with this object.
Translations::Translations(TranslationRecords *records, QObject *parent)
    : QObject(parent), m_records(records), m_network(new QNetworkAccessManager(this))
{
    Q_ASSERT(m_records);
}

Translations::~Translations() = default;

// False means the address was refused, not that the object is unusable: the bundled copy is then
// the base address. An empty or relative address ends up there too, having none of the four
// schemes.
bool Translations::setBaseUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool supported = url.isValid()
            && (scheme == QLatin1String("https") || scheme == QLatin1String("http")
                || scheme == QLatin1String("file") || scheme == QLatin1String("qrc"));
    if (!supported) {
        DebugLog::instance()->error(lcTranslations,
                QStringLiteral("Unsupported translation address \"%1\"; using the bundled copy")
                        .arg(url.toDisplayString()));
        m_baseUrl = bundledBaseUrl();
        return false;
    }
    m_baseUrl = url;
    return true;
}

// Joins with exactly one slash, however the base path ends: "/tr//" and "langs.json" give
// "/tr/langs.json", and an empty path gives "/langs.json". A query on the base address is kept.
QUrl Translations::fileUrl(const QString &fileName) const
{
    QUrl url = m_baseUrl;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + fileName);
    return url;
}

// The built-in texts step in both when the key has no record and when its record lacks the
// language. An empty string in a record is neither undefined nor null, so it does not fall back.
QString Translations::getTranslatedText(const QString &key, const QString &languageCode) const
{
    const std::optional<QJsonObject> record = m_records->getTranslation(key);
    if (!record)
        return m_service.translate(key);
    const QJsonValue text = record->value(languageCode);
    // A record without this language would otherwise read "null" on screen.
    if (text.isUndefined() || text.isNull())
        return m_service.translate(key);
    return JsonForm::text(text);
}

// Starts the request and returns at once; done runs later from the reply's finished signal, with a
// Response that lives only for that call. timeoutMsecs limits both the silence and the whole
// request.
void Translations::get(const QUrl &url, int timeoutMsecs,
                       std::function<void(const Response &)> done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMsecs);
    QNetworkReply *reply = m_network->get(request);

    // The transfer time-out only counts silence; a server that trickles bytes must still
    // be cut off when the request's time is up.
    auto timedOut = std::make_shared<bool>(false);
    // As a child of the reply, the timer is deleted with it and cannot fire on a reply that no
    // longer exists.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // The flag has to be set before this call: abort() emits finished at once, so the handler
        // below runs inside it and reads the flag.
        reply->abort();
    });
    deadline->start(timeoutMsecs);

    // With this object as the context, the handler does not run once Translations is destroyed.
    connect(reply, &QNetworkReply::finished, this,
            [reply, timedOut, timeoutMsecs, done = std::move(done)] {
                // Deferred deletion, because the reply is still emitting its signal here.
                reply->deleteLater();
                Response response;
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                response.status = status.isValid() ? status.toInt() : 0;
                // An aborted reply is already closed and can no longer be read.
                if (reply->isOpen())
                    response.body = reply->readAll();
                const auto error = reply->error();
                // The order of the tests picks the message. A time-out is tested first because a
                // reply cut off midway may already carry status 200. The status comes before the
                // general error because Qt also reports an error for a 404, which would hide the
                // number.
                if (*timedOut || error == QNetworkReply::OperationCanceledError
                    || error == QNetworkReply::TimeoutError) {
                    response.error = QStringLiteral("no answer within %1 ms").arg(timeoutMsecs);
                } else if (response.status >= 400) {
                    response.error = QStringLiteral("status %1").arg(response.status);
                } else if (error != QNetworkReply::NoError) {
                    response.error = reply->errorString();
                } else {
                    response.ok = true;
                    // Local (qrc:, file:) replies carry no status.
                    if (response.status == 0)
                        response.status = 200;
                }
                done(response);
            });
}

void Translations::logSuccess(const QUrl &url, const Response &response)
{
    DebugLog::NetworkEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.url = url.toString();
    entry.method = QStringLiteral("READ");
    entry.statusCode = 200;
    entry.responseBody = QString::fromUtf8(response.body);
    DebugLog::instance()->network(lcTranslations, entry);
}

// Every failure, from the network to a "version" that is not a text, reaches done as "-1". When
// context is null or already destroyed, done is not called.
void Translations::getTranslatorVersionFromApi(QObject *context,
                                               std::function<void(const QString &)> done)
{
    const QUrl url = fileUrl(QStringLiteral("version.json"));
    QPointer<QObject> guard(context);
    get(url, m_timeouts.version, [this, url, guard, done = std::move(done)](const Response &r) {
        QString error = r.ok ? QString() : r.error;
        QString version;
        if (error.isEmpty()) {
            QJsonDocument document;
            error = jsonError(r.body, &document);
            if (error.isEmpty() && !document.isObject())
                error = QStringLiteral("the body is not a JSON object");
            if (error.isEmpty()) {
                const QJsonValue value = document.object().value(QLatin1String("version"));
                if (!value.isString())
                    error = QStringLiteral("\"version\" is %1, not a text")
                                    .arg(JsonForm::describe(value));
                else
                    version = value.toString();
            }
        }
        if (error.isEmpty()) {
            logSuccess(url, r);
        } else {
            const QString text = QStringLiteral("Version request to %1 failed: %2")
                                         .arg(url.toString(), error);
            DebugLog::instance()->info(lcTranslations, text);
            DebugLog::NetworkEntry entry;
            entry.time = QDateTime::currentDateTime();
            entry.url = url.toString();
            entry.method = QStringLiteral("READ");
            // This is 0 when no status arrived, and can be 200 when the request succeeded but its
            // body was unusable.
            entry.statusCode = r.status;
            entry.responseBody = text + QLatin1Char('\n') + CrashReporter::stackTrace();
            DebugLog::instance()->network(lcTranslations, entry);
            version = QStringLiteral("-1");
        }
        if (guard)
            done(version);
    });
}

// All or nothing: one bad element yields nullopt and leaves the stored languages untouched. An
// empty array is a success and yields an empty list, so callers must tell the two apart.
void Translations::getLanguages(QObject *context,
                                std::function<void(std::optional<QList<Language>>)> done)
{
    const QUrl url = fileUrl(QStringLiteral("langs.json"));
    QPointer<QObject> guard(context);
    get(url, m_timeouts.languages, [this, url, guard, done = std::move(done)](const Response &r) {
        QJsonArray array;
        QList<Language> languages;
        QString error = bodyArray(r.ok, r.error, r.body, &array);
        for (qsizetype i = 0; error.isEmpty() && i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            if (!element.isObject()) {
                error = QStringLiteral("element %1 is %2, not an object")
                                .arg(i)
                                .arg(JsonForm::describe(element));
                break;
            }
            const std::optional<Language> language = Language::fromJson(element.toObject());
            if (!language) {
                error = QStringLiteral("\"active\" of element %1 is not a boolean").arg(i);
                break;
            }
            languages.append(*language);
        }
        std::optional<QList<Language>> result;
        if (error.isEmpty()) {
            logSuccess(url, r);
            // The array is stored as received, not rebuilt from the parsed list.
            m_records->setLanguages(array);
            result = languages;
        } else {
            DebugLog::instance()->info(lcTranslations,
                    QStringLiteral("Language request to %1 failed: %2").arg(url.toString(), error));
        }
        if (guard)
            done(result);
    });
}

// Unlike the language list, this keeps partial results. With elements 0 and 1 good and element 2
// bad, two records are stored, translationsChanged() is emitted, the log names element 2 and done
// gets false.
void Translations::downloadTranslations(const QString &version, QObject *context,
                                        std::function<void(bool)> done)
{
    QUrl url = fileUrl(QStringLiteral("kitchen_app.json"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"),
                       version == QLatin1String("-1") ? fallbackDownloadVersion() : version);
    // Replaces any query the base address brought along.
    url.setQuery(query);
    QPointer<QObject> guard(context);
    get(url, m_timeouts.translations,
        [this, url, version, guard, done = std::move(done)](const Response &r) {
            QJsonArray array;
            QString error = bodyArray(r.ok, r.error, r.body, &array);
            if (error.isEmpty()) {
                logSuccess(url, r);
                m_records->setTranslateVersion(version);
                qsizetype stored = 0;
                for (const QJsonValue &element : std::as_const(array)) {
                    // toObject() gives an empty object for any other kind of value, so these reads
                    // are harmless before the check below.
                    const QJsonObject object = element.toObject();
                    const QJsonValue key = object.value(QLatin1String("key"));
                    const QJsonValue langs = object.value(QLatin1String("langs"));
                    if (!element.isObject() || !key.isString() || !langs.isObject()) {
                        // The loop stops at the first bad element, so the number stored so far is
                        // also that element's index.
                        error = QStringLiteral("element %1 is not a record with a text \"key\" "
                                               "and an object \"langs\"")
                                        .arg(stored);
                        break;
                    }
                    m_records->setTranslation(key.toString(), langs.toObject());
                    ++stored;
                }
                // An empty array succeeds without a signal, as no text changed. The revision goes
                // up before the signal so that slots already see the new number.
                if (stored > 0) {
                    ++m_revision;
                    emit translationsChanged();
                }
            }
            if (!error.isEmpty())
                DebugLog::instance()->info(lcTranslations, QStringLiteral("Translation download from %1 failed: %2")
                                                   .arg(url.toString(), error));
            if (guard)
                done(error.isEmpty());
        });
}
