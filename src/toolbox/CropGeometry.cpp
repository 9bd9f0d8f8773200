/*
 * Scales a picture to the crop box, limits how far it moves and maps the box back to picture
 * points. A 520×1040 picture at zoom 2 is shown at 520×1040, may move 130 across and 390 down
 * either way, and has a 260-point square cut out.
 */
#include "toolbox/CropGeometry.h"

#include <algorithm>

namespace corvane {

QSizeF CropGeometry::displaySize(const QSizeF& picture, double zoom)
{
    const double scale = kBox / std::max(1.0, std::min(picture.width(), picture.height()));
    return {picture.width() * scale * zoom, picture.height() * scale * zoom};
}

QPointF CropGeometry::clampOffset(const QSizeF& picture, double zoom, const QPointF& offset)
{
    const QSizeF shown = displaySize(picture, zoom);
    // Half the overhang on each side. A side shown shorter than the box gets 0 and stays centred.
    const double mx = std::max(0.0, (shown.width() - kBox) / 2);
    const double my = std::max(0.0, (shown.height() - kBox) / 2);
    return {std::min(mx, std::max(-mx, offset.x())), std::min(my, std::max(-my, offset.y()))};
}

QRectF CropGeometry::sourceRect(const QSizeF& picture, double zoom, const QPointF& offset)
{
    const QSizeF shown = displaySize(picture, zoom);
    const double w = picture.width();
    const double h = picture.height();
    // Avoids dividing by a zero width.
    const double o = w > 0 ? shown.width() / w : 1; // screen points per picture point
    const double side = kBox / o;
    // Moving the picture right or down shows more of its left or top part.
    return {w / 2 - offset.x() / o - side / 2, h / 2 - offset.y() / o - side / 2, side, side};
}

} // namespace corvane
