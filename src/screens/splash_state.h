#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class OrderNotifier;
class Translations;

// The splash screen's steps: bring the translations up to date, ask for the kit's name and
// language on the first run, and open the home page exactly once. The screen only draws
// these properties and forwards its buttons here.
//
// A display already in use never waits at the kit form, so its intake is never held behind
// it: with orders on the board, or a settings file that was found damaged (the name may have
// been in it), it goes to the board as a display with a kit name does.
class SplashState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showCard READ showCard NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(ErrorType errorType READ errorType NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(QVariantList languageList READ languageList NOTIFY changed)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY changed)
    Q_PROPERTY(QString typedKitName READ typedKitName WRITE setTypedKitName NOTIFY changed)
    Q_PROPERTY(QString kitNameError READ kitNameError NOTIFY changed)
    Q_PROPERTY(QString languageError READ languageError NOTIFY changed)
    Q_PROPERTY(QString deviceLanguage READ deviceLanguage NOTIFY changed)
    Q_PROPERTY(bool hasGoneHome READ hasGoneHome NOTIFY changed)
    Q_PROPERTY(int startDelay READ startDelay WRITE setStartDelay NOTIFY delaysChanged)
    Q_PROPERTY(int saveDelay READ saveDelay WRITE setSaveDelay NOTIFY delaysChanged)
    // The board's store, asked whether the display already holds orders.
    Q_PROPERTY(QObject *orderStore READ orderStore WRITE setOrderStore NOTIFY changed)
public:
    // Not stored; the kind of failure the error view reports.
    enum class ErrorType { None, Version, Languages, Translations };
    Q_ENUM(ErrorType)

    static constexpr int DefaultStartDelayMsecs = 2000;
    static constexpr int DefaultSaveDelayMsecs = 1000;

    // translations defaults to the shared one of Helper.
    explicit SplashState(QObject *parent = nullptr);
    explicit SplashState(Translations *translations, QObject *parent = nullptr);

    bool showCard() const { return m_showCard; }
    bool isLoading() const { return m_isLoading; }
    ErrorType errorType() const { return m_errorType; }
    QString errorText() const;
    QString loadingText() const { return m_loadingText; }
    QVariantList languageList() const { return m_languageList; }
    QString selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(const QString &language);
    QString typedKitName() const { return m_typedKitName; }
    void setTypedKitName(const QString &name);
    QString kitNameError() const { return m_kitNameError; }
    QString languageError() const { return m_languageError; }
    QLocale deviceLocale() const { return m_deviceLocale; }
    QString deviceLanguage() const;
    bool hasGoneHome() const { return m_hasGoneHome; }

    int startDelay() const { return m_startDelay; }
    void setStartDelay(int msecs);
    int saveDelay() const { return m_saveDelay; }
    void setSaveDelay(int msecs);
    QObject *orderStore() const;
    void setOrderStore(QObject *store);
    // Orders or a damaged settings file: the kit form is not shown even without a kit name.
    bool isInUse() const;

    // The screen was shown: remember the device locale, check() after the start delay.
    Q_INVOKABLE void start();
    Q_INVOKABLE void check();
    void fetchLanguagesAndShowLogin(bool isKitKnown, const QString &version,
                                    std::function<void()> returned = {});
    void getTranslatedFiles(bool isKitKnown, const QString &version);
    // The kit form's save button; false (and the field messages set) when invalid.
    Q_INVOKABLE bool saveAndGo();
    // Opens the home page; only the first call has an effect.
    Q_INVOKABLE void goHome();

signals:
    void changed();
    void delaysChanged();
    // The splash screen is to be replaced by the home page.
    void goHomeRequested();
    // The kit form stored its name and language.
    void kitSaved(const QString &kitName, const QString &language);

private:
    void failCheck(const QString &error);
    // Runs step under the "unexpected failure" rule of check().
    void guarded(const std::function<void()> &step);
    bool isCurrent(int attempt) const { return attempt == m_attempt && !m_hasGoneHome; }

    QPointer<Translations> m_translations;
    QPointer<OrderNotifier> m_orderStore;
    bool m_showCard = false;
    bool m_isLoading = true;
    ErrorType m_errorType = ErrorType::None;
    QString m_loadingText = QStringLiteral("kds_please_wait");
    QVariantList m_languageList;
    QString m_selectedLanguage;
    QString m_typedKitName;
    QString m_kitNameError;
    QString m_languageError;
    QLocale m_deviceLocale;
    bool m_hasGoneHome = false;
    bool m_saving = false;
    int m_attempt = 0;
    int m_startDelay = DefaultStartDelayMsecs;
    int m_saveDelay = DefaultSaveDelayMsecs;
    QTimer m_startTimer;
    QTimer m_saveTimer;
};
