#pragma once

#include "models/language.h"
#include "translations/translation_records.h"
#include "translations/translation_service.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// Translation lookup and the three requests to the translation server: the version, the
// language list and the translation file. Every callback runs on the UI thread, and only
// while its context object is alive; what a request stores is stored even when the
// context has gone (the splash screen may be replaced before the download finishes).
class Translations : public QObject
{
    Q_OBJECT
public:
    struct Timeouts
    {
        int version = 20000;
        int languages = 10000;
        int translations = 8000;
    };

    // Sent as the version of the translation file when the version request failed.
    static QString fallbackDownloadVersion() { return QStringLiteral("1.5.93"); }
    // The copy of the three files built into the program.
    static QUrl bundledBaseUrl() { return QUrl(QStringLiteral("qrc:/translations")); }

    // Downloaded records are read from and kept in records, which outlives this object.
    explicit Translations(TranslationRecords *records, QObject *parent = nullptr);
    ~Translations() override;

    QUrl baseUrl() const { return m_baseUrl; }
    // Accepts http, https, file and qrc addresses; anything else keeps the bundled copy.
    bool setBaseUrl(const QUrl &url);
    // The address of one of the three files under the base address.
    QUrl fileUrl(const QString &fileName) const;
    Timeouts timeouts() const { return m_timeouts; }
    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }

    TranslationService &service() { return m_service; }
    const TranslationService &service() const { return m_service; }

    // The stored record's text for languageCode; the built-in text or the key itself when
    // no record exists, or when the record has no text for that language.
    QString getTranslatedText(const QString &key, const QString &languageCode) const;

    // "-1" on any failure.
    virtual void getTranslatorVersionFromApi(QObject *context,
                                             std::function<void(const QString &)> done);
    // std::nullopt on any failure; on success the array is stored under "languages".
    virtual void getLanguages(QObject *context,
                              std::function<void(std::optional<QList<Language>>)> done);
    // Downloads and stores every record; done(false) when the request failed or at the
    // first element of the wrong shape (the records before it stay stored).
    virtual void downloadTranslations(const QString &version, QObject *context,
                                      std::function<void(bool)> done);

    // Grows whenever downloaded records were stored, so views can refresh their texts.
    int revision() const { return m_revision; }

signals:
    void translationsChanged();

protected:
    struct Response
    {
        bool ok = false;
        int status = 0;
        QByteArray body;
        QString error;
    };
    // GET with a whole-request deadline; a status of 400 or above is a failure.
    void get(const QUrl &url, int timeoutMsecs, std::function<void(const Response &)> done);

private:
    void logSuccess(const QUrl &url, const Response &response);

    TranslationRecords *m_records;
    QNetworkAccessManager *m_network = nullptr;
    QUrl m_baseUrl = bundledBaseUrl();
    Timeouts m_timeouts;
    TranslationService m_service;
    int m_revision = 0;
};
