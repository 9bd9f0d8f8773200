/*
 * Fills a scroll area with one titled grid of symbol buttons per category, all built in the
 * constructor. The buttons paint their own symbol, and a click passes its name to the callback
 * given at construction, if there is one. The picker neither remembers a choice nor closes itself.
 * A map from name to button serves lookups only; the widgets belong to their Qt parents.
 */
#include "gui/selection/IconPicker.h"

#include "gui/common/Symbols.h"
#include "gui/common/DarkAppearance.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Taken off the right margin: 330 less margins of 12 and 4 and a 300 wide grid (8 × 34 + 7 × 4)
// leaves 14 for the bar.
constexpr int kScrollBarRoom = 8;

// One symbol on a faint rounded square; every button looks the same (no selection, no hover).
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(std::string name, QWidget* parent) : QAbstractButton(parent), name_(std::move(name))
    {
        setFixedSize(IconPicker::kCell, IconPicker::kCell);
        setToolTip(QString::fromStdString(name_));
        setAccessibleName(QString::fromStdString(name_));
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab only; a click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = secondaryTextColor();
        fill.setAlphaF(0.12);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, fill);
        drawSymbol(p, QRectF(rect()), name_, 16, palette().color(QPalette::WindowText));
        // The focus ring is the one state shown, so that keyboard users can see where they are.
        if (hasFocus()) {
            p.setPen(QPen(accentColor(), 1.5));
            p.drawPath(path);
        }
    }

private:
    std::string name_;
};

} // namespace

IconPicker::IconPicker(std::function<void(const std::string&)> choose, QWidget* parent)
    : QScrollArea(parent), choose_(std::move(choose))
{
    setFixedSize(kWidth, kHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    // Eight 34-point columns and the scroll bar share the 330 points: the columns stand 4 apart
    // and the bar takes the right margin.
    stack->setContentsMargins(12, 12, 12 - kScrollBarRoom, 12);
    stack->setSpacing(10);
    for (const auto& category : iconPickerCategories()) {
        auto* title = new QLabel(category.title);
        title->setTextFormat(Qt::PlainText);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        title->setFont(font);
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, secondaryTextColor());
        title->setPalette(pal);
        stack->addWidget(title);

        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(kColumnSpacing);
        grid->setVerticalSpacing(kSpacing);
        int i = 0;
        for (const auto& name : category.names) {
            auto* button = new SymbolButton(name, content);
            // The lambda holds its own copy of the name, so it does not depend on the loop's
            // reference.
            connect(button, &QAbstractButton::clicked, this, [this, name] {
                if (choose_)
                    choose_(name);
            });
            // A name listed in two categories gets two buttons in the grids but one entry here,
            // the later one.
            buttons_[name] = button;
            // Fills row by row: button 10 lands in row 1, column 2.
            grid->addWidget(button, i / kColumns, i % kColumns);
            ++i;
        }
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addLayout(grid);
        row->addStretch(1);
        stack->addLayout(row);
    }
    stack->addStretch(1);
    // The scroll area takes ownership of the content, which must have its layout by now to be
    // shown properly.
    setWidget(content);
}

QAbstractButton* IconPicker::button(const std::string& name) const
{
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

} // namespace corvane
