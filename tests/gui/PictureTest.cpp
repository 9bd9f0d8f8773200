/*
 * Checks which bytes the picture decoder accepts and how often it really decodes. Inputs are made
 * in memory: a one-colour image is encoded by Qt and then passed on whole, cut, padded, or given a
 * false size in its header. decodeNow is asked directly what it accepts, while decode is judged by
 * decodeCount. That counter runs on across tests, so the tests compare differences and not totals.
 */
#include "gui/canvas/Picture.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvane {
namespace {

std::vector<std::uint8_t> encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {data.begin(), data.end()};
}

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    // CRC-32 as PNG uses it: the register starts as all ones and is inverted at the end. 0u - (crc
    // & 1u) is all ones for a set low bit and zero otherwise, so the polynomial applies without a
    // branch.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    // The highest byte goes first: 1025 is 0x401 and becomes 00 00 04 01.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (24 - 8 * i));
}

// A real PNG whose header claims another size (with a correct checksum).
std::vector<std::uint8_t> claimingSize(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> png = encoded(filled({2, 2}, Qt::red));
    // Signature (8), IHDR length (4), "IHDR" (4), width at 16, height at 20, CRC after 13 data bytes.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    // The checksum covers the type and the data, 4 + 13 = 17 bytes from offset 12, and is stored
    // right after them at 29. With a stale checksum the picture could be refused for that and not
    // for its size.
    putBigEndian(png, 29, crc32(png.data() + 12, 17));
    return png;
}

TEST(Picture, DecodesAPng)
{
    const auto image = Picture::decodeNow(encoded(filled({20, 10}, Qt::blue)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(20, 10));
    EXPECT_EQ(image->pixelColor(3, 3), QColor(Qt::blue));
}

TEST(Picture, RefusesWhatIsNoPngOrTooLarge)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10'/></svg>";
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"svg", {svg.begin(), svg.end()}},
        {"jpeg", encoded(filled({8, 8}, Qt::green), "JPG")},
        {"bmp", encoded(filled({8, 8}, Qt::green), "BMP")},
        {"cut short", [] { auto p = encoded(filled({40, 40}, Qt::red)); p.resize(p.size() / 2); return p; }()},
        {"header 100000 × 100000", claimingSize(100000, 100000)},
        {"header 1025 wide", claimingSize(1025, 10)},
        {"header 1025 high", claimingSize(10, 1025)},
        {"over 4 MiB", [] { auto p = encoded(filled({4, 4}, Qt::red)); p.resize(Picture::maxBytes + 1, 0); return p; }()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Picture::decodeNow(c.bytes)) << c.what;
}

TEST(Picture, TakesTheLargestAllowedSide)
{
    // 1024 passes here and 1025 is refused above, which pins the limit for each side.
    EXPECT_TRUE(Picture::decodeNow(encoded(filled({1024, 16}, Qt::red))));
    EXPECT_TRUE(Picture::decodeNow(encoded(filled({16, 1024}, Qt::red))));
}

TEST(Picture, DecodesEachDistinctPictureOnce)
{
    const auto a = encoded(filled({6, 6}, QColor(1, 2, 3)));
    const auto b = encoded(filled({6, 6}, QColor(4, 5, 6)));
    const auto bad = std::vector<std::uint8_t>{'n', 'o', 'p', 'e'};
    const auto before = Picture::decodeCount();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Picture::decode(a));
        ASSERT_TRUE(Picture::decode(b));
        EXPECT_FALSE(Picture::decode(bad));
    }
    // Fifteen calls, three decodes: the refused bytes are remembered as well as the two pictures.
    EXPECT_EQ(Picture::decodeCount() - before, 3u);
    // Both pictures have the same size, so this fails if the cache confuses their contents.
    EXPECT_EQ(Picture::decode(b)->pixelColor(0, 0), QColor(4, 5, 6));
}

TEST(Picture, TheCacheStaysSmall)
{
    const auto first = encoded(filled({3, 3}, QColor(9, 9, 9)));
    ASSERT_TRUE(Picture::decode(first));
    // Each colour differs in its red part, giving 200 distinct pictures that compete with the
    // first one for room.
    for (int i = 0; i < 200; ++i)
        Picture::decode(encoded(filled({3, 3}, QColor(i, 100, 200))));
    const auto before = Picture::decodeCount();
    ASSERT_TRUE(Picture::decode(first));
    EXPECT_EQ(Picture::decodeCount() - before, 1u); // long since dropped, decoded again
}

} // namespace
} // namespace corvane
