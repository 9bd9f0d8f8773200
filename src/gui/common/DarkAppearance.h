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
// Makes `window` dark, and every window opened with it as parent. In them the mouse wheel never
// turns a closed picker, a slider or a stepper: it scrolls the area around it.
void applyDarkAppearance(QWidget& window);

// Colours of the window's areas.
QColor sidebarColor();
QColor canvasColor();
QColor panelColor();
QColor separatorColor();
// Fills the widget's background with `color` (palette, not a style sheet: a style sheet would
// hand the widget and its children the application's light palette).
void fillBackground(QWidget& widget, const QColor& color);
// A one-pixel line between areas.
QWidget* makeDivider(Qt::Orientation orientation = Qt::Horizontal);

} // namespace corvane
