#pragma once
// System symbols (SF Symbol names, as the configuration keeps them for the pads) drawn with the
// Material Icons font: one table from symbol name to the font's ligature, and a lettered stand-in
// for names outside the table or when the font is missing.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;

namespace corvane {

// Every symbol name the program writes or offers, with the ligature that draws it.
const std::vector<std::pair<std::string_view, std::string_view>>& symbolTable();

// The ligature for a symbol name; none for a name outside the table.
std::optional<QString> symbolLigature(std::string_view name);

// The icon picker's symbols: five categories with their titles, in display order.
struct SymbolCategory {
    QString title;
    std::vector<std::string> names;
};
const std::vector<SymbolCategory>& iconPickerCategories();

// The symbols that the windows draw on their own buttons, badges and rows.
const std::vector<std::string>& windowSymbols();

// The Material Icons family, loaded once from the Debian font file; none when it cannot be
// loaded. useSymbolFontFile replaces the file (tests) and loads it at the next use.
std::optional<QString> symbolFontFamily();
void useSymbolFontFile(const QString& path);
QString defaultSymbolFontFile();

// The icon font at an em of `pixels`.
QFont symbolFont(double pixels);

// Draws the symbol centred in `box` at an em of `size`, in `color`; a name outside the table,
// or a missing font, draws the lettered stand-in.
void drawSymbol(QPainter& painter, const QRectF& box, std::string_view name, double size, const QColor& color);

// The stand-in: the name's first character upper-cased, bold, at 0.6 × size, in a thin rounded
// square of `size`.
void drawLetterSymbol(QPainter& painter, const QRectF& box, std::string_view name, double size, const QColor& color);

// The character the stand-in shows ("?" for an empty name).
QString symbolLetter(std::string_view name);

} // namespace corvane
