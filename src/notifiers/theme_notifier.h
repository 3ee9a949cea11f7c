#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// The colour scheme: dark or light, remembered under "isDarkMode" (dark when absent).
// Also carries the colours of both themes, so every screen draws from one table.
class ThemeNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY isDarkModeChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY isDarkModeChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY isDarkModeChanged)
    Q_PROPERTY(QColor scrollbarThumbColor READ scrollbarThumbColor NOTIFY isDarkModeChanged)
    Q_PROPERTY(QColor scrollbarTrackColor READ scrollbarTrackColor NOTIFY isDarkModeChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    struct Theme
    {
        bool dark = false;
        QColor background;
        QColor text; // display, headline, title and body styles
        QColor scrollbarThumb;
        QColor scrollbarTrack;
    };

    static Theme lightTheme();
    static Theme darkTheme();
    // "Mazzard" where it is installed, otherwise a free family that is.
    static QString resolveFontFamily();

    explicit ThemeNotifier(QObject *parent = nullptr);

    bool isDarkMode() const { return m_isDarkMode; }
    Theme theme() const { return m_isDarkMode ? darkTheme() : lightTheme(); }
    QColor backgroundColor() const { return theme().background; }
    QColor textColor() const { return theme().text; }
    QColor scrollbarThumbColor() const { return theme().scrollbarThumb; }
    QColor scrollbarTrackColor() const { return theme().scrollbarTrack; }
    QString fontFamily() const { return m_fontFamily; }

    // Inverts the scheme and stores it; observers hear of it once the store has it.
    Q_INVOKABLE void change();

    // Text on a coloured header, button, badge or tile: white or dark by the fill's
    // luminance (TextContrast::textOn).
    Q_INVOKABLE QColor textOn(const QColor &fill) const;
    // A coloured text (an overdue time in red) moved just far enough to read on its fill.
    Q_INVOKABLE QColor readableOn(const QColor &text, const QColor &fill) const;

signals:
    void isDarkModeChanged();

private:
    bool m_isDarkMode = true;
    QString m_fontFamily;
};
