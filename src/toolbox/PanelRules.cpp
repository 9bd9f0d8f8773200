/*
 * Turns a control's kind and size into the inspector's texts, and converts a size to a tag and
 * back. parseSizeTag reads what sizeTag writes, so the "x" between the numbers must stay the same
 * in both.
 */
#include "toolbox/PanelRules.h"

#include <charconv>
#include <vector>

namespace corvane {

std::string sizeLabel(PadConfig::ControlKind kind, std::int64_t w, std::int64_t h)
{
    using K = PadConfig::ControlKind;
    if (kind == K::knob) {
        // The width alone decides here: width 1 reads as one cell whatever h is, while 2 by 2
        // gives 2 * 2 = 4 cells.
        if (w == 1)
            return "1 マス";
        return std::to_string(w * h) + " マス（" + std::to_string(w) + "×" + std::to_string(h) + "）";
    }
    if (kind == K::fader)
        return "縦 " + std::to_string(h) + " マス";
    return "横 " + std::to_string(w) + " マス";
}

std::string sizeTag(std::int64_t w, std::int64_t h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

std::optional<GridSpan> parseSizeTag(std::string_view tag)
{
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    // With <=, a tag ending in "x" yields one last empty piece, which is skipped; a start equal to
    // size() is still valid for substr.
    while (start <= tag.size()) {
        std::size_t end = tag.find('x', start);
        if (end == std::string_view::npos)
            end = tag.size();
        std::string_view piece = tag.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        std::string_view digits = piece;
        bool negative = false;
        if (digits.front() == '+' || digits.front() == '-') {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        // from_chars accepts no plus sign, so the sign was cut off first. A lone sign or a piece
        // like "2a" is skipped.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || ptr != digits.data() + digits.size())
            return std::nullopt; // a number, but too large: the tag is not a size
        numbers.push_back(negative ? -value : value);
    }
    // "2xax3" still gives (2, 3), while "2" and "1x2x3" give none.
    if (numbers.size() != 2)
        return std::nullopt;
    return GridSpan{numbers[0], numbers[1]};
}

std::pair<std::string, std::string> stepTitles(PadConfig::ControlKind kind)
{
    if (kind == PadConfig::ControlKind::fader)
        return {"上へ 1 目盛り", "下へ 1 目盛り"};
    return {"右（上）へ 1 目盛り", "左（下）へ 1 目盛り"};
}

} // namespace corvane
