/*
 * Checks the drawing of knobs and faders at three levels: the pure geometry, the look-up of
 * artwork layers by name, and the pixels that come out of painting. Geometry works in canvas
 * units, 512 × 512 for a knob and 128 × 512 for a fader, scaled to fit the target rectangle. Layer
 * images come through a replaceable global loader with a cache behind it, which is why the tests
 * share a fixture that resets it. Painting tests render an off-screen widget and probe single
 * pixels, covering styles with all, some or none of their images.
 */
#include "gui/canvas/ArtImage.h"
#include "gui/canvas/KnobArt.h"
#include "model/PadStyle.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace corvane {
namespace {

// Restores the built-in loader (and an empty cache) around every test.
class ArtFixture : public ::testing::Test {
protected:
    void SetUp() override { setArtImageLoader({}); }
    // One test installs a loader that captures a local map by reference, so the loader must be
    // dropped before another test looks up an image.
    void TearDown() override { setArtImageLoader({}); }
};

using KnobArtTest = ArtFixture;
using FaderArtTest = ArtFixture;
using ArtImageTest = ArtFixture;

TEST_F(KnobArtTest, AngleFollowsTheTravelAndHoldsAtTheEnds)
{
    // The travel 0 to 1 maps to 270° centred on straight up: 0.35 gives (0.35 - 0.5) × 270 =
    // -40.5. Values beyond the ends hold at ±135, and NaN counts as the lower end.
    const struct {
        double value, angle;
    } cases[] = {{0.35, -40.5}, {0.5, 0}, {1, 135}, {1.7, 135}, {0, -135}, {-0.2, -135},
                 {std::numeric_limits<double>::quiet_NaN(), -135}, {0.25, -67.5}};
    for (const auto& c : cases)
        EXPECT_NEAR(KnobArt::angle(c.value), c.angle, 1e-9) << c.value;
}

TEST_F(KnobArtTest, KeepsASquareInTheMiddleOfItsSpace)
{
    const PadStyle& style = KnobArt::defaultStyle();
    // The shorter side decides: 60 points for 512 units, with the 40 spare points of width split
    // into 20 on either side. The rotor's 327.1 units shrink by the same factor, to about 38.3
    // points.
    const auto g = KnobArt::geometry(style, QRectF(0, 0, 100, 60), 0.5);
    EXPECT_DOUBLE_EQ(g.unit, 60.0 / 512);
    EXPECT_EQ(g.square, QRectF(20, 0, 60, 60));
    EXPECT_NEAR(g.rotor.width(), 327.1 * 60 / 512, 1e-9);
    EXPECT_EQ(g.rotor.center(), QPointF(50, 30));
}

TEST_F(KnobArtTest, DefaultStylesAreBuiltIn)
{
    EXPECT_EQ(KnobArt::defaultStyle().id, "knob.amp-black-gold");
    EXPECT_EQ(KnobArt::defaultStyle().name, "アンプ風 黒×金");
    EXPECT_DOUBLE_EQ(KnobArt::defaultStyle().rotorSize, 327.1);
    EXPECT_EQ(FaderArt::defaultStyle().id, "fader.console-grey");
    EXPECT_EQ(FaderArt::defaultStyle().name, "コンソール 灰");
    EXPECT_DOUBLE_EQ(FaderArt::defaultStyle().rotorSize, 327.0);
}

TEST_F(FaderArtTest, CapOffsetFollowsTheTravel)
{
    // The offset is the top of the cap, measured downwards, so it falls as the value rises: 432 -
    // 416 × 0.6 = 182.4. With a cap 64 units high, both ends leave 16 units free on the 512 unit
    // canvas. NaN rests at the bottom.
    const struct {
        double value, offset;
    } cases[] = {{0.6, 182.4}, {0, 432}, {-1, 432}, {1, 16}, {3, 16}, {0.5, 224},
                 {std::numeric_limits<double>::quiet_NaN(), 432}};
    for (const auto& c : cases)
        EXPECT_NEAR(FaderArt::capOffset(c.value), c.offset, 1e-9) << c.value;
}

TEST_F(FaderArtTest, FitsTheUprightCanvasAndCentresIt)
{
    // The height limits the scale here: 100 / 512 = 0.1953125 is less than 100 / 128. The frame is
    // then 128 × 0.1953125 = 25 points wide and starts at (100 - 25) / 2 = 37.5.
    const auto g = FaderArt::geometry(QRectF(0, 0, 100, 100), 0.6);
    EXPECT_DOUBLE_EQ(g.unit, 0.1953125);
    EXPECT_EQ(g.frame, QRectF(37.5, 0, 25, 100));
    EXPECT_NEAR(g.cap.top(), 182.4 * 0.1953125, 1e-9);
    EXPECT_NEAR(g.cap.height(), 12.5, 1e-9);
    EXPECT_NEAR(g.slot.width(), 32 * 0.1953125, 1e-9);
    EXPECT_NEAR(g.slot.center().x(), 50, 1e-9);
}

TEST_F(ArtImageTest, RemembersWhatItFoundAndLooksAgainForWhatItDidNot)
{
    std::map<QString, int> loads;
    setArtImageLoader([&](const QString& name) -> std::optional<QImage> {
        ++loads[name];
        if (name == QLatin1String("there")) {
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        }
        return std::nullopt;
    });
    EXPECT_FALSE(artImage(QStringLiteral("missing")));
    EXPECT_FALSE(artImage(QStringLiteral("missing")));
    // A miss asks the loader again on the next call, while the hit below is loaded once and then
    // served from the cache.
    EXPECT_EQ(loads[QStringLiteral("missing")], 2);
    ASSERT_TRUE(artImage(QStringLiteral("there")));
    ASSERT_TRUE(artImage(QStringLiteral("there")));
    EXPECT_EQ(loads[QStringLiteral("there")], 1);
    EXPECT_EQ(artImage(QStringLiteral("there"))->pixel(1, 1), QColor(Qt::red).rgb());
}

TEST_F(ArtImageTest, EveryStyleHasItsLayersAtTheirPixelSizes)
{
    int found = 0;
    for (const PadStyle& style : PadStyle::knobs()) {
        const QString id = QString::fromStdString(style.id);
        // Rotor sizes may be fractional, and the image is the next whole pixel up: 327.1 units
        // need a 328 pixel square.
        const int rotor = int(std::ceil(style.rotorSize));
        const std::pair<QString, QSize> layers[] = {{id + ".scale", {512, 512}},
                                                    {id + ".base", {512, 512}},
                                                    {id + ".rotor", {rotor, rotor}}};
        for (const auto& [name, size] : layers) {
            const auto image = artImage(name);
            // Has to be fatal, because the checks after it dereference the optional image.
            ASSERT_TRUE(image) << name.toStdString();
            EXPECT_EQ(image->size(), size) << name.toStdString();
            EXPECT_TRUE(image->hasAlphaChannel()) << name.toStdString();
            // Knob layers are round: their corners show the panel beneath.
            for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
                                        QPoint(size.width() - 1, size.height() - 1)})
                EXPECT_EQ(qAlpha(image->pixel(corner)), 0) << name.toStdString();
            ++found;
        }
    }
    for (const PadStyle& style : PadStyle::faders()) {
        const QString id = QString::fromStdString(style.id);
        const auto track = artImage(id + ".track");
        const auto cap = artImage(id + ".cap");
        ASSERT_TRUE(track && cap) << style.id;
        EXPECT_EQ(track->size(), QSize(128, 512));
        // The cap is as wide as the 128 unit track, so both layers share their left and right
        // edges.
        EXPECT_EQ(cap->size(), QSize(64 * 2, 64));
        found += 2;
    }
    // Three layers for a knob and two for a fader. Adding or removing a style changes this total,
    // which also keeps the loops from passing on empty lists.
    EXPECT_EQ(found, 44);
}

TEST_F(ArtImageTest, RotorsPointStraightUpAtRest)
{
    // The pointer of a rotor drawn at the middle position lies straight above the centre: on a
    // circle around the centre, the point at 12 o'clock differs from the points 35° to either side.
    for (const PadStyle& style : PadStyle::knobs()) {
        const auto rotor = artImage(QString::fromStdString(style.id) + ".rotor");
        ASSERT_TRUE(rotor);
        const double c = rotor->width() / 2.0;
        const double radius = rotor->width() * 0.25;
        // Degrees run clockwise from 12 o'clock, and the cosine is subtracted because image rows
        // grow downwards. For a 328 pixel rotor the centre is 164 and the radius 82, so 0° reads
        // pixel (164, 82) and 35° reads (211, 96).
        const auto at = [&](double degrees) {
            const double a = degrees * 3.14159265358979 / 180;
            return rotor->pixelColor(int(c + radius * std::sin(a)), int(c - radius * std::cos(a)));
        };
        // Sum of the three channel differences, 0 to 765; alpha is left out.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        EXPECT_GT(distance(at(0), at(-35)), 60) << style.id;
        EXPECT_GT(distance(at(0), at(35)), 60) << style.id;
    }
}

// A window of the given size that paints with a function on a transparent background; the
// result is what grab() shows.
class PaintWidget : public QWidget {
public:
    PaintWidget(QSize size, std::function<void(QPainter&)> paint) : m_paint(std::move(paint))
    {
        // Keeps unpainted pixels at alpha 0, which the tests rely on to tell "nothing drawn here"
        // from a background colour.
        setAttribute(Qt::WA_TranslucentBackground, true);
        setAttribute(Qt::WA_NoSystemBackground, true);
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// Renders without showing a window: grab() runs paintEvent before it returns, so the paint
// function may capture locals by reference. The probes treat pixel coordinates as widget points,
// which holds at a device pixel ratio of 1.
QImage drawn(QSize size, const std::function<void(QPainter&)>& paint)
{
    PaintWidget widget(size, paint);
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(KnobArtTest, AStyleWithoutImagesDrawsAGreyDiscThatDoesNotTurn)
{
    const PadStyle style{"knob.nothing", PadConfig::ControlKind::knob, "x", 256};
    // u = 200 / 512, the disc is 100 points across, centred at (100, 100).
    for (double value : {0.0, 0.35, 1.0}) {
        const QImage image = drawn({200, 200}, [&](QPainter& p) { KnobArt::paint(p, QRectF(0, 0, 200, 200), style, value); });
        const QColor centre = image.pixelColor(100, 100);
        EXPECT_EQ(centre.alpha(), 255);
        // The fallback grey is slightly blue, which sets it apart from gold artwork and from pure
        // grey.
        EXPECT_EQ(centre.red(), centre.blue() - 5);
        // The disc's radius is 50 points. Probing at 47 and 53 leaves three points on either side
        // of the edge for antialiasing.
        EXPECT_EQ(qAlpha(image.pixel(100, 100 - 47)), 255);
        EXPECT_EQ(qAlpha(image.pixel(100 + 47, 100)), 255);
        EXPECT_EQ(qAlpha(image.pixel(100, 100 - 53)), 0);
        EXPECT_EQ(qAlpha(image.pixel(100 + 53, 100)), 0);
        EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    }
}

TEST_F(KnobArtTest, AMissingRotorAloneBecomesTheDiscAboveTheOtherLayers)
{
    setArtImageLoader([](const QString& name) -> std::optional<QImage> {
        // Only the scale layer exists; base and rotor are both reported missing.
        if (!name.endsWith(QLatin1String(".scale")))
            return std::nullopt;
        QImage image(512, 512, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255));
        return image;
    });
    const PadStyle style{"knob.half", PadConfig::ControlKind::knob, "x", 256};
    const QImage image = drawn({200, 200}, [&](QPainter& p) { KnobArt::paint(p, QRectF(0, 0, 200, 200), style, 0.35); });
    // The corner lies outside the disc, so the scale must still show there unchanged.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 255));
    const QColor centre = image.pixelColor(100, 100);
    // The scale alone has no red or green at all, so values above 100 can only come from something
    // drawn over it.
    EXPECT_GT(centre.red(), 100);
    EXPECT_GT(centre.green(), 100);
}

TEST_F(FaderArtTest, AStyleWithoutImagesDrawsAGreySlotAndAWhiteCap)
{
    const PadStyle style{"fader.nothing", PadConfig::ControlKind::fader, "x", 327};
    // 128 × 512 points: one point per unit. Cap at 0.6: top 182.4, bottom 246.4.
    const QImage image = drawn({128, 512}, [&](QPainter& p) { FaderArt::paint(p, QRectF(0, 0, 128, 512), style, 0.6); });
    const QColor cap = image.pixelColor(64, 214);
    EXPECT_EQ(cap, QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 214), QColor(Qt::white)); // the cap spans the canvas width
    const QColor slot = image.pixelColor(64, 400);
    // The slot is half transparent, with a small tolerance for rounding in the blend.
    EXPECT_NEAR(slot.alpha(), 128, 2);
    // A 32 unit slot centred on 64 covers 48 to 80, so 44 and 84 fall just outside.
    EXPECT_EQ(qAlpha(image.pixel(64 - 20, 400)), 0);            // the slot is 32 units wide
    EXPECT_EQ(qAlpha(image.pixel(64 + 20, 400)), 0);
    EXPECT_EQ(image.pixelColor(64, 175).alpha(), slot.alpha()); // above the cap: still the slot
}

TEST_F(KnobArtTest, ArtworkIsDrawnWhenItsImagesExist)
{
    // The default knob at rest: the gold cap is in the middle, the scale's numerals outside it.
    const QImage image = drawn({256, 256}, [&](QPainter& p) { KnobArt::paint(p, QRectF(0, 0, 256, 256), std::nullopt, 0.5); });
    // About 28 points from the centre, well within the rotor's radius of roughly 82 points at this
    // size.
    const QColor middle = image.pixelColor(128 + 20, 128 + 20);
    // The fallback disc would fail this, since its red lies below its blue; passing means real
    // artwork was drawn.
    EXPECT_GT(middle.red(), middle.blue() + 40) << "gold cap";
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
}

} // namespace
} // namespace corvane
