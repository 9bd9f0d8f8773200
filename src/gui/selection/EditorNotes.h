#pragma once
// The small texts of the action editors: help texts under a section (caption size, secondary
// colour, wrapped) and plain notes in the secondary colour.

#include <QString>

class QLabel;
class QWidget;

namespace corvane::editorNotes {

// Caption-sized, secondary colour, wrapped over as many lines as it needs.
QLabel* helpText(const QString& text, QWidget* parent = nullptr);
// Body-sized, secondary colour, wrapped.
QLabel* note(const QString& text, QWidget* parent = nullptr);

} // namespace corvane::editorNotes
