/*
 * Draws a picture file in a single colour. paint() has tinted() render the picture at the item's
 * size in device pixels and keeps the result in m_cache for later paints. A new source, colour,
 * width or height empties the cache, so the next paint renders again.
 */
#include "tinted_image.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QtQml/qqmlfile.h>

TintedImage::TintedImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    connect(this, &QQuickItem::widthChanged, this, [this] { m_cache = {}; });
    connect(this, &QQuickItem::heightChanged, this, [this] { m_cache = {}; });
}

void TintedImage::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    m_cache = {};
    emit sourceChanged();
    update();
}

void TintedImage::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    m_cache = {};
    emit colorChanged();
    update();
}

QImage TintedImage::tinted(const QUrl &source, const QSize &size, const QColor &color)
{
    if (size.isEmpty() || source.isEmpty())
        return {};
    QImageReader reader(QQmlFile::urlToLocalFileOrQrc(source));
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn scales the fill by the alpha already in the image, so transparent parts stay
    // transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

void TintedImage::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // In device pixels: a 24x24 item at ratio 1.5 needs a 36x36 image.
    const QSize size = (boundingRect().size() * ratio).toSize();
    if (m_cache.size() != size)
        m_cache = tinted(m_source, size, m_color);
    if (!m_cache.isNull())
        painter->drawImage(boundingRect(), m_cache);
}
