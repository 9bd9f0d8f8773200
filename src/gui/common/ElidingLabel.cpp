#include "gui/common/ElidingLabel.h"

#include <QEvent>
#include <QTextDocument>

#include <algorithm>

namespace corvane {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

void ElidingLabel::setFullText(const QString& text)
{
    full_ = text;
    // A screen reader reads the whole name, not what fits.
    setAccessibleName(text);
    elide();
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A font set after the text (by a style or a parent) measures differently.
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidingLabel::elide()
{
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
    setText(shown);
    // Outside text never turns into markup, in the tooltip either.
    setToolTip(shown == full_ ? QString() : Qt::convertFromPlainText(full_, Qt::WhiteSpaceNormal));
}

} // namespace corvane
