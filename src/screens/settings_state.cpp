/*
 * Connects the settings screen with the store: most getters read the store directly, a few return
 * what initValues cached, and the save methods write first and then emit changed so that the
 * screen reads again. The radio lists work by position, and storeChoice turns a position back into
 * the member name that is stored. Some changes are also passed to a notifier when one is set,
 * after the store holds the new value. The radio and language lists are filled by initValues, so
 * open or initValues has to run before they are used.
 */
#include "settings_state.h"

#include "constant/choice_tables.h"
#include "constant/setting_types.h"
#include "helper/helper.h"
#include "helper/storage_helper.h"
#include "notifiers/home_view_notifier.h"
#include "notifiers/language_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/text_size_notifier.h"
#include "screens/sound_preview.h"

#include <QVariantMap>

#include <algorithm>

#include <utility>

namespace {

// One radio entry before translation: the member name and the key of its label.
using Entry = std::pair<QString, QString>;

// The member name is what the store holds and what initValues compares with; the label key is only
// for display.
template<typename E>
Entry entry(E member, const char *labelKey)
{
    return { memberName(member), QString::fromLatin1(labelKey) };
}

// The order of entries here is the order of the rows, and a save method receives a row's position.
// Since the name is stored and not the position, reordering leaves stored settings valid.
// initValues and retranslate both read these lists, which keeps each title on its own row.
QList<Entry> receiveTypeEntries()
{
    return { entry(ReceiveTypes::automatic, "kds_automatic"),
             entry(ReceiveTypes::manual, "kds_manual") };
}

QList<Entry> positionTypeEntries()
{
    return { entry(PositionTypes::left, "align_left"), entry(PositionTypes::right, "align_right") };
}

QList<Entry> sendNotfEntries()
{
    return { entry(SendNotfToTerminal::enabled, "enable"),
             entry(SendNotfToTerminal::disabled, "disable") };
}

QList<Entry> managementTypeEntries()
{
    return { entry(ManagementTypes::single, "kds_single"),
             entry(ManagementTypes::bulk, "kds_bulk"),
             entry(ManagementTypes::singleBulk, "kds_single_bulk") };
}

QList<Entry> showTypeEntries()
{
    // The member ends in an underscore because auto is a C++ keyword.
    return { entry(ShowTypes::click, "kds_click"), entry(ShowTypes::auto_, "kds_auto"),
             entry(ShowTypes::off, "notification_show_type_turn_off") };
}

QList<Entry> scrollTypeEntries()
{
    return { entry(ScrollType::horizontal, "kds_ticket_side_continuation"),
             entry(ScrollType::vertical, "kds_ticket_scroll") };
}

// Built on first use and kept until the program ends, so the returned reference stays valid.
const QList<int> &secondsTable()
{
    static const QList<int> table = { 2, 5, 8, 11, 15 };
    return table;
}

// The shape the drop-down lists share: the title is shown, the value is what gets stored.
QVariantMap choice(const QString &title, const QString &value)
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("value"), value } };
}

} // namespace

// The lists and the player have this object as parent, so Qt deletes them with it. The lists get
// no entries here; that is left to initValues.
SettingsState::SettingsState(QObject *parent)
    : QObject(parent),
      m_receiveTypeOptions(new RadioListModel(this)),
      m_positionTypeOptions(new RadioListModel(this)),
      m_sendNotfOptions(new RadioListModel(this)),
      m_managementTypeOptions(new RadioListModel(this)),
      m_showTypeOptions(new RadioListModel(this)),
      m_scrollTypeOptions(new RadioListModel(this)),
      m_previewPlayer(new SoundPreview(this))
{
    // Downloaded texts that arrive while the screen is open relabel it.
    connect(Helper::instance(), &Helper::translationsChanged, this, &SettingsState::retranslate);
}

SettingsState::~SettingsState() = default;

// The notifier is not owned. The QPointer becomes null if it is destroyed first, which is why the
// save methods test it before each use.
void SettingsState::setOrderNotifier(OrderNotifier *notifier)
{
    if (m_orderNotifier == notifier)
        return;
    m_orderNotifier = notifier;
    emit notifiersChanged();
}

void SettingsState::setLanguageNotifier(LanguageNotifier *notifier)
{
    if (m_languageNotifier == notifier)
        return;
    m_languageNotifier = notifier;
    emit notifiersChanged();
}

void SettingsState::setTextSizeNotifier(TextSizeNotifier *notifier)
{
    if (m_textSizeNotifier == notifier)
        return;
    m_textSizeNotifier = notifier;
    emit notifiersChanged();
}

void SettingsState::setHomeViewNotifier(HomeViewNotifier *notifier)
{
    if (m_homeViewNotifier == notifier)
        return;
    m_homeViewNotifier = notifier;
    emit notifiersChanged();
}

QString SettingsState::kitName() const
{
    return StorageHelper::instance()->getKitName();
}

QString SettingsState::kitLanguage() const
{
    return StorageHelper::instance()->getKitLanguage();
}

QVariantList SettingsState::languageList() const
{
    return m_languageList;
}

// Searches the list cached by initValues, so the title is empty before that has run, and also when
// the stored code is not among the languages.
QString SettingsState::languageTitle() const
{
    const QString code = kitLanguage();
    for (const QVariant &language : m_languageList) {
        const QVariantMap map = language.toMap();
        if (map.value(QStringLiteral("name")).toString() == code)
            return map.value(QStringLiteral("title")).toString();
    }
    return {};
}

QString SettingsState::serverIp() const
{
    return StorageHelper::instance()->getServerIp();
}

QString SettingsState::translateVersion() const
{
    return StorageHelper::instance()->getTranslateVersion();
}

QVariantList SettingsState::clearCacheChoices() const
{
    const QString language = kitLanguage();
    QVariantList list;
    for (const DateChoice &date : Constant::dates())
        list.append(choice(clearCacheLabel(date.title, language), date.value));
    return list;
}

QString SettingsState::clearCacheValue() const
{
    return StorageHelper::instance()->getClearCacheValue();
}

// A stored value that matches no entry of the table gives an empty title.
QString SettingsState::clearCacheTitle() const
{
    const QString value = clearCacheValue();
    for (const DateChoice &date : Constant::dates()) {
        if (date.value == value)
            return clearCacheLabel(date.title, kitLanguage());
    }
    return {};
}

QString SettingsState::clearCacheLabel(const QString &title, const QString &languageCode)
{
    // Only the first blank splits the title, so a unit of several words is looked up as one key.
    // In "2 week" the blank is at 1: left(2) keeps "2 " and mid(2) gives "week". A title without a
    // blank is returned untranslated.
    const qsizetype blank = title.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return title;
    const QString unit = Helper::instance()->getTranslatedText(title.mid(blank + 1), languageCode);
    return title.left(blank + 1) + unit.toLower();
}

QVariantList SettingsState::secondsChoices() const
{
    QVariantList list;
    for (int seconds : secondsTable())
        list.append(seconds);
    return list;
}

// Must stay in ascending order, as must the late table: saveAgingLate searches this one from the
// back and saveAgingWarning searches the other from the front, each taking the first match as the
// nearest.
const QList<int> &SettingsState::agingWarningTable()
{
    static const QList<int> minutes = { 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30 };
    return minutes;
}

const QList<int> &SettingsState::agingLateTable()
{
    static const QList<int> minutes = { 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 45, 60 };
    return minutes;
}

QString SettingsState::minutesTitle(int minutes) const
{
    return QString::number(minutes) + QLatin1Char(' ') + translate(QStringLiteral("kds_minutes_short"));
}

// The value stays a number here, unlike in choice, because the aging save methods take minutes as
// an int.
QVariantList SettingsState::minuteChoices(const QList<int> &minutes) const
{
    QVariantList list;
    for (int value : minutes) {
        list.append(QVariantMap{ { QStringLiteral("title"), minutesTitle(value) },
                                 { QStringLiteral("value"), value } });
    }
    return list;
}

QVariantList SettingsState::agingWarningChoices() const
{
    return minuteChoices(agingWarningTable());
}

QVariantList SettingsState::agingLateChoices() const
{
    return minuteChoices(agingLateTable());
}

int SettingsState::agingWarningMinutes() const
{
    return StorageHelper::instance()->getAgingWarningMinutes();
}

int SettingsState::agingLateMinutes() const
{
    return StorageHelper::instance()->getAgingLateMinutes();
}

// Equal times count as a conflict too. With late at 8, choosing a warning of 10 stores 10 and
// moves late to 12, the first late choice above it. With late at 15 nothing else moves.
bool SettingsState::saveAgingWarning(int minutes)
{
    if (!agingWarningTable().contains(minutes))
        return false;
    StorageHelper *storage = StorageHelper::instance();
    storage->setAgingWarningMinutes(minutes);
    if (storage->getAgingLateMinutes() <= minutes) {
        const QList<int> &late = agingLateTable();
        const auto next = std::find_if(late.cbegin(), late.cend(),
                                       [minutes](int value) { return value > minutes; });
        // The largest warning choice, 30, still finds 40, so with these tables the fallback is not
        // reached. It matters if a warning choice is added that no late choice exceeds.
        storage->setAgingLateMinutes(next != late.cend() ? *next : late.last());
    }
    emit changed();
    return true;
}

// The mirror image of saveAgingWarning. With the warning at 12, choosing late 10 stores 10 and
// moves the warning to 8, the largest warning choice below it.
bool SettingsState::saveAgingLate(int minutes)
{
    if (!agingLateTable().contains(minutes))
        return false;
    StorageHelper *storage = StorageHelper::instance();
    storage->setAgingLateMinutes(minutes);
    if (storage->getAgingWarningMinutes() >= minutes) {
        const QList<int> &warning = agingWarningTable();
        // Reverse iterators walk from the largest choice down, so the first value below the new
        // late time is the closest one. The smallest late choice, 2, still finds 1.
        const auto before = std::find_if(warning.crbegin(), warning.crend(),
                                         [minutes](int value) { return value < minutes; });
        storage->setAgingWarningMinutes(before != warning.crend() ? *before : warning.first());
    }
    emit changed();
    return true;
}

QVariantList SettingsState::notificationSoundChoices() const
{
    return soundChoices(Constant::notificationSounds());
}

QVariantList SettingsState::abortSoundChoices() const
{
    return soundChoices(Constant::abortSounds());
}

QString SettingsState::notificationSound() const
{
    return StorageHelper::instance()->getNotificationSound();
}

QString SettingsState::abortSound() const
{
    return StorageHelper::instance()->getAbortSound();
}

QString SettingsState::notificationSoundTitle() const
{
    return soundTitle(Constant::notificationSounds(), notificationSound());
}

QString SettingsState::abortSoundTitle() const
{
    return soundTitle(Constant::abortSounds(), abortSound());
}

QVariantList SettingsState::soundChoices(const QList<Sound> &sounds) const
{
    QVariantList list;
    for (const Sound &sound : sounds)
        list.append(choice(translate(sound.name), sound.value));
    return list;
}

// Matches by path, since the path is what is stored. A path outside the table gives an empty
// title.
QString SettingsState::soundTitle(const QList<Sound> &sounds, const QString &path) const
{
    for (const Sound &sound : sounds) {
        if (sound.value == path)
            return translate(sound.name);
    }
    return {};
}

QVariantList SettingsState::textSizeChoices() const
{
    QVariantList list;
    for (const TextSize &size : Constant::textSizes()) {
        QVariantMap map = choice(translate(size.name), QString::number(size.value));
        // The value is an offset from the base: a size with value 4 would be drawn at 14 + 4 = 18
        // pixels.
        map.insert(QStringLiteral("pixelSize"), BaseTextSize + size.value);
        list.append(map);
    }
    return list;
}

QString SettingsState::textSize() const
{
    return StorageHelper::instance()->getTextSize();
}

QString SettingsState::textSizeTitle() const
{
    const QString value = textSize();
    for (const TextSize &size : Constant::textSizes()) {
        // The store keeps the size as text, so the table's number is turned into text for the
        // comparison. Stored text in another form, such as "02" for 2, would find no title.
        if (QString::number(size.value) == value)
            return translate(size.name);
    }
    return {};
}

// The order matters: saveScrollType selects a row by its name, and the rows exist only once
// initValues has built them.
void SettingsState::open()
{
    initValues();
    saveScrollType();
}

void SettingsState::initValues()
{
    StorageHelper *storage = StorageHelper::instance();
    const QString language = storage->getKitLanguage();
    // Builds a list's rows and marks the one whose name equals the stored value. If the store
    // holds a name that is not among the entries, no row is marked.
    const auto build = [&](RadioListModel *options, const QList<Entry> &entries,
                           const QString &stored) {
        QList<RadioModel> models;
        for (const auto &[member, key] : entries)
            models.append({ stored == member, member,
                            Helper::instance()->getTranslatedText(key, language) });
        options->setEntries(models);
    };
    build(m_receiveTypeOptions, receiveTypeEntries(), storage->getReceiveType());
    build(m_positionTypeOptions, positionTypeEntries(), storage->getPositionType());
    build(m_sendNotfOptions, sendNotfEntries(), storage->getSendNotfToTerminal());
    build(m_managementTypeOptions, managementTypeEntries(), storage->getManagementType());
    build(m_showTypeOptions, showTypeEntries(), storage->getShowType());
    build(m_scrollTypeOptions, scrollTypeEntries(), storage->getHomeView());

    // Emptied first, so that a second call does not list each language twice.
    m_languageList.clear();
    for (const Language &stored : storage->getLanguages()) {
        // "value" is what the drop-down stores when the language is picked: its code.
        m_languageList.append(QVariantMap{ { QStringLiteral("name"), stored.name },
                                           { QStringLiteral("title"), stored.title },
                                           { QStringLiteral("value"), stored.name },
                                           { QStringLiteral("active"), stored.active } });
    }
    m_notificationSeconds = storage->getNotificationSeconds();
    m_showSecondsChoice = storage->getShowType() == memberName(ShowTypes::auto_);
    m_appVersion = Helper::getAppFullVersion();
    // A message left from a refused name is dropped, as the field shows the stored name again.
    m_kitNameError.clear();
    emit changed();
}

// Overwrites whichever layout was stored, without a check. The row, the store and the board's
// notifier are all set to the same name, so they agree afterwards.
void SettingsState::saveScrollType()
{
    const QString horizontal = memberName(ScrollType::horizontal);
    m_scrollTypeOptions->selectValue(horizontal);
    StorageHelper::instance()->setHomeView(horizontal);
    if (m_homeViewNotifier)
        m_homeViewNotifier->change(horizontal);
    emit changed();
}

bool SettingsState::saveKitName(const QString &name)
{
    if (name.isEmpty()) {
        // Holds a translation key, not the finished text. A name made only of blanks is not empty
        // and passes this test.
        m_kitNameError = QStringLiteral("kds_please_write_kit_name");
        emit changed();
        return false;
    }
    m_kitNameError.clear();
    StorageHelper::instance()->setKitName(name);
    emit changed();
    return true;
}

void SettingsState::saveLanguage(const QString &code)
{
    // An entry without a code would leave every text showing its key.
    if (code.isEmpty())
        return;
    // Must come before retranslate, which reads the language back from the store; the other way
    // round, the screen would be relabelled in the old language.
    StorageHelper::instance()->setKitLanguage(code);
    retranslate();
    if (m_languageNotifier)
        m_languageNotifier->change(code);
}

void SettingsState::saveClearCache(const QString &value)
{
    // Stored as given, without a check against the table.
    StorageHelper::instance()->setClearCacheValue(value);
    emit changed();
}

bool SettingsState::saveReceiveType(int index)
{
    return storeChoice(m_receiveTypeOptions, index, &StorageHelper::setReceiveType);
}

bool SettingsState::savePositionType(int index)
{
    return storeChoice(m_positionTypeOptions, index, &StorageHelper::setPositionType);
}

bool SettingsState::saveManagementType(int index)
{
    // The store is written inside this call, so the cards rebuilt below already read the new type.
    if (!storeChoice(m_managementTypeOptions, index, &StorageHelper::setManagementType))
        return false;
    // The cards read the management type while they are built: rebuild every one now.
    if (m_orderNotifier)
        m_orderNotifier->update();
    return true;
}

// Besides storing the type, this keeps the seconds choice in step: it is shown for the automatic
// type only. Choosing click also discards the stored seconds, while turning notifications off
// leaves them in place.
bool SettingsState::saveShowType(int index)
{
    if (!storeChoice(m_showTypeOptions, index, &StorageHelper::setShowType))
        return false;
    const QString member = m_showTypeOptions->selectedValue();
    m_showSecondsChoice = member == memberName(ShowTypes::auto_);
    if (member == memberName(ShowTypes::click)) {
        StorageHelper::instance()->removeNotificationSeconds();
        // Read again after the removal, so the cached number is the one the store reports when no
        // seconds are set.
        m_notificationSeconds = StorageHelper::instance()->getNotificationSeconds();
    }
    // storeChoice has already emitted changed, but before the two members above were updated;
    // without this second signal the screen would keep their old values.
    emit changed();
    return true;
}

bool SettingsState::saveSendNotfToTerminal(int index)
{
    return storeChoice(m_sendNotfOptions, index, &StorageHelper::setSendNotfToTerminal);
}

// The store takes the seconds as text while the property keeps the number, so both are set here.
// The number is not compared with the offered choices.
void SettingsState::setNotificationSeconds(int seconds)
{
    StorageHelper::instance()->setNotificationSeconds(QString::number(seconds));
    m_notificationSeconds = seconds;
    emit changed();
}

// Picking a sound also plays it, even when it is the one already stored. The path is stored
// unchecked, and one outside the table would leave the title empty.
void SettingsState::saveNotificationSound(const QString &path)
{
    m_previewPlayer->play(path);
    StorageHelper::instance()->setNotificationSound(path);
    emit changed();
}

void SettingsState::saveAbortSound(const QString &path)
{
    m_previewPlayer->play(path);
    StorageHelper::instance()->setAbortSound(path);
    emit changed();
}

void SettingsState::saveTextSize(const QString &value)
{
    // Stored before the notifier is told, so a listener that reads the store finds the new size.
    StorageHelper::instance()->setTextSize(value);
    emit changed();
    if (m_textSizeNotifier)
        m_textSizeNotifier->change(value);
}

// Makes a single request to duplicate the last order; no count is passed on, whatever the name
// suggests. Without a notifier nothing happens.
void SettingsState::paste200item()
{
    if (m_orderNotifier)
        m_orderNotifier->duplicateLastOrder();
}

void SettingsState::deleteAllOrders()
{
    if (m_orderNotifier)
        m_orderNotifier->deleteAllOrders();
}

// Asks the store for the language on each call, so a code stored a moment ago takes effect at
// once.
QString SettingsState::translate(const QString &key) const
{
    return Helper::instance()->getTranslatedText(key, kitLanguage());
}

// Hands over new titles only, matched to the rows by position. Nothing is written to the store.
// The closing signal makes the screen read the titles that are translated on request, such as
// those of sounds and text sizes.
void SettingsState::retranslate()
{
    const auto relabel = [this](RadioListModel *options, const QList<Entry> &entries) {
        QList<QString> titles;
        for (const auto &[member, key] : entries)
            titles.append(translate(key));
        options->setTitles(titles);
    };
    relabel(m_receiveTypeOptions, receiveTypeEntries());
    relabel(m_positionTypeOptions, positionTypeEntries());
    relabel(m_sendNotfOptions, sendNotfEntries());
    relabel(m_managementTypeOptions, managementTypeEntries());
    relabel(m_showTypeOptions, showTypeEntries());
    relabel(m_scrollTypeOptions, scrollTypeEntries());
    emit changed();
}

// The shared path of the radio save methods. The list checks the position first, so a refused one
// leaves the store untouched and at(index) is reached only with a valid row. The setter is a
// pointer to a StorageHelper method, called on the shared instance with the row's member name.
bool SettingsState::storeChoice(RadioListModel *options, int index, Setter setter)
{
    if (!options->select(index))
        return false;
    (StorageHelper::instance()->*setter)(options->at(index).value);
    emit changed();
    return true;
}
