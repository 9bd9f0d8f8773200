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

} // namespace corvane::graphemes
