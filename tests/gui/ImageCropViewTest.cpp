#include "gui/selection/ImageCropView.h"
#include "gui/selection/PictureFile.h"
#include "support/PngHeader.h"

#include <QColorSpace>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace corvane {
namespace {

// 400 × 200: the left half red, the right half blue.
QImage halves()
{
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

QImage decoded(const std::optional<ImageCropView::Bytes>& png)
{
    if (!png)
        return {};
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(png->data()), qsizetype(png->size())), "PNG");
}

TEST(ImageCropView, RendersTheSquareTheBoxShows)
{
    const QImage centred = decoded(ImageCropView::renderPNG(halves(), 1, {0, 0}));
    ASSERT_EQ(centred.size(), QSize(256, 256));
    EXPECT_EQ(centred.pixelColor(40, 128), QColor(Qt::red));
    EXPECT_EQ(centred.pixelColor(215, 128), QColor(Qt::blue));
    EXPECT_EQ(centred.pixelColor(40, 5).alpha(), 255);

    // Moved fully right, the box shows the left (red) square only.
    const QImage right = decoded(ImageCropView::renderPNG(halves(), 1, {130, 0}));
    for (QPoint at : {QPoint(0, 0), QPoint(255, 0), QPoint(128, 128), QPoint(255, 255), QPoint(0, 255)})
        EXPECT_EQ(right.pixelColor(at), QColor(Qt::red)) << at.x() << "," << at.y();

    // A clear picture stays clear.
    QImage clear(50, 80, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage cleared = decoded(ImageCropView::renderPNG(clear, 2, {10, 10}));
    ASSERT_EQ(cleared.size(), QSize(256, 256));
    EXPECT_EQ(cleared.pixelColor(5, 128).alpha(), 0);
    EXPECT_EQ(cleared.pixelColor(250, 250).alpha(), 0);
}

// 1-pixel black and white columns: sampled instead of averaged they turn into moiré.
QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    auto* first = reinterpret_cast<QRgb*>(image.scanLine(0));
    for (int x = 0; x < w; ++x)
        first[x] = x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    for (int y = 1; y < h; ++y)
        std::memcpy(image.scanLine(y), first, std::size_t(image.bytesPerLine()));
    return image;
}

// Mean and standard deviation of the grey level inside `area`.
std::pair<double, double> greyLevel(const QImage& image, const QRect& area)
{
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = qGray(image.pixel(x, y));
            sum += v;
            squares += v * v;
            ++n;
        }
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

// PNG colour type from the header: 2 RGB, 6 RGB with alpha.
int pngColorType(const std::optional<ImageCropView::Bytes>& png)
{
    return png && png->size() > 25 ? (*png)[25] : -1;
}

TEST(ImageCropView, AFinePatternShrinksToAnEvenGrey)
{
    const QImage photo = stripes(4000, 3000);
    const struct {
        double zoom;
        QPointF offset;
    } crops[] = {{1, {0, 0}}, {1, {-40.3, 0}}, {1.2, {60.5, -20.2}}};
    for (const auto& crop : crops) {
        const QImage square = decoded(ImageCropView::renderPNG(photo, crop.zoom, crop.offset));
        ASSERT_EQ(square.size(), QSize(256, 256));
        const auto [mean, deviation] = greyLevel(square, square.rect());
        EXPECT_NEAR(mean, 127.5, 6) << crop.zoom;
        EXPECT_LT(deviation, 10) << crop.zoom;
    }

    // The preview too, inside the button's shape.
    ImageCropView view(photo, QString(), {});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int position : {0, 20}) {
        view.zoomSlider().setValue(position);
        const QImage shown = view.cropBox().grab().toImage();
        const auto [mean, deviation] = greyLevel(shown, QRect(60, 60, 140, 140));
        EXPECT_NEAR(mean, 127.5, 6) << position;
        EXPECT_LT(deviation, 10) << position;
    }
}

// A one-pixel checker stored in the formats a picture file comes in, read as the editor reads
// files: each one shrinks by averaging, whatever format it decodes to.
TEST(ImageCropView, PicturesOfEveryFormatShrinkToAnEvenGrey)
{
    QImage checker(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < checker.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(checker.scanLine(y));
        for (int x = 0; x < checker.width(); ++x)
            line[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    QTemporaryDir dir;
    const struct {
        const char* name;
        QImage::Format stored;
        QImage::Format read; // what the file decodes to
    } files[] = {
        {"1-bit", QImage::Format_Mono, QImage::Format_Mono},
        {"indexed", QImage::Format_Indexed8, QImage::Format_Indexed8},
        {"grey", QImage::Format_Grayscale8, QImage::Format_Grayscale8},
        {"grey 16-bit", QImage::Format_Grayscale16, QImage::Format_Grayscale16},
        {"RGBA 16-bit", QImage::Format_RGBA64, QImage::Format_RGBA64},
    };
    for (const auto& file : files) {
        const QString path = dir.filePath(QString::fromUtf8(file.name) + ".png");
        ASSERT_TRUE(checker.convertToFormat(file.stored, Qt::ThresholdDither).save(path, "PNG")) << file.name;
        const PictureFile::Result loaded = PictureFile::load(path);
        ASSERT_TRUE(loaded.image) << file.name;
        EXPECT_EQ(loaded.image->format(), file.read) << file.name;

        const QImage square = decoded(ImageCropView::renderPNG(*loaded.image, 1, {0, 0}));
        ASSERT_EQ(square.size(), QSize(256, 256)) << file.name;
        const auto [mean, deviation] = greyLevel(square, square.rect());
        EXPECT_NEAR(mean, 127.5, 6) << file.name;
        EXPECT_LT(deviation, 10) << file.name;

        ImageCropView view(*loaded.image, QString(), {});
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const auto [shownMean, shownDeviation] = greyLevel(view.cropBox().grab().toImage(), QRect(60, 60, 140, 140));
        EXPECT_NEAR(shownMean, 127.5, 6) << file.name;
        EXPECT_LT(shownDeviation, 10) << file.name;
    }
}

TEST(ImageCropView, OnlyRealTransparencyKeepsAnAlphaChannel)
{
    // Opaque pictures, also one whose format could hold alpha: three channels.
    EXPECT_EQ(pngColorType(ImageCropView::renderPNG(stripes(300, 300), 1, {0, 0})), 2);
    EXPECT_EQ(pngColorType(ImageCropView::renderPNG(halves(), 1.5, {20, 10})), 2);

    // A picture clear on its right half: the crop that shows it keeps alpha, one that does not, not.
    QImage half = halves();
    for (int y = 0; y < half.height(); ++y)
        for (int x = 200; x < half.width(); ++x)
            half.setPixel(x, y, qRgba(0, 0, 0, 0));
    const auto withClear = ImageCropView::renderPNG(half, 1, {0, 0});
    EXPECT_EQ(pngColorType(withClear), 6);
    EXPECT_EQ(decoded(withClear).pixelColor(250, 128).alpha(), 0);
    EXPECT_EQ(pngColorType(ImageCropView::renderPNG(half, 1, {130, 0})), 2);
}

TEST(ImageCropView, DragsAfterTenPointsWithinThePicture)
{
    std::vector<std::pair<std::optional<ImageCropView::Bytes>, std::string>> results;
    ImageCropView view(halves(), QStringLiteral("ABCDEFG"), [&](auto bytes, std::string text) {
        results.emplace_back(std::move(bytes), std::move(text));
    });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget& box = view.cropBox();
    EXPECT_EQ(box.size(), QSize(260, 260));
    EXPECT_EQ(view.titleLines(), (QStringList{"ABCDE", "FG"}));

    // Under ten points nothing moves.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&box, QPoint(108, 104));
    EXPECT_EQ(view.offset(), QPointF(0, 0));
    QTest::mouseMove(&box, QPoint(160, 140));
    EXPECT_EQ(view.offset(), QPointF(60, 0)); // no room vertically
    QTest::mouseMove(&box, QPoint(250, 100));
    EXPECT_EQ(view.offset(), QPointF(130, 0));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(250, 100));
    EXPECT_EQ(view.dragStart(), QPointF(130, 0));

    // Zoom 4, into the top-left corner, then back to 1: pulled back inside, and the next drag
    // starts from there.
    view.zoomSlider().setValue(300);
    EXPECT_DOUBLE_EQ(view.zoom(), 4);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&box, QPoint(1000, 700));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(1000, 700));
    EXPECT_EQ(view.offset(), QPointF(910, 390));
    view.zoomSlider().setValue(0);
    EXPECT_EQ(view.offset(), QPointF(130, 0));
    EXPECT_EQ(view.dragStart(), QPointF(130, 0));
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(&box, QPoint(150, 100));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(view.offset(), QPointF(80, 0));

    // Cancel gives nothing; use gives the PNG and "image"; the view stays open for its owner.
    QTest::keyClick(&view, Qt::Key_Escape);
    view.useButton().click();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].first);
    EXPECT_EQ(results[0].second, "");
    EXPECT_EQ(decoded(results[1].first).size(), QSize(256, 256));
    EXPECT_EQ(results[1].second, "image");
    EXPECT_TRUE(view.isVisible());
}

TEST(ImageCropView, NoTitleNoLines)
{
    ImageCropView view(halves(), QString(), {});
    EXPECT_TRUE(view.titleLines().isEmpty());
}

TEST(ButtonMask, CoversOnlyTheCutOffCorners)
{
    const QPainterPath mask = ButtonMask{46.8}.path(QRectF(0, 0, 260, 260));
    EXPECT_TRUE(mask.contains(QPointF(2, 2)));
    EXPECT_TRUE(mask.contains(QPointF(257, 257)));
    EXPECT_FALSE(mask.contains(QPointF(130, 130)));
    EXPECT_FALSE(mask.contains(QPointF(130, 2)));
}

class PictureFileTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

using test::pngHeader;

TEST_F(PictureFileTest, ReadsAPictureAndRefusesWhatIsNoneOrTooLarge)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    const QString good = dir.filePath("good.jpeg");
    ASSERT_TRUE(image.save(good, "PNG")); // the content decides, not the name
    auto ok = PictureFile::load(good);
    ASSERT_TRUE(ok.image);
    EXPECT_EQ(ok.image->size(), QSize(30, 20));

    auto huge = PictureFile::load(write("huge.png", pngHeader(40000, 40000)));
    EXPECT_FALSE(huge.image);
    EXPECT_EQ(huge.error, PictureFile::Error::tooLarge);
    // The header alone decides: one side over the limit, or too many pixels in all.
    EXPECT_EQ(PictureFile::load(write("wide.png", pngHeader(16385, 10))).error, PictureFile::Error::tooLarge);
    EXPECT_EQ(PictureFile::load(write("many.png", pngHeader(8000, 6000))).error, PictureFile::Error::tooLarge);
    // Within the limits but broken after the header: unreadable.
    EXPECT_EQ(PictureFile::load(write("cut.png", pngHeader(100, 100))).error, PictureFile::Error::unreadable);

    auto text = PictureFile::load(write("note.png", "just some words, no picture\n"));
    EXPECT_FALSE(text.image);
    EXPECT_EQ(text.error, PictureFile::Error::unreadable);
    EXPECT_EQ(PictureFile::load(dir.filePath("missing.png")).error, PictureFile::Error::unreadable);
    // Under the pixel limit, but 16 bits a sample need more memory to decode than is allowed.
    EXPECT_EQ(PictureFile::load(write("deep.png", pngHeader(6000, 6000, 16))).error, PictureFile::Error::tooLarge);
    EXPECT_EQ(PictureFile::load(write("deep-small.png", pngHeader(100, 100, 16))).error, PictureFile::Error::unreadable);

    EXPECT_EQ(PictureFile::message(PictureFile::Error::tooLarge), "画像が大きすぎます");
    EXPECT_EQ(PictureFile::message(PictureFile::Error::unreadable), "画像を読めませんでした");
}

// A phone's wide-gamut photo: its colours are converted, not taken as sRGB numbers.
TEST_F(PictureFileTest, WideGamutPicturesAreConvertedToSRGB)
{
    QImage p3(16, 16, QImage::Format_RGB32);
    p3.fill(QColor(234, 51, 35)); // pure sRGB red, as Display P3 writes it
    p3.setColorSpace(QColorSpace::DisplayP3);
    const QString path = dir.filePath("p3.png");
    ASSERT_TRUE(p3.save(path, "PNG")); // with its ICC profile
    const auto loaded = PictureFile::load(path);
    ASSERT_TRUE(loaded.image);
    EXPECT_EQ(loaded.image->colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColor c = loaded.image->pixelColor(8, 8);
    EXPECT_GE(c.red(), 253);
    EXPECT_LE(c.green(), 3);
    EXPECT_LE(c.blue(), 3);

    // An sRGB picture, and one without a profile, keep their numbers.
    QImage plain(4, 4, QImage::Format_RGB32);
    plain.fill(QColor(234, 51, 35));
    ASSERT_TRUE(plain.save(dir.filePath("plain.png"), "PNG"));
    plain.setColorSpace(QColorSpace::SRgb);
    ASSERT_TRUE(plain.save(dir.filePath("srgb.png"), "PNG"));
    for (const char* name : {"plain.png", "srgb.png"}) {
        const auto same = PictureFile::load(dir.filePath(name));
        ASSERT_TRUE(same.image) << name;
        EXPECT_EQ(same.image->pixelColor(1, 1), QColor(234, 51, 35)) << name;
    }
}

} // namespace
} // namespace corvane
