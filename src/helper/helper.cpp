/*
 * Forwards calls from QML and C++ to the classes that do the work, and holds what callers must
 * share: the translations object, the address discovery, the two ports and the track sizes. Static
 * methods that need this state reach it through instance(), so their callers see the same values;
 * those for formats, colours and the version need no instance.
 */
#include "helper.h"

#include "format_helper.h"
#include "order_clearing.h"
#include "station_colors.h"
#include "storage_helper.h"
#include "translations/translations.h"

#include <QDateTime>

Helper *Helper::instance()
{
    static Helper helper;
    return &helper;
}

Helper::Helper(QObject *parent)
    : QObject(parent), m_translations(new Translations(StorageHelper::instance(), this))
{
    // Passes the signal on, because translationRevision names Helper's own signal as its notifier
    // and bindings on it wait for that one.
    connect(m_translations, &Translations::translationsChanged, this, &Helper::translationsChanged);
}

QString Helper::getTranslatedText(const QString &key, const QString &languageCode) const
{
    return m_translations->getTranslatedText(key, languageCode);
}

QString Helper::translate(const QString &key, const QString &languageCode, int revision) const
{
    Q_UNUSED(revision)
    return m_translations->getTranslatedText(key, languageCode);
}

void Helper::getTranslatorVersionFromApi(QObject *context,
                                         std::function<void(const QString &)> done)
{
    m_translations->getTranslatorVersionFromApi(context, std::move(done));
}

void Helper::getLanguages(QObject *context,
                          std::function<void(std::optional<QList<Language>>)> done)
{
    m_translations->getLanguages(context, std::move(done));
}

int Helper::translationRevision() const
{
    return m_translations->revision();
}

void Helper::clearCache(OrderStore *store, bool sendUpdate)
{
    // The time is read here and passed in, so OrderClearing gets the moment from its caller.
    OrderClearing::clearCache(store, sendUpdate, QDateTime::currentDateTime());
}

QString Helper::getIpAddress()
{
    return instance()->m_addressDiscovery.getIpAddress();
}

AddressDiscovery &Helper::addressDiscovery()
{
    return instance()->m_addressDiscovery;
}

Order Helper::setStationColor(const Order &order)
{
    return StationColors::setStationColor(order);
}

QString Helper::getAppFullVersion()
{
    // Both macros must be string literals: the compiler joins the adjacent pieces, so "2.0" and
    // "7" give "2.0+7".
    return QStringLiteral(KDS_VERSION "+" KDS_BUILD_NUMBER);
}

quint16 Helper::intakePort()
{
    return instance()->m_intakePort;
}

void Helper::setIntakePort(quint16 port)
{
    instance()->m_intakePort = port;
}

quint16 Helper::pickupPort()
{
    return instance()->m_pickupPort;
}

void Helper::setPickupPort(quint16 port)
{
    instance()->m_pickupPort = port;
}

double Helper::getTextSize(double base, const QString &textSize)
{
    return FormatHelper::getTextSize(base, textSize);
}

QString Helper::formatDuration(qint64 seconds)
{
    return FormatHelper::formatDuration(seconds);
}

QString Helper::formatTime12(qint64 msecsSinceEpoch)
{
    return FormatHelper::formatTime12(msecsSinceEpoch);
}

double Helper::getTrackExpandedHeight(double windowHeight)
{
    // Goes through the m_trackSizes member, which lives as long as the helper, so this method
    // cannot be static like trackHeightFor(), which works from its arguments.
    return m_trackSizes.expandedHeight(windowHeight);
}

double Helper::getTrackCollapsedHeight(double windowHeight)
{
    return m_trackSizes.collapsedHeight(windowHeight);
}

double Helper::getTrackCollapsedWidth(double windowWidth)
{
    return TrackSizes::collapsedWidth(windowWidth);
}

double Helper::trackHeightFor(double windowHeight, bool expanded)
{
    return TrackSizes::heightFor(windowHeight, expanded);
}
