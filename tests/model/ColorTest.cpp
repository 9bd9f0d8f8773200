#include "model/Color.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

using namespace corvane;

namespace {

std::optional<std::string> text(const char* s) { return std::string(s); }

TEST(Color, ReadsColourText)
{
    const std::string orange = "#FF8800";
    const std::string grey = "#4D4D4D";
    struct Case {
        std::optional<std::string> in;
        std::string out;
    };
    const Case cases[] = {
        {text("#ff8800"), orange},
        {text("FF8800"), orange},
        {text(" \t#FF8800\t "), orange},
        {text("\u3000#FF8800\u00A0"), orange}, // wide and no-break blanks count as blanks
        {text("+FF8800"), orange},
        {text("#+ff8800"), orange},
        {std::nullopt, grey},
        {text(""), grey},
        {text("#"), grey},
        {text("##FF8800"), grey},
        {text("# FF8800"), grey},
        {text("XYZ"), grey},
        {text("#FF8800\n"), grey},
        {text("\nFF8800"), grey},
        {text("0xFF"), grey},
        {text("+"), grey},
        {text("-1"), grey},
        {text("FF88 00"), grey},
        {text("100000000"), grey},     // above FFFFFFFF
        {text("#FFF"), "#000FFF"},
        {text("80FF0000"), "#FF0000"}, // the top byte is ignored
        {text("FFFFFFFF"), "#FFFFFF"},
        {text("000000000000ff"), "#0000FF"},
        {text("-0"), "#000000"},
        {text("-000"), "#000000"},
    };
    for (const auto& c : cases) {
        Color got = colorFromHex(c.in);
        EXPECT_EQ(hexString(got), c.out) << (c.in ? "\"" + *c.in + "\"" : "absent");
        EXPECT_EQ(got.alpha, 1.0);
    }
    EXPECT_EQ(colorFromHex(text("#FF8800")), (Color{1.0, 0x88 / 255.0, 0.0, 1.0}));
}

TEST(Color, WritesEveryComponentBackExactly)
{
    for (int v = 0; v < 256; ++v) {
        char in[8];
        const char* hex = "0123456789abcdef";
        in[0] = '#';
        for (int i = 0; i < 3; ++i) {
            int b = (v + i * 85) % 256;
            in[1 + 2 * i] = hex[b >> 4];
            in[2 + 2 * i] = hex[b & 15];
        }
        in[7] = 0;
        std::string upper = in;
        for (auto& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(hexString(colorFromHex(std::string(in))), upper);
    }
}

TEST(Color, WritesTruncatedAndClampedComponents)
{
    EXPECT_EQ(hexString(Color{0.999, 0.5, 0.0}), "#FE7F00"); // cut, not rounded
    EXPECT_EQ(hexString(Color{1.0, 1.0, 1.0, 0.2}), "#FFFFFF");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(hexString(Color{-0.5, 7.0, nan}), "#00FF00");
    EXPECT_EQ(hexString(Color{std::numeric_limits<double>::infinity(), -1e300, 1e300}), "#FF00FF");
}

} // namespace
