#pragma once
// The symbols the settings window draws on its own rows and buttons, by their symbol names. One
// place, so they come from the program's one symbol table once it is there.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace corvane {

// The symbol `name` drawn `size` pixels square in `color`.
QPixmap settingsSymbol(std::string_view name, int size, const QColor& color);
// The same as a button icon, greyed when the button is disabled.
QIcon settingsSymbolIcon(std::string_view name, int size, const QColor& color, const QColor& disabledColor);

} // namespace corvane
