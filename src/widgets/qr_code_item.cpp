/*
 * Encodes the text once, when it changes, into a small image with one pixel per module, and scales
 * that image up at each paint. A resize therefore needs no new encoding.
 */
#include "qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Replaced before the signal, since moduleCount is announced by textChanged too and reads the
    // new symbol.
    m_symbol = symbol(text);
    emit textChanged();
    update();
}

QImage QrCodeItem::symbol(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    // Level M survives a smudged screen or a glare spot; the version grows with the text.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    const int width = code->width;
    QImage image(width, width, QImage::Format_Mono);
    // Index 0 is white and index 1 black, so after fill(0) only the dark modules need to be set.
    image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    image.fill(0);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bit 0 of each byte: the module is dark.
            if (code->data[y * width + x] & 1)
                image.setPixel(x, y, 1);
        }
    }
    return image;
}

void QrCodeItem::paint(QPainter *painter)
{
    const QRectF area = boundingRect();
    const qreal side = qMin(area.width(), area.height());
    painter->fillRect(QRectF(area.topLeft(), QSizeF(side, side)), Qt::white);
    if (m_symbol.isNull())
        return;
    // The quiet zone counts on both sides: 21 modules need 29. On a side of 300 that gives 10
    // pixels per module, a symbol of 210 and an offset of 45, which is more than the 40 needed.
    const int modules = m_symbol.width() + 2 * QuietModules;
    // Whole pixels per module keep the edges sharp for the camera.
    const int pixels = qMax(1, int(side / modules));
    const int offset = int((side - pixels * m_symbol.width()) / 2);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(int(area.left()) + offset, int(area.top()) + offset,
                             pixels * m_symbol.width(), pixels * m_symbol.width()),
                       m_symbol);
}
