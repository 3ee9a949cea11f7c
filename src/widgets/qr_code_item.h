#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A QR code of a text, drawn by libqrencode's symbol at a whole number of pixels per module
// with the four-module quiet zone that phone cameras need, dark on light whatever the theme.
// An empty text, or one too long for a symbol, draws only the light square.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side of the symbol, without the quiet zone; 0 when there is none.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
public:
    static constexpr int QuietModules = 4;

    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int moduleCount() const { return m_symbol.width(); }

    // The symbol of the text as a one-bit image, one pixel per module (black is dark); a null
    // image when the text is empty or does not fit.
    static QImage symbol(const QString &text);

    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    QImage m_symbol;
};
