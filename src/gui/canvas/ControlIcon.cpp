/*
 * Turns a stored icon into a measured layout first and draws it second, so a caller can use the
 * extent to place other things before painting. The overload that takes an icon does both steps in
 * one call. Sizes all scale with the nominal size: at 20, text is 14 pixels high, and a picture is
 * 26 wide with corners of 5 for an image icon.
 */
#include "gui/canvas/ControlIcon.h"

#include "gui/canvas/Picture.h"
#include "gui/common/Symbols.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvane {

ControlIcon::Layout ControlIcon::layout(const std::optional<PadConfig::Icon>& icon, double size)
{
    using Kind = PadConfig::Icon::Kind;
    Layout out;
    // The default layout has no face and an empty extent, so the caller reserves no space and
    // paint draws nothing.
    if (!icon || icon->kind == Kind::unknown)
        return out;
    switch (icon->kind) {
    case Kind::symbol:
        out.face = Face::symbol;
        // An empty name still gives a visible symbol.
        out.symbol = icon->value.empty() ? std::string("square") : icon->value;
        out.fontPixels = size;
        out.extent = QSizeF(size, size);
        break;
    case Kind::text:
        out.face = Face::text;
        out.text = QString::fromStdString(icon->value);
        out.fontPixels = 0.7 * size;
        out.extent = QSizeF(size, size);
        break;
    case Kind::app:
    case Kind::image: {
        std::optional<QImage> picture;
        // Missing data and data that does not decode end alike, with the "app" symbol at the plain
        // size.
        if (icon->image)
            picture = Picture::decode(*icon->image);
        if (picture) {
            out.face = Face::picture;
            out.picture = *picture;
            out.extent = QSizeF(1.3 * size, 1.3 * size);
            // Only image icons are rounded; an app's picture keeps its own outline.
            out.cornerRadius = icon->kind == Kind::image ? 0.25 * size : 0;
        } else {
            out.face = Face::symbol;
            out.symbol = "app";
            out.fontPixels = size;
            out.extent = QSizeF(size, size);
        }
        break;
    }
    case Kind::unknown:
        break;
    }
    return out;
}

void ControlIcon::paint(QPainter& painter, const QRectF& box, const std::optional<PadConfig::Icon>& icon, double size,
                        const QColor& color)
{
    paint(painter, box, layout(icon, size), color);
}

void ControlIcon::paint(QPainter& painter, const QRectF& box, const Layout& layout, const QColor& color)
{
    QRectF frame(QPointF(0, 0), layout.extent);
    frame.moveCenter(box.center());
    switch (layout.face) {
    case Face::none:
        return;
    case Face::symbol:
        drawSymbol(painter, frame, layout.symbol, layout.fontPixels, color);
        return;
    case Face::text: {
        painter.save();
        QFont font = painter.font();
        const QPaintDevice* device = painter.device();
        const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
        // The font is set in points, so the pixels are converted by the device's resolution: 14
        // pixels at 96 dpi are 10.5 points. The lower bound keeps the size positive, as QFont
        // requires.
        font.setPointSizeF(std::max(0.5, layout.fontPixels * 72.0 / dpi));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(color);
        // Text may be wider than the square frame, so it gets the full width of the box when that
        // is larger.
        QRectF line(0, 0, std::max(box.width(), frame.width()), frame.height());
        line.moveCenter(box.center());
        painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, layout.text);
        painter.restore();
        return;
    }
    case Face::picture: {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (layout.cornerRadius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(frame, layout.cornerRadius, layout.cornerRadius);
            // Intersecting keeps a clip the caller has already set.
            painter.setClipPath(clip, Qt::IntersectClip);
        }
        painter.drawImage(frame, layout.picture);
        painter.restore();
        return;
    }
    }
}

} // namespace corvane
