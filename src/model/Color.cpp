#include "model/Color.h"

#include <QString>

#include <cmath>
#include <cstdint>

namespace corvane {

namespace {

constexpr std::uint32_t kGrey = 0x4D4D4D;

// Blanks and tabs, the horizontal white space; line breaks stay.
bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

int hexDigit(QChar c)
{
    char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An optional sign, then one or more hex digits and nothing else, at most FFFFFFFF; a minus
// sign only on zero.
std::optional<std::uint32_t> readHex(QStringView s)
{
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : s) {
        int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// A component as 0...255, cut toward zero; out-of-range values are clamped rather than cast.
int byteOf(double component)
{
    double v = component * 255.0;
    if (!(v > 0)) // also NaN
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<int>(v);
}

} // namespace

Color colorFromHex(const std::optional<std::string>& text)
{
    const QString whole = QString::fromStdString(text.value_or("#4D4D4D"));
    QStringView s(whole);
    while (!s.isEmpty() && isHorizontalSpace(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isHorizontalSpace(s.back()))
        s.chop(1);
    if (s.startsWith(u'#'))
        s = s.mid(1);
    const std::uint32_t rgb = readHex(s).value_or(kGrey);
    return Color{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

std::string hexString(const Color& color)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "#";
    for (double component : {color.red, color.green, color.blue}) {
        int b = byteOf(component);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

} // namespace corvane
