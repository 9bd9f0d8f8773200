/*
 * Paints a push button by hand: a translucent red rounded plate with a trash symbol and a bold
 * label centred on it. Sizing and painting measure the same font, symbol and gap, so they must
 * change together. Hover and press affect only the plate's opacity, and clicks are tested against
 * the same rounded shape that is painted.
 */
#include "gui/selection/DeleteButton.h"

#include "gui/common/Symbols.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

namespace {
constexpr double kSymbolSize = 16;
constexpr int kSymbolGap = 5;
}

DeleteButton::DeleteButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont DeleteButton::labelFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

// A label 40 wide and 17 high gives 16 + 5 + 40 = 61 by max(16, 17) = 17, before padding on both
// sides.
QSize DeleteButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int w = int(kSymbolSize) + kSymbolGap + fm.horizontalAdvance(text());
    const int h = std::max(int(kSymbolSize), fm.height());
    return {w + 2 * DeleteButtonStyle::kPaddingX, h + 2 * DeleteButtonStyle::kPaddingY};
}

void DeleteButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), DeleteButtonStyle::kRadius, DeleteButtonStyle::kRadius);
    QColor red(0xFF, 0x45, 0x3A);
    red.setAlphaF(DeleteButtonStyle::plateOpacity(isDown(), hovering_));
    p.fillPath(plate, red);
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
        // No brush is set, so this strokes only the outline.
        p.drawPath(plate);
    }

    const QFontMetrics fm(labelFont());
    const int textWidth = fm.horizontalAdvance(text());
    const double contentWidth = kSymbolSize + kSymbolGap + textWidth;
    const double x = (width() - contentWidth) / 2;
    drawSymbol(p, QRectF(x, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize), "trash", kSymbolSize,
               Qt::white);
    p.setFont(labelFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(x + kSymbolSize + kSymbolGap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

void DeleteButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DeleteButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// QAbstractButton asks this for mouse presses; points in the cut-off corners miss.
bool DeleteButton::hitButton(const QPoint& pos) const
{
    // The whole plate, padding included.
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), DeleteButtonStyle::kRadius, DeleteButtonStyle::kRadius);
    return plate.contains(QPointF(pos));
}

} // namespace corvane
