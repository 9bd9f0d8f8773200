// Draws the knob and fader artwork of every style as PNG layers:
//   knobs:  <id>.scale and <id>.base (512 × 512), <id>.rotor (rotor size, rounded up, square)
//   faders: <id>.track (128 × 512) and <id>.cap (128 × 64)
// Rotors are drawn at the middle of their travel (pointer straight up); scales run from −135° to
// +135°; the track's slot covers the cap's travel (cap centre 464 → 48 units).
//
//   corvane-artgen <output folder>
//
// The looks are parameters in the tables below; the program is deterministic apart from the
// fonts installed (DejaVu Sans for the numerals).

#include <QColor>
#include <QConicalGradient>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Knob layers are drawn in units of one pixel on this square canvas, with the turning point at
// (256, 256).
constexpr double kPi = 3.14159265358979323846;
constexpr int kKnobCanvas = 512;
constexpr double kCentre = kKnobCanvas / 2.0;

// ---------------------------------------------------------------- helpers

QPointF polar(QPointF centre, double radius, double degrees)
{
    // Degrees run clockwise from straight up, and y grows downwards, hence the minus before the
    // cosine. With centre (256, 256) and radius 200, 90° gives (456, 256) and −135° gives about
    // (114.6, 397.4), at the lower left.
    const double a = degrees * kPi / 180;
    return {centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a)};
}

QImage blank(int w, int h)
{
    // A new QImage holds undefined pixels, so it must be filled before anything is painted on it.
    // Premultiplied pixels also let blur() average colour and alpha separately without dark or
    // bright fringes.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Hints belong to the painter and not to the image, so each new QPainter needs this call.
void smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Blurs an image in place (all channels, premultiplied): three box passes.
void blur(QImage& image, int r)
{
    // Works on packed copies, px to read from and tmp to write to, because a box filter must not
    // read pixels it has already changed.
    const int w = image.width(), h = image.height();
    std::vector<QRgb> px(std::size_t(w) * h), tmp(px.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(y)), w, px.begin() + std::ptrdiff_t(y) * w);
    // One box filter along all rows or all columns, using a running sum, so the cost for each
    // pixel does not grow with r.
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            // Maps line o and position i to a pixel: o is the row in a horizontal pass and the
            // column in a vertical one.
            auto idx = [&](int i) { return horizontal ? std::size_t(o) * w + i : std::size_t(i) * w + o; };
            long s[4] = {0, 0, 0, 0};
            auto add = [&](int i, int sign) {
                // Pixels beyond the edge count as transparent while the divisor stays 2r + 1, so a
                // shape near the border fades out instead of smearing.
                if (i < 0 || i >= inner)
                    return;
                const QRgb c = px[idx(i)];
                s[0] += sign * qAlpha(c); s[1] += sign * qRed(c); s[2] += sign * qGreen(c); s[3] += sign * qBlue(c);
            };
            // Fills the window for position 0, from −r to r.
            for (int i = -r; i <= r; ++i)
                add(i, 1);
            const int n = 2 * r + 1;
            for (int i = 0; i < inner; ++i) {
                // s[0] holds alpha, but qRgba takes it last. Colour and alpha share the divisor
                // and the rounding down, so no colour can exceed its alpha, as the premultiplied
                // format requires.
                tmp[idx(i)] = qRgba(int(s[1] / n), int(s[2] / n), int(s[3] / n), int(s[0] / n));
                // Slides the window by one. With r = 2 and i = 5 it covers 3 to 7; dropping 3 and
                // adding 8 makes it 4 to 8 for the next position.
                add(i - r, -1);
                add(i + r + 1, 1);
            }
        }
        // The result becomes the input of the next pass, so px holds the final image after the
        // last one.
        px.swap(tmp);
    };
    // Repeated box filters come close to a Gaussian blur. The blur reaches 3r pixels: a radius of
    // 6 spreads over 18.
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(px.begin() + std::ptrdiff_t(y) * w, w, reinterpret_cast<QRgb*>(image.scanLine(y)));
}

// A soft shadow of a shape, drawn into `p` below whatever comes next.
void softShadow(QPainter& p, QSize canvas, const QPainterPath& shape, QPointF offset, int radius, double opacity)
{
    // The shadow gets a layer of its own, because blurring p's image directly would also blur what
    // is already drawn there. The layer is placed at (0, 0), so shape and canvas must use p's
    // coordinates.
    QImage s = blank(canvas.width(), canvas.height());
    {
        // The inner scope ends this painter before blur() touches the pixels.
        QPainter q(&s);
        smooth(q);
        q.translate(offset);
        q.fillPath(shape, QColor(0, 0, 0, int(255 * opacity)));
    }
    blur(s, radius);
    p.drawImage(0, 0, s);
}

QPainterPath circle(QPointF c, double r)
{
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

// A round edge with `count` teeth (knurls or ribs): radius alternates between r and r − depth.
QPainterPath toothed(QPointF c, double r, double depth, int count, double flat = 0.5)
{
    QPainterPath path;
    // Eight samples for each tooth, so 36 teeth give an outline of 288 segments.
    const int steps = count * 8;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        // Position within the current tooth, from 0 up to 1. With flat = 0.5 the samples at 0,
        // 0.125, 0.25 and 0.375 give lifts of 0, 0.5, 1 and 0.5, and the rest of the pitch stays
        // in the valley.
        const double phase = std::fmod(t * count, 1.0);
        // Rounded tooth: a raised cosine over `flat` of the pitch.
        double lift = 0;
        if (phase < flat)
            lift = 0.5 - 0.5 * std::cos(2 * kPi * phase / flat);
        // The peaks touch r and the valleys lie at r − depth, so r is the outermost size of the
        // shape and depth never adds to it.
        const double radius = r - depth + depth * lift;
        const QPointF pt = polar(c, radius, t * 360);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Body shading: a dome lit from above.
QRadialGradient dome(QPointF c, double r, QColor light, QColor mid, QColor dark)
{
    // The light sits 0.45 r above the centre. The lowest point of the disc is then 1.45 r away,
    // exactly the gradient's radius, so the darkest colour falls on the bottom edge.
    QRadialGradient g(c + QPointF(0, -r * 0.45), r * 1.45);
    g.setColorAt(0, light);
    g.setColorAt(0.45, mid);
    g.setColorAt(1, dark);
    return g;
}

// Brushed metal: a conical sweep of light and dark.
QConicalGradient brushed(QPointF c, QColor base, double contrast)
{
    // The sweep starts at the top. Its first and last stops have the same colour, otherwise a seam
    // would show there.
    QConicalGradient g(c, 90);
    // lighter() and darker() take percentages: a contrast of 0.5 gives 130 for both, and 0 would
    // leave the colour as it is.
    const QColor hi = base.lighter(100 + int(contrast * 60));
    const QColor lo = base.darker(100 + int(contrast * 60));
    g.setColorAt(0.00, hi);
    g.setColorAt(0.12, lo);
    g.setColorAt(0.25, hi);
    g.setColorAt(0.37, lo);
    g.setColorAt(0.50, hi);
    g.setColorAt(0.62, lo);
    g.setColorAt(0.75, hi);
    g.setColorAt(0.87, lo);
    g.setColorAt(1.00, hi);
    return g;
}

// Both ends lie at 0°, the middle of the travel. The round caps add half the width beyond each
// end, so `to` needs that much room. The pen is switched off afterwards, because the fills that
// follow would otherwise get an outline.
void pointerLine(QPainter& p, QPointF c, double from, double to, double width, QColor color)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(polar(c, from, 0), polar(c, to, 0));
    p.setPen(Qt::NoPen);
}

// The stroke is moved inwards by half its width so that its outer edge lies on r: r = 100 with
// width 4 covers 96 to 100. The brush is left empty, so callers must set one before the next fill.
void rim(QPainter& p, QPointF c, double r, QColor color, double width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    p.drawEllipse(c, r - width / 2, r - width / 2);
    p.setPen(Qt::NoPen);
}

// ---------------------------------------------------------------- knob scales

enum class ScaleKind { ticks, numbers, dots, arc, plate };

// The rows in knobLooks() fill this by position, so moving or inserting a field silently shifts
// their values. Lengths are in canvas units from the centre.
struct ScaleLook {
    ScaleKind kind = ScaleKind::ticks;
    QColor color = QColor(235, 235, 235);
    double inner = 200;  // tick start radius
    double outer = 230;  // tick end radius
    int major = 11;      // major marks from −135 to +135
    int minor = 0;       // minor marks between two majors
    // Label i reads firstNumber + i × numberStep, so 0 and 10 with 11 majors run from 0 to 100.
    int firstNumber = 0; // numbers: first label
    int numberStep = 1;
    double numberRadius = 248;
    double numberSize = 28;
    // Read by the arc scale, which in turn ignores color, minor and the number fields.
    QColor accent = QColor(255, 149, 0); // arc colour
};

// The arc is drawn on its own and returns early. The other kinds share the loop over marks, and
// numbers and plate then add labels to their ticks.
void drawScale(QPainter& p, const ScaleLook& s)
{
    const QPointF c(kCentre, kCentre);
    p.setPen(Qt::NoPen);
    if (s.kind == ScaleKind::arc) {
        // A flat track with the travel marked in the accent colour.
        QPen track(QColor(255, 255, 255, 40), 18, Qt::SolidLine, Qt::RoundCap);
        // drawArc wants the box around the full circle; the middle of the stroke runs at radius
        // outer.
        const QRectF box(c.x() - s.outer, c.y() - s.outer, 2 * s.outer, 2 * s.outer);
        p.setPen(track);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. An angle
        // a of polar() is therefore 90 − a here: −135° becomes 225°, and the negative span runs
        // clockwise to +135°.
        p.drawArc(box, (90 + 135) * 16, -270 * 16);
        QPen arc(s.accent, 18, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        p.drawArc(box, (90 + 135) * 16, -270 * 16);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < s.major; ++i) {
            // Needs at least two majors, as the divisor is major − 1. With 11 the step is 27°, and
            // the sixth point lies straight up.
            const double a = -135 + 270.0 * i / (s.major - 1);
            p.setBrush(QColor(255, 255, 255, 210));
            p.drawEllipse(polar(c, s.inner, a), 4.5, 4.5);
        }
        return;
    }
    // Majors plus the minors in the gaps between them: 11 and 1 give 21 marks 13.5° apart, 7 and 3
    // give 25 marks 11.25° apart. Both ends are majors.
    const int marks = (s.major - 1) * (s.minor + 1) + 1;
    for (int i = 0; i < marks; ++i) {
        const double a = -135 + 270.0 * i / (marks - 1);
        // Each group starts with its major: with one minor, the even marks are major.
        const bool major = i % (s.minor + 1) == 0;
        if (s.kind == ScaleKind::dots) {
            p.setBrush(s.color);
            const double r = major ? 7.5 : 4;
            // Dots have no length, so they sit halfway between the two radii: 132 and 150 put them
            // at 141.
            p.drawEllipse(polar(c, (s.inner + s.outer) / 2, a), r, r);
            continue;
        }
        QPen pen(s.color, major ? 7 : 3.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Minor ticks start 40% of the way out and end level with the majors: for 184 and 212 they
        // run from 195.2 to 212.
        p.drawLine(polar(c, major ? s.inner : s.inner + (s.outer - s.inner) * 0.4, a), polar(c, s.outer, a));
        p.setPen(Qt::NoPen);
    }
    if (s.kind == ScaleKind::numbers || s.kind == ScaleKind::plate) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A pixel size keeps the numerals the same whatever resolution the screen reports.
        font.setPixelSize(int(s.numberSize));
        font.setBold(true);
        p.setFont(font);
        p.setPen(s.color);
        for (int i = 0; i < s.major; ++i) {
            const double a = -135 + 270.0 * i / (s.major - 1);
            const QPointF at = polar(c, s.numberRadius, a);
            // The box is centred on the point and the text is centred in the box, so "0" and "100"
            // both sit on their mark. The labels stay upright all the way round.
            const QRectF box(at.x() - 40, at.y() - 20, 80, 40);
            p.drawText(box, Qt::AlignCenter, QString::number(s.firstNumber + i * s.numberStep));
        }
        p.setPen(Qt::NoPen);
    }
}

// ---------------------------------------------------------------- knob bodies

enum class Body { capped, knurled, skirted, ribbed, chickenHead, winged, aluminium, flat };

// One row of the knob table. It is filled by position, and the two plate fields come last so that
// knobs without a plate can leave them out.
struct KnobLook {
    const char* id;
    // Diameter in canvas units. It may be fractional; main() rounds the image side up.
    double rotorSize;
    Body body;
    QColor bodyColor;     // main body
    // Ribbed, aluminium and flat bodies do not read this. The chicken head uses it for both collar
    // and beak and ignores bodyColor.
    QColor capColor;      // top cap / wing / skirt accent
    QColor lineColor;     // pointer
    ScaleLook scale;
    QColor plateColor = Qt::transparent; // base: a plate under the knob
    // 0 means no plate.
    double plateRadius = 0;
};

// The layer that stays still while the rotor turns, which is why the shadow is here: drawn on the
// rotor, it would turn with it. The plate comes first so that the knob's shadow falls on it. For a
// rotor of 327.1 that shadow lies about 11.4 units lower, with a blur radius of 9.
void drawBase(QPainter& p, const KnobLook& k)
{
    const QPointF c(kCentre, kCentre);
    const double r = k.rotorSize / 2;
    if (k.plateRadius > 0) {
        softShadow(p, {kKnobCanvas, kKnobCanvas}, circle(c, k.plateRadius), {0, 4}, 6, 0.5);
        QRadialGradient g(c, k.plateRadius);
        g.setColorAt(0, k.plateColor.lighter(115));
        g.setColorAt(0.92, k.plateColor);
        g.setColorAt(1, k.plateColor.darker(160));
        p.setBrush(g);
        p.drawEllipse(c, k.plateRadius, k.plateRadius);
        // A half-transparent metal sheen, 6 units smaller than the plate so that the dark rim
        // stays visible. The opacity must go back to 1, or the marks and the knob's shadow would
        // be drawn faint.
        p.setBrush(brushed(c, k.plateColor, 0.15));
        p.setOpacity(0.5);
        p.drawEllipse(c, k.plateRadius - 6, k.plateRadius - 6);
        p.setOpacity(1);
        // Engraved marks on the plate, between the plate's rim and the knob.
        for (int i = 0; i <= 20; ++i) {
            // 21 marks 13.5° apart. The thick even ones are 27° apart and so line up with a scale
            // of 11 majors.
            const double a = -135 + 270.0 * i / 20;
            QPen pen(QColor(40, 40, 40, 200), i % 2 == 0 ? 4 : 2);
            p.setPen(pen);
            // Starts 6 units outside the rotor and stops 8 short of the plate's edge: for the one
            // plate in the table, from 169.55 to 198.
            p.drawLine(polar(c, r + 6, a), polar(c, k.plateRadius - 8, a));
        }
        p.setPen(Qt::NoPen);
    }
    // The knob's own shadow on the panel, cast downwards.
    softShadow(p, {kKnobCanvas, kKnobCanvas}, circle(c, r * 0.97), {0, r * 0.07}, int(std::max(4.0, r * 0.06)), 0.75);
}

// The rotor has its own small image, so its centre comes from side and not from kCentre. Sizes are
// mostly fractions of R, which lets a body work at different rotor sizes. Parts are painted from
// the bottom up, with the pointer on top.
void drawRotor(QPainter& p, const KnobLook& k, int side)
{
    const QPointF c(side / 2.0, side / 2.0);
    // A rotor of 327.1 gets a side of 328 and R = 162.55, which leaves over a pixel for
    // antialiasing at the edge.
    const double R = k.rotorSize / 2 - 1; // keep the edge inside the image
    p.setPen(Qt::NoPen);
    switch (k.body) {
    case Body::capped: {
        // Console or synth knob: a dark fluted body with a coloured top cap and a white line.
        p.setBrush(dome(c, R, k.bodyColor.lighter(170), k.bodyColor, k.bodyColor.darker(200)));
        p.drawPath(toothed(c, R, R * 0.03, 36, 0.7));
        rim(p, c, R * 0.86, QColor(0, 0, 0, 90), 3);
        const double cap = R * 0.62;
        QRadialGradient g(c + QPointF(0, -cap * 0.5), cap * 1.6);
        g.setColorAt(0, k.capColor.lighter(150));
        g.setColorAt(0.5, k.capColor);
        g.setColorAt(1, k.capColor.darker(170));
        // A dark disc, slightly larger and 3 units lower, painted before the cap. The cap covers
        // most of it and leaves a thin shadow below.
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawEllipse(c + QPointF(0, 3), cap + 2, cap + 2);
        p.setBrush(g);
        p.drawEllipse(c, cap, cap);
        rim(p, c, cap, QColor(255, 255, 255, 60), 2.5);
        // Runs past the cap's edge at 0.62 R onto the fluted body, so the pointer is seen on both.
        pointerLine(p, c, R * 0.2, R * 0.93, R * 0.07, k.lineColor);
        break;
    }
    case Body::knurled: {
        // Metal knurled edge around a smooth top.
        QPainterPath edge = toothed(c, R, R * 0.045, 90, 0.55);
        // Here the cap colour is the metal of the edge, and the body colour is the smooth top.
        p.setBrush(brushed(c, k.capColor, 0.5));
        p.drawPath(edge);
        rim(p, c, R, QColor(0, 0, 0, 120), 2);
        const double top = R * 0.84;
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawEllipse(c + QPointF(0, 3), top + 1, top + 1);
        p.setBrush(dome(c, top, k.bodyColor.lighter(190), k.bodyColor, k.bodyColor.darker(180)));
        p.drawEllipse(c, top, top);
        rim(p, c, top * 0.72, QColor(255, 255, 255, 28), 2);
        pointerLine(p, c, top * 0.25, top * 0.96, R * 0.065, k.lineColor);
        break;
    }
    case Body::skirted: {
        // Large body with a flared skirt and a long line: the big radio-style knob.
        p.setBrush(dome(c, R, k.capColor.lighter(160), k.capColor, k.capColor.darker(190)));
        p.drawEllipse(c, R, R);
        rim(p, c, R, QColor(255, 255, 255, 40), 2);
        const double body = R * 0.74;
        // This shadow falls on the skirt, inside the rotor image, so it turns with the knob. It
        // has to come before the raised body.
        softShadow(p, {side, side}, circle(c, body), {0, 5}, 7, 0.7);
        p.setBrush(dome(c, body, k.bodyColor.lighter(220), k.bodyColor, k.bodyColor.darker(150)));
        p.drawPath(toothed(c, body, body * 0.025, 24, 0.8));
        // A glossy highlight on the dome.
        QRadialGradient gloss(c + QPointF(0, -body * 0.45), body * 0.55);
        // The highlight's circle just touches the top of the dome, as 0.45 + 0.55 = 1. Beyond it
        // the gradient stays transparent, so filling the whole disc changes nothing there.
        gloss.setColorAt(0, QColor(255, 255, 255, 70));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        p.drawEllipse(c, body, body);
        // Ends at 0.96 R, well out on the skirt, whose inner edge is at 0.74 R.
        pointerLine(p, c, R * 0.15, R * 0.96, R * 0.055, k.lineColor);
        break;
    }
    case Body::ribbed: {
        // Small pedal knob: deep ribs all around and a white dot line on top.
        p.setBrush(dome(c, R, QColor(120, 120, 126), QColor(64, 64, 68), QColor(30, 30, 32)));
        p.drawPath(toothed(c, R, R * 0.1, 28, 0.6));
        // Traces the same teeth again as a light outline, one unit further in. Count and flat must
        // match the filled shape, or the line would cross the ribs. The empty brush keeps the fill
        // below visible.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 50), 2));
        p.drawPath(toothed(c, R - 1, R * 0.1, 28, 0.6));
        p.setPen(Qt::NoPen);
        const double top = R * 0.78;
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(c + QPointF(0, 2), top + 1, top + 1);
        p.setBrush(dome(c, top, k.bodyColor.lighter(200), k.bodyColor, k.bodyColor.darker(130)));
        p.drawEllipse(c, top, top);
        pointerLine(p, c, top * 0.3, top * 0.95, R * 0.09, k.lineColor);
        break;
    }
    case Body::chickenHead: {
        // A round collar under a beak that tapers to the pointer.
        const double collar = R * 0.62;
        softShadow(p, {side, side}, circle(c, collar), {0, 5}, 6, 0.6);
        p.setBrush(dome(c, collar, k.capColor.lighter(105), k.capColor.darker(118), k.capColor.darker(175)));
        p.drawPath(toothed(c, collar, collar * 0.04, 20, 0.75));
        rim(p, c, collar * 0.8, QColor(0, 0, 0, 40), 2);
        QPainterPath beak;
        // The tip reaches almost to the edge while the tail stops at 0.72 R, so the longer side
        // points at the value.
        const double tipY = c.y() - R * 0.98;
        const double tailY = c.y() + R * 0.72;
        const double half = R * 0.34;
        // Four curves clockwise: tip, right side, tail, left side and back to the tip. The left
        // half mirrors the right about c.x(). The control points beside the widest spot lie
        // straight above and below it, so the curves join without a corner.
        beak.moveTo(c.x(), tipY);
        beak.cubicTo(c.x() + half * 0.55, tipY + R * 0.18, c.x() + half, c.y() - R * 0.3, c.x() + half, c.y());
        beak.cubicTo(c.x() + half, c.y() + R * 0.45, c.x() + half * 0.7, tailY, c.x(), tailY);
        beak.cubicTo(c.x() - half * 0.7, tailY, c.x() - half, c.y() + R * 0.45, c.x() - half, c.y());
        beak.cubicTo(c.x() - half, c.y() - R * 0.3, c.x() - half * 0.55, tipY + R * 0.18, c.x(), tipY);
        softShadow(p, {side, side}, beak, {0, 6}, 6, 0.6);
        // The gradient runs only across the beak, from one side to the other, so the ridge looks
        // the same along its length.
        QLinearGradient g(c.x() - half, 0, c.x() + half, 0);
        g.setColorAt(0, k.capColor.darker(125));
        g.setColorAt(0.4, k.capColor.lighter(112));
        g.setColorAt(1, k.capColor.darker(140));
        p.setBrush(g);
        p.drawPath(beak);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 60), 2));
        p.drawPath(beak);
        p.setPen(Qt::NoPen);
        pointerLine(p, c, R * 0.05, R * 0.86, R * 0.05, k.lineColor);
        break;
    }
    case Body::winged: {
        // A coloured fin from the centre out to the edge, over a dark round knob.
        const double body = R * 0.56;
        QPainterPath wing;
        const double w = R * 0.24;
        // The fin starts on the centre line and is painted before the round body, which hides its
        // square lower end. The curve at the top peaks at 0.985 R, inside the image.
        wing.moveTo(c.x() - w, c.y());
        wing.lineTo(c.x() - w * 0.45, c.y() - R * 0.97);
        wing.quadTo(c.x(), c.y() - R * 1.0, c.x() + w * 0.45, c.y() - R * 0.97);
        wing.lineTo(c.x() + w, c.y());
        wing.closeSubpath();
        // One shadow for fin and body together; two separate ones would darken where they overlap.
        softShadow(p, {side, side}, wing.united(circle(c, body)), {0, 6}, 6, 0.6);
        QLinearGradient wg(c.x() - w, 0, c.x() + w, 0);
        wg.setColorAt(0, k.capColor.darker(150));
        wg.setColorAt(0.45, k.capColor.lighter(125));
        wg.setColorAt(1, k.capColor.darker(170));
        p.setBrush(wg);
        p.drawPath(wing);
        p.setBrush(dome(c, body, k.bodyColor.lighter(200), k.bodyColor, k.bodyColor.darker(170)));
        p.drawPath(toothed(c, body, body * 0.035, 30, 0.7));
        // Covers the middle of the dark body with the fin's colour, so cap and fin read as one
        // part.
        const double cap = body * 0.7;
        QRadialGradient g(c + QPointF(0, -cap * 0.5), cap * 1.6);
        g.setColorAt(0, k.capColor.lighter(150));
        g.setColorAt(0.5, k.capColor);
        g.setColorAt(1, k.capColor.darker(170));
        p.setBrush(g);
        p.drawEllipse(c, cap, cap);
        pointerLine(p, c, R * 0.1, R * 0.9, R * 0.045, k.lineColor);
        break;
    }
    case Body::aluminium: {
        // Machined aluminium: a bevelled rim around a brushed face, an orange line.
        QLinearGradient bevel(0, c.y() - R, 0, c.y() + R);
        bevel.setColorAt(0, k.bodyColor.lighter(140));
        bevel.setColorAt(1, k.bodyColor.darker(170));
        p.setBrush(bevel);
        p.drawEllipse(c, R, R);
        const double face = R * 0.9;
        p.setBrush(brushed(c, k.bodyColor, 0.35));
        p.drawEllipse(c, face, face);
        // Faint turning marks: 14 rings from 0.2 to 0.98 of the face. Their alpha is very low, so
        // they tint the brushed metal without hiding it.
        for (double rr = face * 0.2; rr < face; rr += face * 0.06)
            rim(p, c, rr, QColor(255, 255, 255, 14), 1.5);
        rim(p, c, face, QColor(0, 0, 0, 70), 2);
        // A darker line under the pointer, 0.09 R wide against 0.06 R, so 0.015 R shows along each
        // side like the wall of a groove.
        QPen groove(k.lineColor.darker(160), R * 0.09, Qt::SolidLine, Qt::RoundCap);
        p.setPen(groove);
        p.drawLine(polar(c, R * 0.28, 0), polar(c, R * 0.93, 0));
        p.setPen(Qt::NoPen);
        pointerLine(p, c, R * 0.28, R * 0.93, R * 0.06, k.lineColor);
        break;
    }
    case Body::flat: {
        // Flat: a plain disc, a lighter ring and a bold pointer with a dot.
        p.setBrush(k.bodyColor);
        p.drawEllipse(c, R, R);
        p.setBrush(k.bodyColor.lighter(135));
        p.drawEllipse(c, R * 0.8, R * 0.8);
        // With its round cap the line ends at 0.77 R, just inside the lighter disc at 0.8 R. The
        // dot then sits on the darker ring outside.
        pointerLine(p, c, R * 0.35, R * 0.72, R * 0.1, k.lineColor);
        p.setBrush(k.lineColor);
        p.drawEllipse(polar(c, R * 0.9, 0), R * 0.06, R * 0.06);
        break;
    }
    }
}

// ---------------------------------------------------------------- faders

enum class CapShape { console, dj, flat, vintage };

// Filled by position like the knob table, but without defaults, so each row gives all the fields.
struct FaderLook {
    const char* id;
    CapShape cap;
    QColor capColor;
    QColor lineColor;
    QColor slotColor;
    QColor markColor;
    bool numbers;
    // Wins over numbers: the flat track is finished before numbers is read.
    bool flatTrack;
};

// The travel of the cap's centre: 464 (bottom) to 48 (top).
constexpr double kTravelTop = 48;
// The cap is 64 high, so at its two ends it covers 16 to 80 and 432 to 496, inside the 512 of the
// track. Marks and slot are derived from these two values and move with them.
constexpr double kTravelBottom = 464;

// Expects the caller to have switched the pen off, since the flat track fills shapes straight
// away.
void drawTrack(QPainter& p, const FaderLook& f)
{
    const double cx = 64;
    if (f.flatTrack) {
        // A thin rounded groove and dots.
        p.setBrush(f.slotColor);
        // Reaches 14 units past the travel at both ends, from 34 to 478.
        p.drawRoundedRect(QRectF(cx - 7, kTravelTop - 14, 14, kTravelBottom - kTravelTop + 28), 7, 7);
        p.setBrush(f.markColor);
        for (int i = 0; i <= 10; ++i) {
            // Counts from the bottom up in steps of 41.6 units, with i = 5 at 256, the middle.
            const double y = kTravelBottom - (kTravelBottom - kTravelTop) * i / 10;
            const double r = i % 5 == 0 ? 5 : 3;
            p.drawEllipse(QPointF(cx - 34, y), r, r);
            p.drawEllipse(QPointF(cx + 34, y), r, r);
        }
        return;
    }
    // Scale marks at both sides, longer every fifth.
    const int marks = f.numbers ? 10 : 20;
    for (int i = 0; i <= marks; ++i) {
        const double y = kTravelBottom - (kTravelBottom - kTravelTop) * i / marks;
        // With numbers, every second of 11 marks is long and meets one of the six numerals, 83.2
        // units apart. Without them, every fifth of 21 marks is long.
        const bool major = i % (f.numbers ? 2 : 5) == 0;
        QPen pen(f.markColor, major ? 4 : 2.5, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        const double len = major ? 30 : 18;
        p.drawLine(QPointF(cx - 16, y), QPointF(cx - 16 - len, y));
        // The right side is left free when the numerals go there.
        if (!f.numbers)
            p.drawLine(QPointF(cx + 16, y), QPointF(cx + 16 + len, y));
    }
    p.setPen(Qt::NoPen);
    if (f.numbers) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.setPen(f.markColor);
        for (int i = 0; i <= 5; ++i) {
            const double y = kTravelBottom - (kTravelBottom - kTravelTop) * i / 5;
            // The numerals run from 0 at the bottom to 10 at the top. Each box is 28 high and
            // centred on its mark, and starts at the same distance from the slot as the marks do
            // on the left.
            p.drawText(QRectF(cx + 16, y - 14, 46, 28), Qt::AlignCenter, QString::number(i * 2));
        }
        p.setPen(Qt::NoPen);
    }
    // The slot: a dark recess with a lit lower lip.
    const QRectF slot(cx - 9, kTravelTop - 18, 18, kTravelBottom - kTravelTop + 36);
    // A pale shape, 2 units larger all round and 3 at the bottom, goes under the slot. The slot
    // covers its middle, and the thicker lower edge looks lit.
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(slot.adjusted(-2, -2, 2, 3), 10, 10);
    QLinearGradient g(slot.left(), 0, slot.right(), 0);
    g.setColorAt(0, f.slotColor.darker(200));
    g.setColorAt(0.5, f.slotColor);
    g.setColorAt(1, f.slotColor.darker(200));
    p.setBrush(g);
    p.drawRoundedRect(slot, 9, 9);
}

// Paints one cap on a 128 × 64 image. The line of each shape lies at or very near y = 32, the
// image's centre, because that centre is what follows the travel on the track. Each body stops
// short of the bottom edge to leave room for its shadow.
void drawCap(QPainter& p, const FaderLook& f)
{
    const QRectF full(0, 0, 128, 64);
    switch (f.cap) {
    case CapShape::console: {
        // Grey plastic cap with grooves above and below a white centre line.
        const QRectF body(14, 4, 100, 56);
        // The shadow needs a path while the cap itself is drawn from the rectangle, so the lambda
        // builds one on the spot with the same corners.
        softShadow(p, {128, 64}, [&] { QPainterPath s; s.addRoundedRect(body, 8, 8); return s; }(), {0, 3}, 3, 0.7);
        QLinearGradient g(0, body.top(), 0, body.bottom());
        g.setColorAt(0, f.capColor.lighter(135));
        // Two stops close together around the middle make a sharp crease where the cap's upper
        // face meets the lower.
        g.setColorAt(0.48, f.capColor);
        g.setColorAt(0.52, f.capColor.darker(115));
        g.setColorAt(1, f.capColor.darker(165));
        p.setBrush(g);
        p.drawRoundedRect(body, 8, 8);
        for (int i = 0; i < 3; ++i) {
            // Offsets 8, 14 and 20 from both edges. The extra 2 below is the groove's own height
            // and keeps the two sets mirrored: 12 to 14 at the top matches 50 to 52 at the bottom.
            const double dy = 8 + i * 6;
            p.setBrush(QColor(0, 0, 0, 70));
            p.drawRect(QRectF(body.left() + 6, body.top() + dy, body.width() - 12, 2));
            p.drawRect(QRectF(body.left() + 6, body.bottom() - dy - 2, body.width() - 12, 2));
        }
        p.setBrush(f.lineColor);
        p.drawRect(QRectF(body.left() + 4, 30.5, body.width() - 8, 3));
        break;
    }
    case CapShape::dj: {
        // Slim black rubber cap with a bright stripe.
        const QRectF body(22, 6, 84, 52);
        softShadow(p, {128, 64}, [&] { QPainterPath s; s.addRoundedRect(body, 6, 6); return s; }(), {0, 3}, 3, 0.8);
        QLinearGradient g(body.left(), 0, body.right(), 0);
        g.setColorAt(0, f.capColor.lighter(160));
        g.setColorAt(0.5, f.capColor.lighter(115));
        g.setColorAt(1, f.capColor);
        p.setBrush(g);
        p.drawRoundedRect(body, 6, 6);
        // A sheen over the upper half. After its last stop at 0.5 the gradient stays transparent,
        // so the lower half is unchanged.
        QLinearGradient top(0, body.top(), 0, body.bottom());
        top.setColorAt(0, QColor(255, 255, 255, 45));
        top.setColorAt(0.5, QColor(255, 255, 255, 0));
        p.setBrush(top);
        p.drawRoundedRect(body, 6, 6);
        // The outline needs an empty brush, or it would fill the body again. Moving it in by 1,
        // half the pen's width, keeps it within the body.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(150, 150, 158), 2));
        p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(f.lineColor);
        p.drawRoundedRect(QRectF(body.left() + 6, 29, body.width() - 12, 6), 3, 3);
        break;
    }
    case CapShape::flat: {
        const QRectF body(18, 10, 92, 44);
        // A hard-edged shadow, 3 units lower and not blurred, to suit the flat look. The corner
        // radius of 22 is half the height, so both ends are half circles.
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRoundedRect(body.translated(0, 3), 22, 22);
        p.setBrush(f.capColor);
        p.drawRoundedRect(body, 22, 22);
        p.setBrush(f.lineColor);
        p.drawRoundedRect(QRectF(body.left() + 18, 29.5, body.width() - 36, 5), 2.5, 2.5);
        break;
    }
    case CapShape::vintage: {
        // A rounded Bakelite block, warm cream, with a dark inset line.
        QPainterPath shape;
        // Goes clockwise from the upper left. The outline is symmetrical about x = 64 and y = 32,
        // and closing the path draws the left side.
        shape.moveTo(16, 14);
        shape.cubicTo(16, 4, 28, 4, 64, 4);
        shape.cubicTo(100, 4, 112, 4, 112, 14);
        shape.lineTo(112, 50);
        shape.cubicTo(112, 60, 100, 60, 64, 60);
        shape.cubicTo(28, 60, 16, 60, 16, 50);
        shape.closeSubpath();
        softShadow(p, {128, 64}, shape, {0, 3}, 3, 0.7);
        QRadialGradient g(QPointF(64, 10), 80);
        g.setColorAt(0, f.capColor.lighter(112));
        g.setColorAt(0.6, f.capColor);
        g.setColorAt(1, f.capColor.darker(140));
        p.setBrush(g);
        p.drawPath(shape);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawRect(QRectF(22, 31, 84, 1.5));
        p.setBrush(f.lineColor);
        p.drawRoundedRect(QRectF(24, 29.5, 80, 4.5), 2, 2);
        break;
    }
    }
    Q_UNUSED(full);
}

// ---------------------------------------------------------------- the looks

std::vector<KnobLook> knobLooks()
{
    // Values follow the field order of ScaleLook. In each look below, inner is larger than the
    // radius of the rotor it is paired with, so the knob does not hide the marks: here 178 against
    // 163.55.
    ScaleLook ampNumbers{ScaleKind::numbers, QColor(226, 196, 120), 178, 196, 11, 0, 0, 1, 226, 30};
    ScaleLook consoleTicks{ScaleKind::ticks, QColor(230, 230, 235), 184, 212, 11, 1};
    ScaleLook wingTicks{ScaleKind::ticks, QColor(235, 235, 240), 214, 244, 11, 1};
    ScaleLook wideTicks{ScaleKind::ticks, QColor(230, 230, 235), 186, 214, 7, 3};
    ScaleLook compNumbers{ScaleKind::numbers, QColor(240, 240, 240), 176, 194, 11, 1, 0, 1, 226, 28};
    // Labels 0 to 100 in tens. The marks start at 212, just outside the plate's radius of 206.
    ScaleLook optoPlate{ScaleKind::numbers, QColor(236, 236, 236), 212, 222, 11, 0, 0, 10, 238, 24};
    ScaleLook pedalDots{ScaleKind::dots, QColor(245, 245, 245), 132, 150, 11, 1};
    // Ten majors starting at 1 give the labels 1 to 10, 30° apart, with a minor mark at each 15°
    // between.
    ScaleLook chickenNumbers{ScaleKind::numbers, QColor(238, 226, 196), 176, 192, 10, 1, 1, 1, 224, 30};
    ScaleLook aluTicks{ScaleKind::ticks, QColor(200, 200, 205), 184, 206, 11, 4};
    ScaleLook synthTicks{ScaleKind::ticks, QColor(240, 240, 240), 182, 206, 11, 0};
    // Equal radii place the dots on the middle of the arc's stroke.
    ScaleLook flatArc{ScaleKind::arc, QColor(255, 255, 255), 198, 198, 11, 0};
    flatArc.accent = QColor(255, 149, 0);

    // Each id becomes the stem of three file names. Scales are copied into the rows, so one look
    // can serve several knobs, as consoleTicks does.
    return {
        {"knob.amp-black-gold", 327.1, Body::capped, QColor(24, 24, 24), QColor(201, 162, 74), QColor(20, 20, 20), ampNumbers},
        {"knob.console-blue", 327.5, Body::capped, QColor(52, 54, 60), QColor(40, 110, 220), QColor(250, 250, 250), consoleTicks},
        {"knob.console-red-wing", 408.1, Body::winged, QColor(44, 44, 48), QColor(214, 44, 44), QColor(250, 250, 250), wingTicks},
        {"knob.console-blue-wing", 349.2, Body::winged, QColor(44, 44, 48), QColor(36, 102, 214), QColor(250, 250, 250), wideTicks},
        {"knob.console-grey-silver", 327.9, Body::knurled, QColor(120, 122, 128), QColor(200, 202, 208), QColor(250, 250, 250), consoleTicks},
        {"knob.comp-knurled-black", 327.1, Body::knurled, QColor(26, 26, 28), QColor(70, 70, 74), QColor(245, 245, 245), compNumbers},
        {"knob.opto-big-black", 327.1, Body::skirted, QColor(20, 20, 22), QColor(30, 30, 32), QColor(245, 245, 245), optoPlate, QColor(176, 178, 184), 206},
        {"knob.pedal-ribbed-black", 220.2, Body::ribbed, QColor(22, 22, 24), QColor(22, 22, 24), QColor(250, 250, 250), pedalDots},
        {"knob.chicken-head-cream", 322.8, Body::chickenHead, QColor(30, 28, 26), QColor(236, 224, 192), QColor(30, 26, 22), chickenNumbers},
        {"knob.aluminum-orange", 328.6, Body::aluminium, QColor(182, 184, 190), QColor(182, 184, 190), QColor(255, 140, 20), aluTicks},
        {"knob.synth-red-cap", 327.5, Body::capped, QColor(28, 28, 30), QColor(222, 40, 36), QColor(250, 250, 250), synthTicks},
        {"knob.flat-orange-arc", 327.1, Body::flat, QColor(44, 44, 48), QColor(255, 149, 0), QColor(255, 149, 0), flatArc},
    };
}

// After the id and shape come the cap, line, slot and mark colours, then the flags for numerals
// and for the flat track. The ids must differ from each other, or one fader's files would
// overwrite another's.
std::vector<FaderLook> faderLooks()
{
    return {
        {"fader.console-grey", CapShape::console, QColor(150, 152, 158), QColor(250, 250, 250), QColor(20, 20, 22), QColor(200, 200, 205), false, false},
        {"fader.dj-black", CapShape::dj, QColor(26, 26, 28), QColor(235, 235, 240), QColor(8, 8, 10), QColor(150, 150, 156), false, false},
        {"fader.flat-orange", CapShape::flat, QColor(255, 149, 0), QColor(255, 255, 255), QColor(90, 90, 96), QColor(170, 170, 176), false, true},
        {"fader.vintage-cream", CapShape::vintage, QColor(236, 224, 192), QColor(90, 52, 30), QColor(40, 30, 24), QColor(230, 214, 176), true, false},
    };
}

// A failure is reported with its path and returned, not treated as fatal, so main() can go on with
// the remaining images.
bool save(const QImage& image, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "corvane-artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

// Exits with 2 for wrong usage, 1 if the folder or any image could not be written, and 0
// otherwise.
int main(int argc, char** argv)
{
    // Must exist before any text is drawn, as Qt's fonts depend on it. It also removes Qt's own
    // options, such as -platform, so the count below sees just the program name and the folder.
    QGuiApplication app(argc, argv); // fonts for the numerals
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: corvane-artgen <output folder>\n");
        return 2;
    }
    QDir dir(args.at(1));
    // mkpath also creates missing parent folders.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "corvane-artgen: cannot make %s\n", qPrintable(dir.path()));
        return 1;
    }
    bool ok = true;
    int written = 0;
    for (const KnobLook& k : knobLooks()) {
        const QString id = QString::fromLatin1(k.id);
        QImage scale = blank(kKnobCanvas, kKnobCanvas);
        {
            // Each painter lives in its own block, so it has finished before its image is saved.
            QPainter p(&scale);
            smooth(p);
            drawScale(p, k.scale);
        }
        QImage base = blank(kKnobCanvas, kKnobCanvas);
        {
            QPainter p(&base);
            smooth(p);
            drawBase(p, k);
        }
        const int side = int(std::ceil(k.rotorSize));
        QImage rotor = blank(side, side);
        {
            QPainter p(&rotor);
            smooth(p);
            drawRotor(p, k, side);
        }
        // save() stands on the left of && so that it runs even after an earlier failure. The other
        // way round, the first failure would skip all the images after it.
        ok = save(scale, dir, id + QStringLiteral(".scale")) && ok;
        ok = save(base, dir, id + QStringLiteral(".base")) && ok;
        ok = save(rotor, dir, id + QStringLiteral(".rotor")) && ok;
        written += 3;
    }
    for (const FaderLook& f : faderLooks()) {
        const QString id = QString::fromLatin1(f.id);
        QImage track = blank(128, 512);
        {
            QPainter p(&track);
            smooth(p);
            // drawTrack() and drawCap() rely on this; with the default pen their filled shapes
            // would get a thin black outline.
            p.setPen(Qt::NoPen);
            drawTrack(p, f);
        }
        QImage cap = blank(128, 64);
        {
            QPainter p(&cap);
            smooth(p);
            p.setPen(Qt::NoPen);
            drawCap(p, f);
        }
        ok = save(track, dir, id + QStringLiteral(".track")) && ok;
        ok = save(cap, dir, id + QStringLiteral(".cap")) && ok;
        written += 2;
    }
    std::printf("corvane-artgen: %d images in %s\n", written, qPrintable(dir.path()));
    return ok ? 0 : 1;
}
