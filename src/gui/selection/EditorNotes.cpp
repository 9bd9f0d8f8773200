/*
 * Makes wrapped labels in the secondary colour; the help text is a plain note whose font is then
 * shrunk.
 */
#include "gui/selection/EditorNotes.h"

#include "gui/common/DarkAppearance.h"

#include <QLabel>
#include <QSizePolicy>

namespace corvane::editorNotes {

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so that markup characters are shown as typed and not guessed to be rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    // Fixed height for the width it gets, any width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor());
    label->setPalette(palette);
    return label;
}

QLabel* helpText(const QString& text, QWidget* parent)
{
    QLabel* label = note(text, parent);
    QFont font = label->font();
    // Relative to the label's own font: 10 points become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

} // namespace corvane::editorNotes
