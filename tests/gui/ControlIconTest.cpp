/*
 * Checks how an icon description becomes a layout and then pixels. The first test calls
 * ControlIcon::layout at size 20 on a table of icons, some with broken or missing picture bytes,
 * and compares the face and measures it gets back. The other two call ControlIcon::paint on a
 * transparent image and read pixels, so whatever stays at alpha 0 was not painted. The input is
 * built in memory by png and icon, so no picture file is needed.
 */
#include "gui/canvas/ControlIcon.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Icon = PadConfig::Icon;
using Face = ControlIcon::Face;

// Encodes a 16 × 16 picture of one colour in memory. A single colour lets the tests compare exact
// pixels even after the picture has been scaled to its frame.
std::vector<std::uint8_t> png(QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

// Leaving out image gives an icon whose kind promises a picture but which carries no bytes, the
// case where layout falls back to a symbol.
Icon icon(Icon::Kind kind, std::string value, std::optional<std::vector<std::uint8_t>> image = std::nullopt)
{
    Icon i;
    i.kind = kind;
    i.value = std::move(value);
    i.image = std::move(image);
    return i;
}

TEST(ControlIcon, LaysOutEachKindAtItsSize)
{
    const std::vector<std::uint8_t> notAPicture{'x', 'y'};
    const struct {
        const char* what;
        std::optional<Icon> icon;
        Face face;
        QSizeF extent;
        std::string symbol;
        double font;
        double radius;
    } cases[] = {
        {"absent", std::nullopt, Face::none, QSizeF(), "", 0, 0},
        {"unknown", icon(Icon::Kind::unknown, "x"), Face::none, QSizeF(), "", 0, 0},
        {"symbol", icon(Icon::Kind::symbol, "star.fill"), Face::symbol, {20, 20}, "star.fill", 20, 0},
        {"empty symbol", icon(Icon::Kind::symbol, ""), Face::symbol, {20, 20}, "square", 20, 0},
        {"text", icon(Icon::Kind::text, "AB"), Face::text, {20, 20}, "", 14, 0},
        {"image", icon(Icon::Kind::image, "image", png(Qt::red)), Face::picture, {26, 26}, "", 0, 5},
        {"app", icon(Icon::Kind::app, "org.gnome.Nautilus", png(Qt::red)), Face::picture, {26, 26}, "", 0, 0},
        {"image without bytes", icon(Icon::Kind::image, "image"), Face::symbol, {20, 20}, "app", 20, 0},
        {"image not a picture", icon(Icon::Kind::image, "image", notAPicture), Face::symbol, {20, 20}, "app", 20, 0},
        {"app without bytes", icon(Icon::Kind::app, "org.gnome.Nautilus"), Face::symbol, {20, 20}, "app", 20, 0},
    };
    // Size 20 gives a picture a 26 × 26 frame but symbols and text a 20 × 20 one, and text gets a
    // 14-pixel font where a symbol gets 20.
    for (const auto& c : cases) {
        const auto layout = ControlIcon::layout(c.icon, 20);
        EXPECT_EQ(layout.face, c.face) << c.what;
        EXPECT_EQ(layout.extent, c.extent) << c.what;
        EXPECT_EQ(layout.symbol, c.symbol) << c.what;
        EXPECT_DOUBLE_EQ(layout.fontPixels, c.font) << c.what;
        EXPECT_DOUBLE_EQ(layout.cornerRadius, c.radius) << c.what;
    }
    // Markup must come through layout as plain characters, unchanged.
    EXPECT_EQ(ControlIcon::layout(icon(Icon::Kind::text, "<b>A</b>"), 20).text, QStringLiteral("<b>A</b>"));
}

TEST(ControlIcon, APictureKeepsItsColoursAndFillsItsFrame)
{
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        ControlIcon::paint(p, QRectF(0, 0, 60, 60), icon(Icon::Kind::app, "x", png(QColor(0, 200, 0))), 20, Qt::white);
    }
    // 26 × 26 centred: from 17 to 43, square corners for an application's icon.
    EXPECT_EQ(image.pixelColor(30, 30), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(17, 17), QColor(0, 200, 0));
    // x = 15 lies two pixels left of the frame's edge at 17, so paint must not have touched it.
    EXPECT_EQ(qAlpha(image.pixel(15, 30)), 0);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        ControlIcon::paint(p, QRectF(0, 0, 60, 60), icon(Icon::Kind::image, "image", png(QColor(0, 200, 0))), 20,
                           Qt::white);
    }
    EXPECT_EQ(image.pixelColor(30, 30), QColor(0, 200, 0));
    EXPECT_EQ(qAlpha(image.pixel(17, 17)), 0); // rounded corner, radius 5
}

TEST(ControlIcon, NothingIsDrawnForAnAbsentOrUnknownIcon)
{
    for (const auto& i : {std::optional<Icon>(), std::optional<Icon>(icon(Icon::Kind::unknown, "star.fill"))}) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        ControlIcon::paint(p, QRectF(0, 0, 40, 40), i, 20, Qt::white);
        // The painter has to finish with the image before the comparison reads it.
        p.end();
        EXPECT_EQ(image, [] { QImage e(40, 40, QImage::Format_ARGB32_Premultiplied); e.fill(Qt::transparent); return e; }());
    }
}

} // namespace
} // namespace corvane
