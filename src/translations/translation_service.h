#pragma once

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

// The built-in texts of the splash screen and kit form, readable before the first
// translation download has succeeded. The table follows the device locale, not the kit
// language: a kitchen PC set to Azerbaijani reads these texts in Azerbaijani.
class TranslationService
{
public:
    using Table = QList<QPair<QString, QString>>;           // key -> text
    using Tables = QList<QPair<QString, Table>>;            // locale name -> table

    explicit TranslationService(const QLocale &locale = QLocale::system());

    // "us_US" and "az_AZ", in that order, each with the same ten keys.
    static const Tables &keys();
    static QString fallbackLocaleName() { return QStringLiteral("us_US"); }

    QLocale locale() const { return m_locale; }
    void setLocale(const QLocale &locale) { m_locale = locale; }

    // The device locale's table ("az_AZ"), then a table of the device language ("az_..."),
    // then "us_US", then the key itself.
    QString translate(const QString &key) const;
    // True when some table holds the key.
    static bool contains(const QString &key);

private:
    static const Table *table(const QString &localeName);

    QLocale m_locale;
};
