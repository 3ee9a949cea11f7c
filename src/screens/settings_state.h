#pragma once

#include "helper/storage_helper.h"
#include "models/radio_list_model.h"
#include "models/sound.h"
#include "notifiers/home_view_notifier.h"
#include "notifiers/language_notifier.h"
#include "notifiers/order_notifier.h"
#include "notifiers/text_size_notifier.h"
#include "screens/sound_preview.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The settings screen's state: the values it shows and what each change does. Every change
// is stored at once; the root state objects that redraw the board hear of it right away. A
// new state is made each time the screen opens, so it shows the store as it is then.
class SettingsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The root state objects this screen tells about its changes.
    Q_PROPERTY(OrderNotifier *orderNotifier READ orderNotifier WRITE setOrderNotifier NOTIFY notifiersChanged)
    Q_PROPERTY(LanguageNotifier *languageNotifier READ languageNotifier WRITE setLanguageNotifier NOTIFY notifiersChanged)
    Q_PROPERTY(TextSizeNotifier *textSizeNotifier READ textSizeNotifier WRITE setTextSizeNotifier NOTIFY notifiersChanged)
    Q_PROPERTY(HomeViewNotifier *homeViewNotifier READ homeViewNotifier WRITE setHomeViewNotifier NOTIFY notifiersChanged)

    Q_PROPERTY(QString kitName READ kitName NOTIFY changed)
    Q_PROPERTY(QString kitNameError READ kitNameError NOTIFY changed)
    Q_PROPERTY(QString kitLanguage READ kitLanguage NOTIFY changed)
    Q_PROPERTY(QVariantList languageList READ languageList NOTIFY changed)
    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY changed)
    Q_PROPERTY(QString serverIp READ serverIp NOTIFY changed)
    Q_PROPERTY(QString translateVersion READ translateVersion NOTIFY changed)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)

    Q_PROPERTY(QVariantList clearCacheChoices READ clearCacheChoices NOTIFY changed)
    Q_PROPERTY(QString clearCacheValue READ clearCacheValue NOTIFY changed)
    Q_PROPERTY(QString clearCacheTitle READ clearCacheTitle NOTIFY changed)

    Q_PROPERTY(RadioListModel *receiveTypeOptions READ receiveTypeOptions CONSTANT)
    Q_PROPERTY(RadioListModel *positionTypeOptions READ positionTypeOptions CONSTANT)
    Q_PROPERTY(RadioListModel *sendNotfOptions READ sendNotfOptions CONSTANT)
    Q_PROPERTY(RadioListModel *managementTypeOptions READ managementTypeOptions CONSTANT)
    Q_PROPERTY(RadioListModel *showTypeOptions READ showTypeOptions CONSTANT)
    Q_PROPERTY(RadioListModel *scrollTypeOptions READ scrollTypeOptions CONSTANT)

    Q_PROPERTY(bool showSecondsChoice READ showSecondsChoice NOTIFY changed)
    Q_PROPERTY(QVariantList secondsChoices READ secondsChoices CONSTANT)
    Q_PROPERTY(int notificationSeconds READ notificationSeconds NOTIFY changed)

    Q_PROPERTY(QVariantList notificationSoundChoices READ notificationSoundChoices NOTIFY changed)
    Q_PROPERTY(QVariantList abortSoundChoices READ abortSoundChoices NOTIFY changed)
    Q_PROPERTY(QString notificationSound READ notificationSound NOTIFY changed)
    Q_PROPERTY(QString abortSound READ abortSound NOTIFY changed)
    Q_PROPERTY(QString notificationSoundTitle READ notificationSoundTitle NOTIFY changed)
    Q_PROPERTY(QString abortSoundTitle READ abortSoundTitle NOTIFY changed)

    Q_PROPERTY(QVariantList textSizeChoices READ textSizeChoices NOTIFY changed)
    Q_PROPERTY(QString textSize READ textSize NOTIFY changed)
    Q_PROPERTY(QString textSizeTitle READ textSizeTitle NOTIFY changed)

    // Order aging: the minutes after which an order's header turns amber, then red.
    Q_PROPERTY(QVariantList agingWarningChoices READ agingWarningChoices NOTIFY changed)
    Q_PROPERTY(QVariantList agingLateChoices READ agingLateChoices NOTIFY changed)
    Q_PROPERTY(int agingWarningMinutes READ agingWarningMinutes NOTIFY changed)
    Q_PROPERTY(int agingLateMinutes READ agingLateMinutes NOTIFY changed)
    // "5 min": the stored time, also when it is not among the choices (edited by hand).
    Q_PROPERTY(QString agingWarningTitle READ agingWarningTitle NOTIFY changed)
    Q_PROPERTY(QString agingLateTitle READ agingLateTitle NOTIFY changed)

    Q_PROPERTY(SoundPreview *previewPlayer READ previewPlayer CONSTANT)
public:
    static constexpr int BaseTextSize = 14;

    explicit SettingsState(QObject *parent = nullptr);
    ~SettingsState() override;

    OrderNotifier *orderNotifier() const { return m_orderNotifier; }
    void setOrderNotifier(OrderNotifier *notifier);
    LanguageNotifier *languageNotifier() const { return m_languageNotifier; }
    void setLanguageNotifier(LanguageNotifier *notifier);
    TextSizeNotifier *textSizeNotifier() const { return m_textSizeNotifier; }
    void setTextSizeNotifier(TextSizeNotifier *notifier);
    HomeViewNotifier *homeViewNotifier() const { return m_homeViewNotifier; }
    void setHomeViewNotifier(HomeViewNotifier *notifier);

    QString kitName() const;
    QString kitNameError() const { return m_kitNameError; }
    QString kitLanguage() const;
    QVariantList languageList() const;
    QString languageTitle() const;
    QString serverIp() const;
    QString translateVersion() const;
    QString appVersion() const { return m_appVersion; }

    // Each entry {title, value}: the count, a blank and the lower-cased translated unit.
    QVariantList clearCacheChoices() const;
    QString clearCacheValue() const;
    QString clearCacheTitle() const;
    // "2 week" shown in the kit language: "2 " + the translation of "week", lower-cased.
    static QString clearCacheLabel(const QString &title, const QString &languageCode);

    RadioListModel *receiveTypeOptions() const { return m_receiveTypeOptions; }
    RadioListModel *positionTypeOptions() const { return m_positionTypeOptions; }
    RadioListModel *sendNotfOptions() const { return m_sendNotfOptions; }
    RadioListModel *managementTypeOptions() const { return m_managementTypeOptions; }
    RadioListModel *showTypeOptions() const { return m_showTypeOptions; }
    RadioListModel *scrollTypeOptions() const { return m_scrollTypeOptions; }

    bool showSecondsChoice() const { return m_showSecondsChoice; }
    QVariantList secondsChoices() const;
    int notificationSeconds() const { return m_notificationSeconds; }

    // Each entry {title, value}: the translated name and the asset path ("" for silence).
    QVariantList notificationSoundChoices() const;
    QVariantList abortSoundChoices() const;
    QString notificationSound() const;
    QString abortSound() const;
    QString notificationSoundTitle() const;
    QString abortSoundTitle() const;

    // Each entry {title, value, pixelSize}: the translated name, the stored text and the size
    // the entry is drawn at (the base size plus its own value).
    QVariantList textSizeChoices() const;
    QString textSize() const;
    QString textSizeTitle() const;

    // Each entry {title, value}: "5 min" in the kit language, and the minutes.
    QVariantList agingWarningChoices() const;
    QVariantList agingLateChoices() const;
    int agingWarningMinutes() const;
    int agingLateMinutes() const;
    QString agingWarningTitle() const { return minutesTitle(agingWarningMinutes()); }
    QString agingLateTitle() const { return minutesTitle(agingLateMinutes()); }
    static const QList<int> &agingWarningTable();
    static const QList<int> &agingLateTable();

    SoundPreview *previewPlayer() const { return m_previewPlayer; }

    // The screen opened: read the store, then put the board back to the horizontal layout.
    Q_INVOKABLE void open();
    Q_INVOKABLE void initValues();
    Q_INVOKABLE void saveScrollType();

    // An empty name is refused (the field says so) and the last stored name stays.
    Q_INVOKABLE bool saveKitName(const QString &name);
    Q_INVOKABLE void saveLanguage(const QString &code);
    Q_INVOKABLE void saveClearCache(const QString &value);

    // Radio choices, each given the chosen entry's position; false for a position outside
    // the list (nothing is stored then).
    Q_INVOKABLE bool saveReceiveType(int index);
    Q_INVOKABLE bool savePositionType(int index);
    Q_INVOKABLE bool saveManagementType(int index);
    Q_INVOKABLE bool saveShowType(int index);
    Q_INVOKABLE bool saveSendNotfToTerminal(int index);

    Q_INVOKABLE void setNotificationSeconds(int seconds);
    Q_INVOKABLE void saveNotificationSound(const QString &path);
    Q_INVOKABLE void saveAbortSound(const QString &path);
    Q_INVOKABLE void saveTextSize(const QString &value);
    // The late time always stays after the warning time: a choice that would pass the other
    // moves the other to the nearest choice beyond it. False, and nothing stored, for minutes
    // that are not among the choices.
    Q_INVOKABLE bool saveAgingWarning(int minutes);
    Q_INVOKABLE bool saveAgingLate(int minutes);

    // The debug-only tools.
    Q_INVOKABLE void paste200item();
    Q_INVOKABLE void deleteAllOrders();

signals:
    void changed();
    void notifiersChanged();

private:
    using Setter = void (StorageHelper::*)(const QString &);

    QString translate(const QString &key) const;
    void retranslate();
    QVariantList soundChoices(const QList<Sound> &sounds) const;
    QVariantList minuteChoices(const QList<int> &minutes) const;
    QString minutesTitle(int minutes) const;
    QString soundTitle(const QList<Sound> &sounds, const QString &path) const;
    // Selects index in options and stores its member name with setter; false for a position
    // outside the list.
    bool storeChoice(RadioListModel *options, int index, Setter setter);

    QPointer<OrderNotifier> m_orderNotifier;
    QPointer<LanguageNotifier> m_languageNotifier;
    QPointer<TextSizeNotifier> m_textSizeNotifier;
    QPointer<HomeViewNotifier> m_homeViewNotifier;

    RadioListModel *m_receiveTypeOptions;
    RadioListModel *m_positionTypeOptions;
    RadioListModel *m_sendNotfOptions;
    RadioListModel *m_managementTypeOptions;
    RadioListModel *m_showTypeOptions;
    RadioListModel *m_scrollTypeOptions;
    SoundPreview *m_previewPlayer;

    QString m_kitNameError;
    QVariantList m_languageList;
    QString m_appVersion;
    bool m_showSecondsChoice = false;
    int m_notificationSeconds = 2;
};
