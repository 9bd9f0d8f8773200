#pragma once
// The label-and-field form shared by the inspector and the editors inside it: labels right
// aligned, fields growing, rows never wrapped, so nested editors line up with their host.

class QFormLayout;
class QWidget;

namespace corvane::editorForm {

QFormLayout* make(QWidget* host, int verticalSpacing);
// Removes the rows from `first` on. The widget whose signal brought us here may be among them,
// so each is hidden now (which also stops a key recorder that records) and deleted once the
// event is over.
void dropRowsFrom(QFormLayout& form, int first);

} // namespace corvane::editorForm
