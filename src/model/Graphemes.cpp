#include "model/Graphemes.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace corvane::graphemes {

namespace {
// Calls `each(start, length)` for every grapheme of `s`, in UTF-16 units.
template <typename F>
void forEach(const QString& s, F&& each)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (start < s.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start) // no further boundary: the rest is one character
            end = s.size();
        each(start, end - start);
        start = end;
    }
}
} // namespace

std::vector<std::string> split(std::string_view text)
{
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<std::string> out;
    forEach(s, [&](qsizetype start, qsizetype length) { out.push_back(s.mid(start, length).toStdString()); });
    return out;
}

std::size_t count(std::string_view text)
{
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::size_t n = 0;
    forEach(s, [&](qsizetype, qsizetype) { ++n; });
    return n;
}

std::string prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // Only the bytes around the cut are looked at: a cut within the first code point after
    // `maxBytes` tells whether the last character ends there.
    auto codePointStart = [&](std::size_t i) {
        while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            --i;
        return i;
    };
    const std::size_t cut = codePointStart(maxBytes);
    std::size_t next = cut + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
        ++next;
    std::string out;
    std::size_t used = 0;
    for (auto& character : split(text.substr(0, next))) {
        if (used + character.size() > cut)
            break;
        used += character.size();
        out += character;
    }
    return out;
}

} // namespace corvane::graphemes
