#pragma once
// Where a picture sits in the square crop box: the size it is shown at for a zoom, how far it
// may be moved, and which part of it the box shows. Sizes in points; y grows downwards.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace corvane {

struct CropGeometry {
    static constexpr double kBox = 260;
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 4;

    // At zoom 1 the shorter side fills the box; a side below 1 point counts as 1.
    static QSizeF displaySize(const QSizeF& picture, double zoom);
    // The offset held so that the box never shows anything outside the picture.
    static QPointF clampOffset(const QSizeF& picture, double zoom, const QPointF& offset);
    // The part of the picture (in its own points, origin top left) that the box shows.
    static QRectF sourceRect(const QSizeF& picture, double zoom, const QPointF& offset);
};

} // namespace corvane
