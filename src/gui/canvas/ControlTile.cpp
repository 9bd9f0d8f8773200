/*
 * Draws one control as a tile and offers the same drawing as a widget. paintTile derives its
 * measures from the shorter side, picks a picture or a standard face, then lays the kind badge and
 * the selection outline over it. Captions are broken into lines and measured before anything is
 * placed, because their height decides where the icon, knob or fader goes. The widget holds a
 * control, a selected flag and a size; its setters ask for a repaint only when the value differs,
 * and its tooltip and accessible name are renewed with the control.
 */
#include "gui/canvas/ControlTile.h"

#include "gui/canvas/ControlIcon.h"
#include "gui/canvas/KnobArt.h"
#include "gui/canvas/Picture.h"
#include "gui/common/Symbols.h"
#include "model/Caption.h"
#include "model/Color.h"
#include "model/KeyDef.h"
#include "model/PadStyle.h"

#include <QPaintDevice>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane {

namespace {

using Kind = PadConfig::ControlKind;
using ActionKind = PadConfig::ActionKind;

constexpr int kMaxCaptionLines = 3;
constexpr double kPadding = 4;

double pointsFor(const QPaintDevice* device, double pixels)
{
    // Without a device, or with one that reports no resolution, 96 dpi is assumed: 12 pixels then
    // give 9 points. The result stays above zero because QFont rejects smaller sizes.
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    return std::max(0.5, pixels * 72.0 / dpi);
}

QFont captionFont(const QPaintDevice* device, double pixels, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointsFor(device, pixels));
    font.setWeight(weight);
    return font;
}

QString keysLabel(const PadConfig::KeyStroke& keys)
{
    return QString::fromStdString(KeyDef::label(keys.keyCode, keys.modifiers));
}

// Blurs the alpha of a premultiplied image in place: three box passes, close to a Gaussian.
void blurAlpha(QImage& image, double radius)
{
    // At least one, so that every pass really spreads the alpha. The window is 2r + 1 pixels wide:
    // a radius of 6 averages 13 pixels.
    const int r = std::max(1, int(std::lround(radius)));
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * w + x] = qAlpha(line[x]);
    }
    std::vector<int> tmp(alpha.size());
    // Blurs all rows or all columns once. Each line keeps a running sum, so the cost per pixel
    // does not grow with the radius.
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> int& {
                return horizontal ? alpha[std::size_t(o) * w + i] : alpha[std::size_t(i) * w + o];
            };
            // The sum for pixel 0 covers -r to r; positions outside the image count as
            // transparent.
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < inner) ? at(i) : 0;
            for (int i = 0; i < inner; ++i) {
                const std::size_t index = horizontal ? std::size_t(o) * w + i : std::size_t(i) * w + o;
                tmp[index] = sum / (2 * r + 1);
                const int out = i - r;
                const int in = i + r + 1;
                if (out >= 0)
                    sum -= at(out);
                if (in < inner)
                    sum += at(in);
            }
        }
        // The result becomes the input of the next pass.
        alpha.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Black is zero in each colour channel, so the pixel is valid premultiplied whatever its
        // alpha.
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, alpha[std::size_t(y) * w + x]);
    }
}

// A caption already broken into lines, with the font they were measured in. Callers read height()
// to place the block before drawing it; without lines it is zero.
struct CaptionBlock {
    QStringList lines;
    QFont font;
    double lineHeight = 0;
    double height() const { return lines.isEmpty() ? 0 : lineHeight * lines.size(); }
};

CaptionBlock captionBlock(const PadConfig::Control& control, const QPaintDevice* device, double pixels,
                          QFont::Weight weight, double width)
{
    CaptionBlock block;
    block.font = captionFont(device, pixels, weight);
    const QString caption = QString::fromStdString(tileCaption(control));
    if (caption.isEmpty())
        return block;
    block.lines = tileCaptionLines(caption, block.font, width);
    // The constructor of QFontMetricsF takes a non-const device, hence the cast. Measuring on the
    // paint device keeps the line spacing in its resolution.
    block.lineHeight = QFontMetricsF(block.font, const_cast<QPaintDevice*>(device)).lineSpacing();
    return block;
}

void drawCaptionLines(QPainter& painter, const QRectF& area, const CaptionBlock& block, const QColor& color)
{
    painter.setFont(block.font);
    painter.setPen(color);
    for (int i = 0; i < block.lines.size(); ++i) {
        const QRectF line(area.left(), area.top() + i * block.lineHeight, area.width(), block.lineHeight);
        // The text is already broken, so each piece is drawn as a single line; without clipping,
        // glyphs taller than the line spacing stay whole.
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                         block.lines.at(i));
    }
}

// The caption over a picture: white, with a tight and a wide soft black shadow for contrast.
void drawShadowedCaption(QPainter& painter, const QRectF& area, const CaptionBlock& block)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int margin = 8;
    // The margin leaves room for the blur to spread past the text. An area of 60 × 20 at a ratio
    // of 2 needs (60 + 16) × 2 = 152 by (20 + 16) × 2 = 72 pixels.
    const QSize pixels(int(std::ceil((area.width() + 2 * margin) * ratio)),
                       int(std::ceil((area.height() + 2 * margin) * ratio)));
    if (pixels.isEmpty())
        return;
    QImage text(pixels, QImage::Format_ARGB32_Premultiplied);
    text.setDevicePixelRatio(ratio);
    text.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is copied and blurred.
        QPainter p(&text);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        drawCaptionLines(p, QRectF(margin, margin, area.width(), area.height()), block, Qt::black);
    }
    const QPointF origin = area.topLeft() - QPointF(margin, margin);
    // The wide, fainter shadow goes first and the tight one over it. Each starts from a fresh copy
    // of the sharp text, since blurAlpha changes its image in place.
    for (const auto& [radius, opacity] : {std::pair{3.0, 0.6}, std::pair{1.5, 0.9}}) {
        QImage shadow = text.copy();
        // The blur works in image pixels, so the radius grows with the device ratio to look the
        // same on dense screens.
        blurAlpha(shadow, radius * ratio);
        painter.save();
        painter.setOpacity(opacity);
        painter.drawImage(origin, shadow);
        painter.restore();
    }
    drawCaptionLines(painter, area, block, Qt::white);
}

void paintPictureFace(QPainter& painter, const QRectF& rect, const PadConfig::Control& control,
                      const QImage& picture, const TileMetrics& metrics)
{
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, metrics.radius, metrics.radius);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Fill the tile keeping the picture's proportions; the overflow is cut.
    const QSizeF fitted = QSizeF(picture.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    // A 200 × 100 picture on an 80 × 80 tile is scaled to 160 × 80; centred, it loses 40 at the
    // left and at the right.
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(rect.center());
    painter.drawImage(target, picture);
    // Only a control with a title of its own gets a caption over its picture.
    if (!control.title.empty()) {
        const double width = rect.width() - 6;
        const CaptionBlock block = captionBlock(control, painter.device(), metrics.captionSize, QFont::Bold, width);
        if (!block.lines.isEmpty()) {
            const double bottom = rect.bottom() - 0.06 * metrics.m;
            // The block is anchored at its bottom edge, so further lines grow upwards into the
            // picture.
            const QRectF area(rect.left() + 3, bottom - block.height(), width, block.height());
            drawShadowedCaption(painter, area, block);
        }
    }
    painter.restore();
}

void paintStandardFace(QPainter& painter, const QRectF& rect, const PadConfig::Control& control,
                       const TileMetrics& metrics)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const Color c = colorFromHex(control.color);
    QColor tint = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
    tint.setAlphaF(float(tileTintOpacity(control.kind)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(rect, metrics.radius, metrics.radius);

    const QRectF inner = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The width is kept positive because the padding can use up all of a very small tile.
    const CaptionBlock block = captionBlock(control, painter.device(), metrics.captionSize, QFont::Medium,
                                            std::max(1.0, inner.width()));
    const double captionHeight = block.height();

    if (control.kind == Kind::knob || control.kind == Kind::fader) {
        const double gap = block.lines.isEmpty() ? 0 : 2;
        // The caption takes its height first and the artwork gets the rest: in an 80 × 80 tile the
        // inner height is 72, and a caption of 14 leaves 72 - 14 - 2 = 56. On a tile too low for
        // both, the artwork shrinks to nothing.
        const QRectF art(inner.left(), inner.top(), inner.width(),
                         std::max(0.0, inner.height() - captionHeight - gap));
        if (control.kind == Kind::knob)
            KnobArt::paint(painter, art, PadStyle::resolved(control), 0.35);
        else
            FaderArt::paint(painter, art, PadStyle::resolved(control), 0.6);
        drawCaptionLines(painter, QRectF(inner.left(), art.bottom() + gap, inner.width(), captionHeight), block,
                         Qt::white);
    } else {
        const ControlIcon::Layout icon = ControlIcon::layout(control.icon, metrics.iconSize);
        const double iconHeight = icon.extent.height();
        // The gap counts only between two things that are there, so an icon or a caption alone is
        // centred exactly.
        const double gap = (iconHeight > 0 && !block.lines.isEmpty()) ? 3 : 0;
        const double total = iconHeight + gap + captionHeight;
        // Icon and caption are centred as one stack. In a 100 × 100 tile an icon of 30 and a
        // caption of 17 make 50 with the gap, so the icon starts at 25 and the caption at 58.
        const double top = inner.center().y() - total / 2;
        ControlIcon::paint(painter, QRectF(inner.left(), top, inner.width(), iconHeight), icon, Qt::white);
        drawCaptionLines(painter, QRectF(inner.left(), top + iconHeight + gap, inner.width(), captionHeight), block,
                         Qt::white);
    }
    painter.restore();
}

} // namespace

TileMetrics tileMetrics(double width, double height)
{
    TileMetrics t;
    // The shorter side rules, so a long tile does not get oversized parts. For 80 × 100 that is
    // 80, which gives a radius of 14.4, a caption of 11.2 and an icon of 24. The caption stays
    // between 10 and 14, and the radius stops growing at a side of 100.
    t.m = std::min(width, height);
    t.radius = std::min(18.0, 0.18 * t.m);
    t.captionSize = std::max(10.0, std::min(14.0, 0.14 * t.m));
    t.iconSize = 0.3 * t.m;
    return t;
}

bool tileUsesPictureFace(const PadConfig::Control& control)
{
    if (control.kind != Kind::button && control.kind != Kind::toggle && control.kind != Kind::folder)
        return false;
    if (!control.icon || control.icon->kind != PadConfig::Icon::Kind::image || !control.icon->image)
        return false;
    // The data is really decoded, so a stored image that cannot be read leaves the control on the
    // standard face.
    return Picture::decode(*control.icon->image).has_value();
}

std::optional<std::string> tileKindBadge(PadConfig::ControlKind kind)
{
    switch (kind) {
    case Kind::toggle: return "switch.2";
    case Kind::folder: return "folder";
    case Kind::dial: return "arrow.left.and.right";
    default: return std::nullopt;
    }
}

double tileTintOpacity(PadConfig::ControlKind kind)
{
    return (kind == Kind::knob || kind == Kind::fader) ? 0.35 : 0.85;
}

QColor tileAccentColor()
{
    return QColor(0x0A, 0x84, 0xFF);
}

QString tileHelpText(const PadConfig::Control& control)
{
    const QString title = QString::fromStdString(control.title);
    // Without an action there is only the title to show; with one, the action's own details come
    // first where its kind has any.
    if (!control.action)
        return title;
    const PadConfig::Action& action = *control.action;
    switch (action.kind) {
    case ActionKind::shortcut:
    case ActionKind::hold:
        return action.keys ? keysLabel(*action.keys) : QStringLiteral("キー未設定");
    case ActionKind::openApp: {
        QString text = QStringLiteral("開く: ");
        if (action.app && action.app->name)
            text += QString::fromStdString(*action.app->name);
        return text;
    }
    case ActionKind::openURL:
        return QString::fromStdString(action.url.value_or(std::string()));
    case ActionKind::text:
        return QStringLiteral("「") + QString::fromStdString(action.text.value_or(std::string())) + QStringLiteral("」");
    case ActionKind::macro: {
        QStringList labels;
        // Steps without keys are left out, so the arrows join only the keystrokes. A macro with
        // none gives an empty text.
        if (action.steps)
            for (const auto& step : *action.steps)
                if (step.action.keys)
                    labels << keysLabel(*step.action.keys);
        return labels.join(QStringLiteral(" → "));
    }
    case ActionKind::system:
        // Only a system action with a percentage has a text of its own; the others show the title.
        if (action.percent)
            return QStringLiteral("音量を ") + QString::number(*action.percent) +
                QStringLiteral("% にする（長押しで今の音量を覚え直す）");
        return title;
    case ActionKind::toggle:
    case ActionKind::obs:
    case ActionKind::midiCC:
    case ActionKind::unknown:
        return title;
    }
    return title;
}

QStringList tileCaptionLines(const QString& caption, const QFont& font, double width)
{
    QStringList lines;
    if (caption.isEmpty())
        return lines;
    QString text = caption;
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one, so
    // positions in the text stay the same.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype end = 0;
    while (lines.size() < kMaxCaptionLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's start and length are read, since it decides how
        // much text the line takes.
        line.setLineWidth(std::max(1.0, width));
        QString piece = text.mid(line.textStart(), line.textLength());
        // Each piece is drawn centred on its own, and a trailing space or separator would push it
        // off centre.
        while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
            piece.chop(1);
        lines << piece;
        // Marks how far the lines have come, so that whatever follows the last one can be found
        // below.
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Text beyond the last line: the last line ends in "…", whole characters giving way to it.
    const QString rest = text.mid(end);
    // Leftover spaces and breaks do not count, so a caption that merely ends in them gets no
    // ellipsis.
    const bool cut = std::any_of(rest.begin(), rest.end(),
        [](QChar c) { return c != QChar::LineSeparator && !c.isSpace(); });
    if (cut && !lines.isEmpty()) {
        const QFontMetricsF metrics(font);
        const QString ellipsis(QChar(0x2026));
        QString last = lines.back();
        // Steps back by whole graphemes, so a surrogate pair or a combined character is never
        // split. The finder's positions stay valid because text is removed only from the end.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, last);
        graphemes.toEnd();
        // Stops when the shortened line and the ellipsis fit, or when nothing is left; then the
        // line is the ellipsis alone, even if that is too wide.
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > std::max(1.0, width)) {
            const qsizetype previous = graphemes.toPreviousBoundary();
            last.truncate(std::max<qsizetype>(0, previous));
        }
        lines.back() = last + ellipsis;
    }
    return lines;
}

ControlTile::ControlTile(const PadConfig::Control& control, bool selected, double width, double height,
                         QWidget* parent)
    : QWidget(parent), m_control(control), m_selected(selected), m_width(width), m_height(height)
{
    // The corners outside the rounded shape stay clear and show what lies behind the tile.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFixedSize(sizeHint());
    // Needed here because setControl returns early for an equal control and would not fill the
    // texts.
    refreshTexts();
}

void ControlTile::setControl(const PadConfig::Control& control)
{
    // Views are given every control again after any edit; only a changed one is drawn again.
    if (control == m_control)
        return;
    m_control = control;
    refreshTexts();
    update();
}

void ControlTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ControlTile::setTileSize(double width, double height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    setFixedSize(sizeHint());
    update();
}

QSize ControlTile::sizeHint() const
{
    // Rounded up so the unrounded rectangle that paintEvent draws fits: a width of 63.2 needs 64
    // pixels. Negative sizes become zero.
    return QSize(int(std::ceil(std::max(0.0, m_width))), int(std::ceil(std::max(0.0, m_height))));
}

void ControlTile::refreshTexts()
{
    const QString help = tileHelpText(m_control);
    // Titles and action texts come from outside: never let Qt read them as markup.
    setToolTip(help.isEmpty() ? QString() : Qt::convertFromPlainText(help, Qt::WhiteSpaceNormal));
    const QString title = QString::fromStdString(m_control.title);
    // An untitled control is announced by what it does.
    setAccessibleName(title.isEmpty() ? help : title);
}

void ControlTile::paintTile(QPainter& painter, const QRectF& rect, const PadConfig::Control& control, bool selected)
{
    // Works from its arguments alone, and the painter's state is restored at the end, so the
    // caller can go on painting with it.
    const TileMetrics metrics = tileMetrics(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    std::optional<QImage> picture;
    if (tileUsesPictureFace(control))
        picture = Picture::decode(*control.icon->image);
    // The picture is tested again after decoding, so the standard face is drawn whenever there is
    // none.
    if (picture)
        paintPictureFace(painter, rect, control, *picture, metrics);
    else
        paintStandardFace(painter, rect, control, metrics);

    // Drawn after the face so that it lies over a picture as well.
    if (const auto badge = tileKindBadge(control.kind)) {
        QColor white(Qt::white);
        white.setAlphaF(0.8f);
        // Material glyphs sit inside their em with a margin, so they get a slightly larger em than
        // the 8-point badge text for the same visible size.
        const double side = 11;
        // Five pixels from the left and the bottom edge: in a tile 80 high the badge runs from 64
        // to 75.
        drawSymbol(painter, QRectF(rect.left() + 5, rect.bottom() - 5 - side, side, side), *badge, side, white);
    }

    if (selected) {
        QPen pen(tileAccentColor(), 3);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Inset by half the line so the whole outline stays inside the tile.
        const QRectF outline = rect.adjusted(1.5, 1.5, -1.5, -1.5);
        // Reduced by the same inset, so the outline's corners follow the tile's own curve.
        const double radius = std::max(0.0, metrics.radius - 1.5);
        painter.drawRoundedRect(outline, radius, radius);
    }
    painter.restore();
}

void ControlTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Uses the exact size, not the widget's rounded one, so the measures derive from the size that
    // was asked for.
    paintTile(painter, QRectF(0, 0, m_width, m_height), m_control, m_selected);
}

} // namespace corvane
