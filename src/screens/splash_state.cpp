/*
 * Runs a chain of asynchronous steps in which each answer starts the next: start() arms a timer,
 * check() asks for the translations version, then the languages are fetched, then the translation
 * files. A kit that is known or in use goes home as soon as the languages answer, while a new one
 * waits for saveAndGo(). Callbacks compare the attempt number they were started with to m_attempt,
 * so answers from an earlier check(), or ones arriving after goHome(), change nothing. State is
 * set first and then announced through the shared changed() signal.
 */
#include "splash_state.h"

#include "debug/debug_log.h"
#include "debug/log_categories.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/order_notifier.h"
#include "storage/settings_store.h"
#include "translations/translations.h"

#include <QVariantMap>

#include <exception>

SplashState::SplashState(QObject *parent)
    : SplashState(Helper::instance()->translations(), parent)
{
}

// The stored kit language is the first selection. Without a translation service the system locale
// stands in here, and check() later reports the missing service as a version error.
SplashState::SplashState(Translations *translations, QObject *parent)
    : QObject(parent),
      m_translations(translations),
      m_selectedLanguage(StorageHelper::instance()->getKitLanguage()),
      m_deviceLocale(translations ? translations->service().locale() : QLocale::system())
{
    m_startTimer.setSingleShot(true);
    m_saveTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &SplashState::check);
    connect(&m_saveTimer, &QTimer::timeout, this, &SplashState::goHome);
}

QString SplashState::errorText() const
{
    // Not translated: these show when the translations could not be had.
    switch (m_errorType) {
    case ErrorType::Version: return QStringLiteral("Version API error");
    case ErrorType::Languages: return QStringLiteral("Language API error");
    case ErrorType::Translations: return QStringLiteral("Translate API error");
    case ErrorType::None: break;
    }
    return {};
}

void SplashState::setSelectedLanguage(const QString &language)
{
    if (language == m_selectedLanguage)
        return;
    m_selectedLanguage = language;
    emit changed();
}

void SplashState::setTypedKitName(const QString &name)
{
    if (name == m_typedKitName)
        return;
    m_typedKitName = name;
    emit changed();
}

QString SplashState::deviceLanguage() const
{
    // Keeps the part before the first underscore, so "de_AT" gives "de", the form compared with
    // Language::name.
    return m_deviceLocale.name().section(QLatin1Char('_'), 0, 0);
}

void SplashState::setStartDelay(int msecs)
{
    if (msecs == m_startDelay)
        return;
    m_startDelay = msecs;
    emit delaysChanged();
}

void SplashState::setSaveDelay(int msecs)
{
    if (msecs == m_saveDelay)
        return;
    m_saveDelay = msecs;
    emit delaysChanged();
}

QObject *SplashState::orderStore() const
{
    return m_orderStore;
}

void SplashState::setOrderStore(QObject *store)
{
    // An object of another type casts to null and clears the store, which leaves isInUse() with
    // the settings file alone to go by.
    auto *orders = qobject_cast<OrderNotifier *>(store);
    if (orders == m_orderStore)
        return;
    m_orderStore = orders;
    emit changed();
}

bool SplashState::isInUse() const
{
    return StorageHelper::instance()->settings()->wasDamaged()
            || (m_orderStore && !m_orderStore->getOrders().isEmpty());
}

void SplashState::start()
{
    if (m_translations)
        m_deviceLocale = m_translations->service().locale();
    emit changed();
    m_startTimer.start(m_startDelay);
}

void SplashState::failCheck(const QString &error)
{
    DebugLog::instance()->info(lcTranslations, QStringLiteral("Error in getTranslatorVersionFromApi: ") + error);
    m_errorType = ErrorType::Version;
    m_isLoading = false;
    emit changed();
}

// Turns an exception from a step into the version error state, whichever step threw it. The
// callbacks run their bodies through this again, because a callback that runs later is no longer
// inside the try block of the call that registered it.
void SplashState::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &exception) {
        failCheck(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        failCheck(QStringLiteral("unknown error"));
    }
}

void SplashState::check()
{
    if (m_hasGoneHome)
        return;
    // A repeated check() makes the earlier one stale: if attempt 1 is still waiting when attempt 2
    // starts, its late answer fails isCurrent(1) and is dropped.
    const int attempt = ++m_attempt;
    m_showCard = true;
    m_isLoading = true;
    emit changed();
    guarded([this, attempt] {
        if (!m_translations)
            throw std::runtime_error("no translation service");
        StorageHelper *storage = StorageHelper::instance();
        const QString kitName = storage->getKitName();
        const QString lastVersion = storage->getTranslateVersion();
        m_translations->getTranslatorVersionFromApi(
                this, [this, attempt, kitName, lastVersion](const QString &version) {
                    if (!isCurrent(attempt))
                        return;
                    guarded([&] {
                        qCInfo(lcTranslations).noquote() << QStringLiteral("kitName -> ") + kitName
                                        + QStringLiteral(", lastTranslatorVersion -> ") + lastVersion
                                        + QStringLiteral(", translatorVersion -> ") + version;
                        // The store is asked when the version arrives, not when the check began,
                        // so orders taken in meanwhile count. With a kit name present, isInUse()
                        // is not evaluated.
                        const bool inUse = kitName.isEmpty() && isInUse();
                        if (inUse)
                            DebugLog::instance()->info(lcTranslations,
                                    QStringLiteral("No kit name, but the display is in use: "
                                                   "the board opens without the kit form"));
                        // Only a nameless, unused display passes no continuation and so stays on
                        // the form. The others pass goHome(), which runs once the languages have
                        // answered.
                        if (kitName.isEmpty() && !inUse)
                            fetchLanguagesAndShowLogin(false, version);
                        else
                            fetchLanguagesAndShowLogin(true, version, [this] { goHome(); });
                    });
                });
    });
}

void SplashState::fetchLanguagesAndShowLogin(bool isKitKnown, const QString &version,
                                             std::function<void()> returned)
{
    if (!m_translations)
        throw std::runtime_error("no translation service");
    const int attempt = m_attempt;
    m_translations->getLanguages(
            this, [this, attempt, isKitKnown, version, returned = std::move(returned)](
                          std::optional<QList<Language>> languages) {
                if (!isCurrent(attempt))
                    return;
                guarded([&] {
                    m_languageList.clear();
                    // No value means the request failed, and the translation files are then not
                    // requested. An empty list is a valid answer and still leads on to the
                    // download.
                    if (!languages) {
                        m_errorType = ErrorType::Languages;
                        m_isLoading = false;
                        emit changed();
                    } else {
                        const QString device = deviceLanguage();
                        for (const Language &language : std::as_const(*languages)) {
                            m_languageList.append(QVariantMap{{QStringLiteral("name"), language.name},
                                                              {QStringLiteral("title"), language.title},
                                                              {QStringLiteral("active"), language.active}});
                            // A language matching the device replaces the current selection, the
                            // stored one included. With no match the selection stays as it was.
                            if (language.name == device)
                                m_selectedLanguage = language.name;
                        }
                        emit changed();
                        getTranslatedFiles(isKitKnown, version);
                    }
                    // Runs after a failed language request too, so a known kit reaches its board
                    // without a language list. It comes after getTranslatedFiles() so that the
                    // download has been started before goHome() makes this attempt stale.
                    if (returned)
                        returned();
                });
            });
}

void SplashState::getTranslatedFiles(bool isKitKnown, const QString &version)
{
    if (!m_translations)
        throw std::runtime_error("no translation service");
    if (isKitKnown) {
        m_loadingText = QStringLiteral("kds_translated_files_updated");
        emit changed();
    }
    const int attempt = m_attempt;
    m_translations->downloadTranslations(version, this, [this, attempt](bool ok) {
        // Once the home page is open the download only leaves its stored records.
        if (!isCurrent(attempt))
            return;
        // A successful download also clears an error left by an earlier attempt.
        m_errorType = ok ? ErrorType::None : ErrorType::Translations;
        m_isLoading = false;
        if (ok)
            m_showCard = true;
        emit changed();
    });
}

bool SplashState::saveAndGo()
{
    if (m_saving || m_hasGoneHome)
        return false;
    // Both fields are checked before returning, so an empty form shows both messages at once. A
    // field that has been filled in since the last try gets its message cleared here.
    m_kitNameError = m_typedKitName.isEmpty() ? QStringLiteral("kds_please_write_kit_name")
                                              : QString();
    m_languageError = m_selectedLanguage.isEmpty()
            ? QStringLiteral("kds_please_choose_kit_language")
            : QString();
    if (!m_kitNameError.isEmpty() || !m_languageError.isEmpty()) {
        emit changed();
        return false;
    }
    // Stays set for the life of this object: a second press during the save delay returns false
    // and neither stores again nor emits kitSaved twice.
    m_saving = true;
    StorageHelper *storage = StorageHelper::instance();
    storage->setKitName(m_typedKitName);
    storage->setKitLanguage(m_selectedLanguage);
    emit kitSaved(m_typedKitName, m_selectedLanguage);
    m_isLoading = true;
    emit changed();
    m_saveTimer.start(m_saveDelay);
    return true;
}

void SplashState::goHome()
{
    if (m_hasGoneHome)
        return;
    // Set before the signals, so a slot that calls goHome() again returns at the top. Stopping the
    // timers keeps a pending check() or delayed save from firing afterwards.
    m_hasGoneHome = true;
    m_startTimer.stop();
    m_saveTimer.stop();
    emit changed();
    emit goHomeRequested();
}
