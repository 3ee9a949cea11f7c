/*
 * Holds the dark or light choice and serves the matching colours and the font family. The choice
 * is read from storage and the font resolved once, at construction. change() flips the flag,
 * stores it and then signals, which makes bound colours read the other table.
 */
#include "theme_notifier.h"

#include "helper/storage_helper.h"
#include "helper/text_contrast.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

// fromRgba() keeps the alpha byte, which the plain QColor(QRgb) constructor ignores. The scrollbar
// colours need it: 0xB3 is 179 of 255, about 70% opaque.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace

ThemeNotifier::Theme ThemeNotifier::lightTheme()
{
    return {false, argb(0xFFEDF2F7), argb(0xFF10243C), argb(0x993F8DFD), argb(0xB3FFFFFF)};
}

ThemeNotifier::Theme ThemeNotifier::darkTheme()
{
    return {true, argb(0xFF10243C), argb(0xFFEDF2F7), argb(0x993F8DFD), argb(0xB323364C)};
}

QString ThemeNotifier::resolveFontFamily()
{
    const QString brand = QStringLiteral("Mazzard");
    // The font database needs a QGuiApplication, so under a plain core application the list is not
    // queried.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return brand;
    const QStringList installed = QFontDatabase::families();
    // Sequence is preference: the first installed family wins.
    for (const QString &family : {brand, QStringLiteral("Inter"), QStringLiteral("Noto Sans"),
                                  QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}) {
        if (installed.contains(family))
            return family;
    }
    return brand; // fontconfig picks its default sans for an unknown family
}

ThemeNotifier::ThemeNotifier(QObject *parent)
    : QObject(parent),
      m_isDarkMode(StorageHelper::instance()->getIsDarkMode()),
      m_fontFamily(resolveFontFamily())
{
}

void ThemeNotifier::change()
{
    m_isDarkMode = !m_isDarkMode;
    // The store takes the value in memory at once; the file follows shortly.
    StorageHelper::instance()->setIsDarkMode(m_isDarkMode);
    emit isDarkModeChanged();
}

QColor ThemeNotifier::textOn(const QColor &fill) const
{
    return TextContrast::textOn(fill);
}

QColor ThemeNotifier::readableOn(const QColor &text, const QColor &fill) const
{
    return TextContrast::readableOn(text, fill);
}
