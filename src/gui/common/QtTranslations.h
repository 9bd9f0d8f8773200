#pragma once
// Qt's own texts (the file dialogs' labels and buttons, the edit menu of text fields) in
// Japanese, like every other text of the program.

#include <QTranslator>

#include <memory>

namespace corvane {

// Installs Qt's Japanese translation in the application; it is removed again when the returned
// translator is destroyed. Null when the translation files are not installed.
std::unique_ptr<QTranslator> installQtTranslations();

} // namespace corvane
