#pragma once
// The text sizes of the settings window's small views, relative to the window's body font.

#include "gui/common/DarkAppearance.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

namespace corvane::textStyle {

inline QFont scaled(const QFont& base, double factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

inline QFont headline(const QFont& base) { return scaled(base, 1.0, true); }
inline QFont callout(const QFont& base) { return scaled(base, 0.94); }
inline QFont caption(const QFont& base) { return scaled(base, 0.85); }
inline QFont caption2(const QFont& base) { return scaled(base, 0.78); }

// A plain-text label (outside text never turns into markup).
inline QLabel* label(const QString& text, const QFont& font, QWidget* parent = nullptr)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    return l;
}

inline void makeSecondary(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor());
    palette.setColor(QPalette::Text, secondaryTextColor());
    widget.setPalette(palette);
}

} // namespace corvane::textStyle
