#pragma once

#include "helper/track_sizes.h"
#include "models/language.h"
#include "models/order.h"
#include "net/address_discovery.h"

#include <QJSEngine>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class OrderStore;
class QQmlEngine;
class Translations;

// The general helper: translation lookup, languages, clearing, station colours, the local
// address, format and size helpers. Each concern lives in a small class of its own; this
// facade only forwards to it, so callers keep one familiar entry point.
class Helper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Grows when downloaded translations are stored; read it in a binding to refresh texts.
    Q_PROPERTY(int translationRevision READ translationRevision NOTIFY translationsChanged)
public:
    static Helper *instance();
    // QML's Helper is this one instance; no engine deletes it.
    static Helper *create(QQmlEngine *, QJSEngine *)
    {
        QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
        return instance();
    }

    // Translations: lookup and the three requests to the translation server.
    Translations *translations() const { return m_translations; }
    Q_INVOKABLE QString getTranslatedText(const QString &key, const QString &languageCode) const;
    // The one way QML translates. revision is translationRevision: a binding that passes it
    // is evaluated again when downloaded texts arrive (a bare read of it would be compiled
    // away).
    Q_INVOKABLE QString translate(const QString &key, const QString &languageCode,
                                  int revision) const;
    void getTranslatorVersionFromApi(QObject *context, std::function<void(const QString &)> done);
    void getLanguages(QObject *context, std::function<void(std::optional<QList<Language>>)> done);
    int translationRevision() const;

    // Clearing: removes old ready lines and every aborted line of the store, then saves.
    void clearCache(OrderStore *store, bool sendUpdate = true);

    // The local IPv4 address for the intake server; the bind-address setting, when set,
    // replaces discovery.
    static QString getIpAddress();
    static AddressDiscovery &addressDiscovery();
    // The order with its stations' colours from the station palette.
    static Order setStationColor(const Order &order);
    // Version name "+" build number, e.g. 1.2.3+45.
    static QString getAppFullVersion();

    // The port the home page binds the intake server to (a deployment setting).
    static quint16 intakePort();
    static void setIntakePort(quint16 port);
    // The port of the guests' pickup page on the intake's address; 0 when it is off (until
    // the deployment settings give one).
    static quint16 pickupPort();
    static void setPickupPort(quint16 port);

    // Format and size helpers; textSize is TextSizeNotifier.textSize, so a QML binding that
    // passes it redraws when the setting changes.
    Q_INVOKABLE static double getTextSize(double base, const QString &textSize);
    Q_INVOKABLE static QString formatDuration(qint64 seconds);
    Q_INVOKABLE static QString formatTime12(qint64 msecsSinceEpoch);

    // The board's scroll track, from the window size: the two heights are fixed by the first
    // call with a laid-out window, the collapsed width follows the window.
    Q_INVOKABLE double getTrackExpandedHeight(double windowHeight);
    Q_INVOKABLE double getTrackCollapsedHeight(double windowHeight);
    Q_INVOKABLE static double getTrackCollapsedWidth(double windowWidth);
    // The height in force, computed afresh (a window that has not settled yet).
    Q_INVOKABLE static double trackHeightFor(double windowHeight, bool expanded);

signals:
    void translationsChanged();

private:
    explicit Helper(QObject *parent = nullptr);

    Translations *m_translations = nullptr;
    AddressDiscovery m_addressDiscovery;
    quint16 m_intakePort = 8101;
    quint16 m_pickupPort = 0; // the deployment setting, set at start
    TrackSizes m_trackSizes;
};
