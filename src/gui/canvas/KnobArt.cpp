/*
 * Paints knobs and faders at a given value from layered artwork, with plain shapes where the
 * moving part or the fader's track has no image. For both, a geometry function first fits the
 * design's own units into the space and places the moving part, and paint then draws the layers
 * from back to front. All images pass through drawArtImage, which picks the resolution for the
 * device and keeps strongly reduced copies for later repaints.
 */
#include "gui/canvas/KnobArt.h"

#include "gui/canvas/ArtImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace corvane {

namespace {

// The grey of the plain shapes.
const QColor kFallbackGrey(142, 142, 147);

// Joins style and layer with a dot, as in "knob.amp-black-gold.base".
QString layerName(const PadStyle& style, const char* layer)
{
    return QString::fromStdString(style.id) + QLatin1Char('.') + QLatin1String(layer);
}

double clampedValue(double value)
{
    if (!(value > 0)) // also NaN
        return 0;
    return std::min(1.0, value);
}

// Smoothly reduced copies of artwork, keyed by image and pixel size: tiles of one size share
// them, and a grid repaint does not shrink 512-pixel layers again.
QImage reduced(const QImage& image, QSize pixels)
{
    // An image's cacheKey changes when its pixels do, so an altered image never gets an old copy.
    static std::map<std::tuple<qint64, int, int>, QImage> copies;
    const auto key = std::make_tuple(image.cacheKey(), pixels.width(), pixels.height());
    if (const auto it = copies.find(key); it != copies.end())
        return it->second;
    // Bounds the memory: at 512 copies all are dropped, and those still in use are made again at
    // the next paint.
    if (copies.size() >= 512)
        copies.clear();
    QImage out = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    copies.emplace(key, out);
    return out;
}

} // namespace

void drawArtImage(QPainter& painter, const QRectF& target, const QImage& image)
{
    if (image.isNull() || target.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform& t = painter.worldTransform();
    // The root of the determinant is the scale whatever the rotation: a zoom of 2 has determinant
    // 4 and gives 2. On a device of ratio 2, a target 100 wide then covers 400 pixels.
    const qreal scale = std::sqrt(std::abs(t.determinant())) * ratio;
    const QSize pixels(std::max(1, int(std::ceil(target.width() * scale))),
                       std::max(1, int(std::ceil(target.height() * scale))));
    // Smooth drawing samples only neighbouring pixels and would skip some below half size. A
    // 512-pixel layer is reduced first at 255 pixels but drawn directly at 256.
    const QImage& source = (pixels.width() * 2 < image.width() || pixels.height() * 2 < image.height())
        ? reduced(image, pixels)
        : image;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, source);
    painter.restore();
}

const PadStyle& KnobArt::defaultStyle()
{
    static const PadStyle style{"knob.amp-black-gold", PadConfig::ControlKind::knob, "アンプ風 黒×金", 327.1};
    return style;
}

double KnobArt::angle(double value)
{
    // Zero, negative values and NaN all rest at the left stop; 0.5 points straight up at 0 degrees
    // and 1 ends at 135.
    if (!(value > 0))
        return -135;
    return std::min(1.0, value) * 270 - 135;
}

KnobArt::Geometry KnobArt::geometry(const PadStyle& style, const QRectF& space, double value)
{
    Geometry g;
    // The shorter side counts, and a negative one becomes 0, which leaves an empty square that
    // paint skips.
    const double s = std::max(0.0, std::min(space.width(), space.height()));
    g.unit = s / 512;
    g.square = QRectF(0, 0, s, s);
    g.square.moveCenter(space.center());
    const double r = style.rotorSize * g.unit;
    g.rotor = QRectF(0, 0, r, r);
    g.rotor.moveCenter(space.center());
    g.angle = angle(value);
    return g;
}

void KnobArt::paint(QPainter& painter, const QRectF& space, const std::optional<PadStyle>& given, double value)
{
    const PadStyle& style = given ? *given : defaultStyle();
    const Geometry g = geometry(style, space, value);
    if (g.square.isEmpty())
        return;
    if (const auto scale = artImage(layerName(style, "scale")))
        drawArtImage(painter, g.square, *scale);
    if (const auto base = artImage(layerName(style, "base")))
        drawArtImage(painter, g.square, *base);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (const auto rotor = artImage(layerName(style, "rotor"))) {
        // Moving the origin to the rotor's centre before turning makes it spin in place; the scale
        // and base are already drawn and stay upright.
        painter.translate(g.rotor.center());
        painter.rotate(g.angle);
        const QRectF local(-g.rotor.width() / 2, -g.rotor.height() / 2, g.rotor.width(), g.rotor.height());
        drawArtImage(painter, local, *rotor);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kFallbackGrey);
        painter.drawEllipse(g.rotor);
    }
    painter.restore();
}

const PadStyle& FaderArt::defaultStyle()
{
    static const PadStyle style{"fader.console-grey", PadConfig::ControlKind::fader, "コンソール 灰", 327.0};
    return style;
}

double FaderArt::capOffset(double value)
{
    // Counted from the top, so a higher value gives a smaller offset: 0 gives 432 and 1 gives 16.
    // With a cap 64 high, 16 units stay free at either end of the 512.
    return 432 - 416 * clampedValue(value);
}

FaderArt::Geometry FaderArt::geometry(const QRectF& space, double value)
{
    Geometry g;
    // The tighter side decides: a space of 64 by 512 gives a unit of 0.5 and a centred frame of 64
    // by 256.
    g.unit = std::max(0.0, std::min(space.width() / 128, space.height() / 512));
    g.frame = QRectF(0, 0, 128 * g.unit, 512 * g.unit);
    g.frame.moveCenter(space.center());
    g.slot = QRectF(g.frame.left() + 48 * g.unit, g.frame.top(), 32 * g.unit, 512 * g.unit);
    g.cap = QRectF(g.frame.left(), g.frame.top() + capOffset(value) * g.unit, 128 * g.unit, 64 * g.unit);
    return g;
}

void FaderArt::paint(QPainter& painter, const QRectF& space, const std::optional<PadStyle>& given, double value)
{
    const PadStyle& style = given ? *given : defaultStyle();
    const Geometry g = geometry(space, value);
    if (g.frame.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    if (const auto track = artImage(layerName(style, "track"))) {
        drawArtImage(painter, g.frame, *track);
    } else {
        QColor grey = kFallbackGrey;
        grey.setAlphaF(0.5);
        painter.setBrush(grey);
        const double radius = g.slot.width() / 2;
        painter.drawRoundedRect(g.slot, radius, radius);
    }
    // Drawn after the track so that the cap lies on top of it.
    if (const auto cap = artImage(layerName(style, "cap"))) {
        drawArtImage(painter, g.cap, *cap);
    } else {
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(g.cap, 3, 3);
    }
    painter.restore();
}

} // namespace corvane
