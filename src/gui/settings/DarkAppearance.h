#pragma once
// The settings window is always dark, whatever the desktop's theme: the Fusion style with a dark
// palette, handed on to the dialogs it opens.

#include <QColor>
#include <QPalette>

class QWidget;

namespace corvane {

// The dark palette; Highlight is the accent colour.
QPalette darkPalette();
// The accent colour (selection marks, the recording key recorder).
QColor accentColor();
// The secondary text colour (unselected marks, help texts).
QColor secondaryTextColor();
// Makes `window` dark, and every window opened with it as parent.
void applyDarkAppearance(QWidget& window);

} // namespace corvane
