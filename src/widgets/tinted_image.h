#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// One of the project's line icons drawn in one colour by the painter, so the colour shows with
// every scene graph backend, the software one of a PC without a graphics card included
// (shader effects draw nothing there).
class TintedImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit TintedImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The picture at the file (a qrc: or file: address) rendered at size, every pixel in
    // color with the picture's own coverage; a null image when the file cannot be read.
    static QImage tinted(const QUrl &source, const QSize &size, const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void colorChanged();

private:
    QUrl m_source;
    QColor m_color = Qt::white;
    QImage m_cache;
};
