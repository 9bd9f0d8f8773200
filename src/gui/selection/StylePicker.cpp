/*
 * Draws a button with the current look of one control and opens a popover grid in which another
 * can be chosen. The look is resolved from control_, a copy that setControl() replaces, and the
 * name, the size hint and the painting derive from it. open() builds the cells anew each time; a
 * click on one leads to choose(), which closes the popover and writes the style id through the
 * model at ref_. The button and the cells share paintPreview(), so a look is drawn the same way at
 * both sizes.
 */
#include "gui/selection/StylePicker.h"

#include "editor/SettingsModel.h"
#include "gui/canvas/KnobArt.h"
#include "gui/common/Symbols.h"
#include "gui/selection/Popover.h"
#include "gui/common/DarkAppearance.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>

namespace corvane {

namespace {

constexpr double kFaderValue = 0.7;
constexpr double kKnobValue = 0.62;
constexpr int kGap = 8;
constexpr int kChevron = 12;

// The corners have a radius of 8. The alpha is int(216.75), so 216 of 255, and a little of the
// background shows through.
void fillPlate(QPainter& p, const QRectF& r)
{
    QPainterPath plate;
    plate.addRoundedRect(r, 8, 8);
    p.fillPath(plate, QColor(0, 0, 0, int(0.85 * 255)));
}

// The names under the looks: below 9 points the strokes of a kanji merge ("黒" reads "里"), and
// in the default Latin face the J's hook is a single faint pixel ("DJ" reads "DI"); the Japanese
// face draws its Latin letters with a hook that stays.
QFont smallFont(const QFont& base)
{
    QFont f = base;
    // A base of 10 points gives 8 and is raised to 9; a base of 15 gives 12. A font sized in
    // pixels reports -1 points and also ends at 9.
    f.setPointSizeF(std::max(9.0, base.pointSizeF() * 0.8));
    f.setFamilies({QStringLiteral("Noto Sans CJK JP"), base.family()});
    return f;
}

// One look in the grid: its picture on a dark plate and its name under it, in two lines at most.
class StyleCell : public QAbstractButton {
public:
    StyleCell(PadStyle style, bool current, QWidget* parent)
        : QAbstractButton(parent), style_(std::move(style)), current_(current)
    {
        const QFontMetrics fm(smallFont(font()));
        // Two text lines are reserved even for a one-line name, so cells with the same font are
        // equally high: 56 for the preview, 3 for the gap and two line spacings.
        setFixedSize(StylePicker::kCellWidth, StylePicker::kPreview + 3 + 2 * fm.lineSpacing());
        setToolTip(QString::fromStdString(style_.name));
        setAccessibleName(QString::fromStdString(style_.name));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    bool isCurrent() const { return current_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plate((width() - StylePicker::kPreview) / 2.0, 0, StylePicker::kPreview, StylePicker::kPreview);
        fillPlate(p, plate);
        StylePicker::paintPreview(p, plate, style_, StylePicker::kPreview);
        if (current_ || hasFocus()) {
            QPainterPath outline;
            // The inset of 1.5 is half of the widest pen, so the 3 wide outline of the current
            // look stays within the plate. Being current wins over focus: the current cell looks
            // the same with and without it.
            outline.addRoundedRect(plate.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
            p.setPen(QPen(current_ ? accentColor() : secondaryTextColor(), current_ ? 3 : 1.5));
            p.drawPath(outline);
        }
        // The name, centred, in at most two lines; a longer one ends in an ellipsis.
        const QFont f = smallFont(font());
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(f);
        const QStringList lines = StylePicker::nameLines(QString::fromStdString(style_.name), f, width());
        double y = plate.bottom() + 3;
        for (const QString& line : lines) {
            p.drawText(QRectF(0, y, width(), fm.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, line);
            y += fm.lineSpacing();
        }
    }

private:
    PadStyle style_;
    bool current_;
};

} // namespace

// ref_ reads control_.id and not the parameter, which has been moved from by then. This relies on
// control_ being declared before ref_ in the class.
StylePicker::StylePicker(SettingsModel& model, PadConfig::Control control, QWidget* parent)
    : QPushButton(parent), model_(model), control_(std::move(control)), ref_(model.refOnCurrentPage(control_.id))
{
    setAutoDefault(false);
    // Named by its form label; the look it shows is its value.
    setAccessibleName(QStringLiteral("デザイン"));
    connect(this, &QPushButton::clicked, this, &StylePicker::open);
    setControl(control_);
}

void StylePicker::setControl(PadConfig::Control control)
{
    control_ = std::move(control);
    setAccessibleDescription(currentName());
    setToolTip(currentName());
    // The name and the presence of a picture set the button's width, so the layout must ask for
    // sizeHint() again; a repaint alone could leave a longer name cut off.
    updateGeometry();
    update();
}

QString StylePicker::currentName() const
{
    const auto style = current();
    // When no style resolves, this fixed name stands in, and sizeHint() and paintEvent() leave out
    // the picture and its gap.
    return style ? QString::fromStdString(style->name) : QStringLiteral("標準");
}

QRectF StylePicker::previewFrame(const QRectF& box, const PadStyle& style, double side)
{
    // Both frames are centred in the box and scale with side, not with the box. For a side of 56 a
    // fader gets 28 by 53.2 and any other kind 53.2 by 53.2.
    const QPointF c = box.center();
    if (style.kind == PadConfig::ControlKind::fader)
        return {c.x() - 0.25 * side, c.y() - 0.475 * side, 0.5 * side, 0.95 * side};
    return {c.x() - 0.475 * side, c.y() - 0.475 * side, 0.95 * side, 0.95 * side};
}

QStringList StylePicker::nameLines(const QString& name, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Pieces in order; the text from the second on is the second line.
    QStringList pieces;
    // A single word wider than the line switches the whole name to the text layout below. An empty
    // name has no words, passes this test and comes back as an empty list.
    const bool wholeWords = std::all_of(words.begin(), words.end(), fits);
    if (wholeWords) {
        // Whole words, as many as fit on each line.
        for (const QString& word : words) {
            // Greedy filling: if "A B" fits but "A B C" does not, the pieces are "A B" and "C".
            // There may be more than two pieces here; they are reduced to two lines at the end.
            if (!pieces.isEmpty() && fits(pieces.back() + QLatin1Char(' ') + word))
                pieces.back() += QLatin1Char(' ') + word;
            else
                pieces << word;
        }
    } else {
        QTextLayout layout(name, font);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before textLength() is read, because setting it decides how
            // much text the line takes. createLine() returns an invalid line once the text is used
            // up, which ends the loop.
            line.setLineWidth(width);
            pieces << name.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    if (pieces.size() <= 1)
        return pieces;
    // Everything after the first piece becomes the second line. Pieces made of whole words lost
    // their spaces in the split and get them back; pieces cut by the layout still hold theirs, so
    // they are joined with nothing between.
    const QString rest = QStringList(pieces.mid(1)).join(wholeWords ? QStringLiteral(" ") : QString());
    return {pieces[0].trimmed(), metrics.elidedText(rest.trimmed(), Qt::ElideRight, width)};
}

void StylePicker::paintPreview(QPainter& painter, const QRectF& box, const PadStyle& style, double side)
{
    const QRectF frame = previewFrame(box, style, side);
    if (style.kind == PadConfig::ControlKind::fader)
        FaderArt::paint(painter, frame, style, kFaderValue);
    else
        KnobArt::paint(painter, frame, style, kKnobValue);
}

QSize StylePicker::sizeHint() const
{
    // This sum must match contentWidth in paintEvent(), with margins added: name, gap and chevron,
    // plus picture and gap when a look resolves. A part added in only one of the two would be cut
    // off or leave the content crowded.
    const QFontMetrics fm(font());
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) + 6;
    int w = fm.horizontalAdvance(currentName()) + kGap + kChevron + 2 * margin;
    if (current())
        w += kButtonPreview + kGap;
    return {w, std::max(kButtonPreview + 8, fm.height() + 12)};
}

void StylePicker::paintEvent(QPaintEvent*)
{
    QStylePainter sp(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the button's bevel; picture, name and chevron are painted by hand over
    // it.
    option.text.clear();
    sp.drawControl(QStyle::CE_PushButtonBevel, option);

    QPainter& p = sp;
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const auto look = current();
    const QString name = currentName();
    int contentWidth = fm.horizontalAdvance(name) + kGap + kChevron;
    if (look)
        contentWidth += kButtonPreview + kGap;
    // Picture, name and chevron are centred as one group, and x then moves right past each part as
    // it is drawn.
    double x = (width() - contentWidth) / 2.0;
    if (look) {
        const QRectF plate(x, (height() - kButtonPreview) / 2.0, kButtonPreview, kButtonPreview);
        fillPlate(p, plate);
        paintPreview(p, plate, *look, kButtonPreview);
        x += kButtonPreview + kGap;
    }
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(name) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += fm.horizontalAdvance(name) + kGap;
    drawSymbol(p, QRectF(x, (height() - kChevron) / 2.0, kChevron, kChevron), "chevron.down", kChevron,
               palette().color(QPalette::ButtonText));
}

void StylePicker::open()
{
    if (isOpen())
        return;
    // The map holds plain pointers to the cells of an earlier grid, so it is emptied before the
    // new ones go in.
    cells_.clear();
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setHorizontalSpacing(kGap);
    layout->setVerticalSpacing(10);
    const auto look = current();
    int i = 0;
    for (const PadStyle& style : PadStyle::styles(control_.kind)) {
        auto* cell = new StyleCell(style, look && look->id == style.id, grid);
        // The click handler keeps its own copy of the id, since it runs long after the loop's
        // style is gone.
        const std::string id = style.id;
        connect(cell, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        cells_[id] = cell;
        // Cells fill the grid row by row: with four columns, i = 5 lands in row 1, column 1.
        layout->addWidget(cell, i / kColumns, i % kColumns, Qt::AlignHCenter | Qt::AlignTop);
        ++i;
    }
    popover_ = new Popover(grid, this);
    // The handler compares against the popover it was made for, so a late dismissal of an old one
    // cannot clear the pointer and cells of a newer one. Deletion is deferred because the popover
    // is still emitting its signal, possibly from within a click on one of its cells.
    QPointer<Popover> pop = popover_;
    connect(popover_, &Popover::dismissed, this, [this, pop] {
        if (popover_ == pop) {
            popover_ = nullptr;
            cells_.clear();
        }
        if (pop)
            pop->deleteLater();
    });
    popover_->showAt(this, Qt::BottomEdge);
}

bool StylePicker::isOpen() const
{
    return popover_ && popover_->isVisible();
}

QAbstractButton* StylePicker::cell(const std::string& styleId) const
{
    auto it = cells_.find(styleId);
    return it == cells_.end() ? nullptr : it->second;
}

void StylePicker::choose(const std::string& styleId)
{
    // The inspector may rebuild this picker as the edit lands: close first.
    if (popover_)
        popover_->close();
    // The control is read from the model again, as control_ may be out of date and the control may
    // be gone. The test is against the stored id, not the look shown: choosing the look that an
    // unset style resolves to still writes it.
    const PadConfig::Control* control = ref_ ? model_.controlAt(*ref_) : nullptr;
    if (!control || control->style == styleId)
        return;
    model_.updateControlAt(*ref_, [&](PadConfig::Control& c) { c.style = styleId; });
}

} // namespace corvane
