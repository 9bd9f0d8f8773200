/*
 * Shows the model's selected control as a form and writes edits back to the model. Model signals
 * lead to refresh(), which compares a key of the control's place and shape with the key of the
 * rows on screen: a new key rebuilds the rows, an equal one just updates their values. Edits take
 * the same way round, from a field to the model and back through refresh(), so the fields must not
 * write while they are being filled. Popups and sheets work beside the form and look the selection
 * up again when they deliver a result.
 */
#include "gui/selection/SelectedControlView.h"

#include "editor/GridLayout.h"
#include "editor/SettingsModel.h"
#include "gui/common/Chooser.h"
#include "gui/canvas/Beep.h"
#include "gui/canvas/ControlTile.h"
#include "gui/common/Symbols.h"
#include "gui/selection/EditorForm.h"
#include "gui/selection/IconPicker.h"
#include "gui/selection/ImageCropView.h"
#include "gui/selection/KnobFunctionPicker.h"
#include "gui/selection/PictureFile.h"
#include "gui/selection/Popover.h"
#include "gui/selection/StylePicker.h"
#include "gui/selection/TargetEditor.h"
#include "gui/common/DarkAppearance.h"
#include "model/Color.h"
#include "toolbox/PanelRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

using Kind = PadConfig::ControlKind;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The control's face as the pad shows it, with a small gear that says it opens a menu.
class IconMenuButton final : public QAbstractButton {
public:
    static constexpr int kBadgeOffset = 6;
    static constexpr double kBadgeSymbol = 11;
    static constexpr double kBadgePadding = 4;

    explicit IconMenuButton(QWidget* parent) : QAbstractButton(parent)
    {
        setToolTip(QStringLiteral("アイコンを変える"));
        setAccessibleName(QStringLiteral("アイコンを変える"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(sizeHint());
    }
    // Keeps its own copy, so a later repaint does not depend on where the model stores the
    // control. Until the first call paintEvent() draws the badge alone.
    void setControl(const PadConfig::Control& control)
    {
        control_ = control;
        update();
    }
    QSize sizeHint() const override
    {
        // Larger than the tile by the badge's offset, which leaves room for the part of the badge
        // that sticks out at the top and the right.
        return {InspectorView::kTileSide + kBadgeOffset, InspectorView::kTileSide + kBadgeOffset};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, kBadgeOffset, InspectorView::kTileSide, InspectorView::kTileSide);
        if (control_)
            ControlTile::paintTile(p, tile, *control_, false);
        // The badge sits on the tile's top trailing corner, moved out by the offset.
        const double side = kBadgeSymbol + 2 * kBadgePadding;
        // The side is 11 + 2 * 4 = 19, so the badge runs from 13 left of the tile's right edge to
        // 6 beyond it, and from y = 0 to 19. That ends exactly at the widget's edge; a larger
        // offset here without a larger sizeHint() would be cut off.
        const QRectF badge(tile.right() + kBadgeOffset - side, tile.top() - kBadgeOffset, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.7 * 255)));
        p.drawEllipse(badge);
        drawSymbol(p, badge.adjusted(kBadgePadding, kBadgePadding, -kBadgePadding, -kBadgePadding), "gearshape.fill",
                   kBadgeSymbol, Qt::white);
        if (hasFocus()) {
            QPainterPath outline;
            outline.addRoundedRect(tile.adjusted(-1, -1, 1, 1), 18, 18);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(accentColor(), 2));
            p.drawPath(outline);
        }
    }

private:
    std::optional<PadConfig::Control> control_;
};

// A round swatch of the control's colour; a click opens the colour dialog.
class ColorWell final : public QAbstractButton {
public:
    explicit ColorWell(QWidget* parent) : QAbstractButton(parent)
    {
        setToolTip(QStringLiteral("ボタンの色"));
        setAccessibleName(QStringLiteral("ボタンの色"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(44, 26);
    }
    void setColor(const QColor& color)
    {
        // Every refresh of the form comes through here, so an unchanged colour asks for no
        // repaint.
        if (color_ != color) {
            color_ = color;
            update();
        }
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(frame, isDown() ? QColor(0x48, 0x48, 0x4C) : QColor(0x3A, 0x3A, 0x3C));
        p.setPen(QPen(hasFocus() ? accentColor() : separatorColor().lighter(150), 1));
        p.drawPath(frame);
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 3, 3);
        p.fillPath(swatch, color_);
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.drawPath(swatch);
    }

private:
    QColor color_;
};

// One segment of the size picker.
class Segment final : public QToolButton {
public:
    Segment(const QString& text, QWidget* parent) : QToolButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        if (isChecked())
            p.fillPath(plate, QColor(0x63, 0x63, 0x66));
        else
            p.fillPath(plate, underMouse() ? QColor(0x48, 0x48, 0x4A) : QColor(0x33, 0x33, 0x35));
        if (hasFocus()) {
            p.setPen(QPen(accentColor(), 1.5));
            p.drawPath(plate);
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // A text 40 wide gives 64. A font height of 14 gives the floor of 26, since 14 + 10 is
        // less; a height of 20 gives 30.
        return {fm.horizontalAdvance(text()) + 24, std::max(26, fm.height() + 10)};
    }
};

// Goes through the same hex text that chooseColor() stores, so the swatch and the dialog start
// from the colour as it is written in the draft.
QColor toQColor(const Color& c)
{
    const std::string hex = hexString(c);
    return QColor(QString::fromStdString(hex));
}

// Turns the dialog's colour into the model's 0 to 1 range with full opacity: a red byte of 128
// becomes 128 / 255, about 0.502.
Color fromQColor(const QColor& c)
{
    // From the 8-bit components: the float ones would not always give back the same byte.
    const QColor rgb = c.toRgb();
    return Color{rgb.red() / 255.0, rgb.green() / 255.0, rgb.blue() / 255.0, 1};
}

bool hasImageIcon(const PadConfig::Control& c)
{
    return c.icon && c.icon->kind == PadConfig::Icon::Kind::image;
}

} // namespace

// Builds the parts that stay for the view's whole life: hint, header, icon menu and title row. The
// rows that depend on the kind come later from buildForm(). The hint and the scroll area share one
// layout, and refreshOnce() shows one or the other.
InspectorView::InspectorView(SettingsModel& model, ActionEditorServices services, std::vector<std::string> scenes,
                             std::vector<std::string> inputs, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)), scenes_(std::move(scenes)),
      inputs_(std::move(inputs))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    hint_ = new QLabel(kHint, this);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setObjectName(QStringLiteral("inspectorHint"));
    {
        QPalette pal = hint_->palette();
        pal.setColor(QPalette::WindowText, secondaryTextColor());
        hint_->setPalette(pal);
    }
    hint_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack->addWidget(hint_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(20);

    // Header: the face with its menu, and the colour well.
    auto* header = new QWidget(content);
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(8);
    auto* face = new IconMenuButton(header);
    iconButton_ = face;
    headerStack->addWidget(face, 0, Qt::AlignHCenter);
    auto* well = new ColorWell(header);
    colorWell_ = well;
    headerStack->addWidget(well, 0, Qt::AlignHCenter);
    headerStack->addStretch(1);
    row->addWidget(header, 0, Qt::AlignTop);

    iconMenu_ = new QMenu(this);
    symbolsAction_ = iconMenu_->addAction(QStringLiteral("よく使う形から選ぶ…"), this, &InspectorView::showSymbols);
    pictureAction_ = iconMenu_->addAction(QStringLiteral("画像を選ぶ…"), this, &InspectorView::chooseIconImage);
    noIconAction_ = iconMenu_->addAction(QStringLiteral("アイコンなし"), this, &InspectorView::removeIcon);
    // The menu opens at the button's lower left corner, in global coordinates as popup() needs.
    connect(face, &QAbstractButton::clicked, this, [this] {
        iconMenu_->popup(iconButton_->mapToGlobal(QPoint(0, iconButton_->height())));
    });
    connect(well, &QAbstractButton::clicked, this, &InspectorView::openColorWell);

    // The form: the title, then the kind's rows.
    auto* formHost = new QWidget(content);
    formHost->setMaximumWidth(kFormMaxWidth);
    form_ = editorForm::make(formHost, 10);
    title_ = new QLineEdit(formHost);
    title_->setObjectName(QStringLiteral("title"));
    title_->setPlaceholderText(QStringLiteral("5 文字で改行します"));
    title_->setAccessibleName(QStringLiteral("タイトル"));
    form_->addRow(rowLabel(QStringLiteral("タイトル"), title_), title_);
    // Every keystroke goes through the model, to the control shown; showing a title never writes.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // No key means no control is shown, so there is nowhere to write. Otherwise the key's ref
        // names the control these rows were built for, which can differ from the selection while a
        // change of selection is being handled.
        if (!shownKey_)
            return;
        const std::string title = text.toStdString();
        model_.updateControlAt(shownKey_->ref, [&](PadConfig::Control& c) { c.title = title; });
    });
    row->addWidget(formHost, 1, Qt::AlignTop);
    row->addStretch(0);

    // The scroll area takes ownership of the content here. Its layout has to be in place before
    // this call for the content to be sized properly.
    scroll_->setWidget(content);
    stack->addWidget(scroll_);

    // All these signals end in the same full refresh, which is cheap while the key stays equal.
    // The device is among them because the size picker shows the size for the current device.
    for (auto signal : {&SettingsModel::draftChanged, &SettingsModel::controlIdChanged, &SettingsModel::pageIdChanged,
                        &SettingsModel::profileIdChanged, &SettingsModel::deviceChanged})
        connect(&model_, signal, this, &InspectorView::refresh);
    // Runs last, because it uses the form, the menu and the header made above.
    refresh();
}

InspectorView::~InspectorView()
{
    // The sheet is made with window() rather than this view, so it could outlive the view, and its
    // callback captures this. Deleting it here keeps that callback from running on a destroyed
    // object; a null pointer is fine for delete.
    delete cropping_.data();
}

// Makes a label that the caller must hand to a form row, since it has no parent yet. The field
// gets the label's text as its accessible name unless it has one of its own.
QLabel* InspectorView::rowLabel(const QString& text, QWidget* field)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    // A box's own accessible name is its current row on this platform: the label names it.
    label->setBuddy(field);
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(text);
    return label;
}

// The list is kept as well as passed on: editors on screen get it now, and those built by a later
// addActionEditor() read it from scenes_.
void InspectorView::setScenes(std::vector<std::string> scenes)
{
    scenes_ = std::move(scenes);
    for (auto& [slot, editor] : actionEditors_)
        editor->setScenes(scenes_);
}

// Kept for the next target editor too, because target_ exists just for faders and knobs that have
// a target.
void InspectorView::setInputs(std::vector<std::string> inputs)
{
    inputs_ = std::move(inputs);
    if (target_)
        target_->setInputs(inputs_);
}

// The key holds what decides which rows exist; values such as title or colour are left out, so
// editing them never rebuilds the form under the cursor. The action counts for buttons alone,
// because buildForm() shows their picker while there is no action: choosing the first one turns
// the flag from false to true and rebuilds the row. A control that is not on the current page has
// no key.
std::optional<InspectorView::FormKey> InspectorView::keyOf(const PadConfig::Control& control) const
{
    const std::optional<SettingsModel::ControlRef> ref = model_.refOnCurrentPage(control.id);
    if (!ref)
        return std::nullopt;
    return FormKey{*ref, control.kind, control.target.has_value(),
                   control.kind == Kind::button && control.action.has_value()};
}

void InspectorView::refresh()
{
    // A write made while the rows change (a field finished as it leaves) asks for another pass
    // rather than building rows inside the building.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        // Cleared before the pass, not after it, so that a request made during the pass survives
        // to the loop's test. The loop ends with the first pass that causes no further request.
        refreshAgain_ = false;
        refreshOnce();
    } while (refreshAgain_);
    refreshing_ = false;
}

// Taking the focus away makes a field commit what it holds, as it would when the user leaves it.
// Focus outside the form is left alone, so a refresh does not disturb other parts of the window.
void InspectorView::finishEditing()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && scroll_->widget()->isAncestorOf(focus))
        focus->clearFocus();
}

void InspectorView::refreshOnce()
{
    const PadConfig::Control* control = model_.selectedControl();
    // The crop sheet belongs to its control: once that is gone (undo, deletion, a pad's edit) or
    // no longer the one edited here, it has nothing left to crop for.
    if (cropping_ && (!control || control->id != croppingFor_))
        closeCropSheet();
    const std::optional<FormKey> key = control ? keyOf(*control) : std::nullopt;
    if (key != shownKey_ && shownKey_) {
        // The old rows still exist here and are bound to the old control, so pending text reaches
        // the control it was typed for. Doing this after clearForm() would lose it.
        finishEditing();
        // The commit wrote to the model, whose signal came back into refresh() and set the flag.
        // The control pointer and the key read above may be stale by now, so this pass stops; the
        // next one finds no focus in the form and goes on.
        if (refreshAgain_)
            return; // the typing landed: the draft is read again
    }
    hint_->setVisible(control == nullptr);
    scroll_->setVisible(control != nullptr);
    if (!control || !key) {
        if (shownKey_) {
            clearForm();
            shownKey_.reset();
        }
        // The symbol picker acts on the selection, so it closes when there is no control to edit.
        if (symbols_)
            symbols_->close();
        return;
    }
    // Copied: the model's control may move while the rows below write.
    const PadConfig::Control current = *control;
    if (key != shownKey_) {
        // The order matters: the old rows go first, then the key is set, because buildForm() reads
        // shownKey_->ref to bind the new editors.
        clearForm();
        shownKey_ = key;
        buildForm(current);
    }
    // Runs after a rebuild as well as without one: buildForm() makes the rows, and this fills in
    // the values that they do not set themselves.
    refreshValues(current);
}

// Drops the rows of the kind and every pointer into them. The other methods take null or an empty
// list as "this form has no such row", so a new row pointer has to be reset here too, or it would
// dangle after the next change of selection.
void InspectorView::clearForm()
{
    editorForm::dropRowsFrom(*form_, 1); // the title row stays
    actionEditors_.clear();
    function_ = nullptr;
    style_ = nullptr;
    target_ = nullptr;
    folder_ = nullptr;
    unknown_ = nullptr;
    sizes_ = nullptr;
    sections_.clear();
}

// Needs shownKey_ to be set. The binding holds the ref and the slot, so the editor keeps writing
// to this control and not to whatever is selected later. The editor is added without a label and
// spans both columns; alignLabels() lines up the labels inside it.
void InspectorView::addActionEditor(ActionBinding::Slot slot, bool allowNone, bool showPicker)
{
    auto* editor =
        new ActionEditor(ActionBinding::control(model_, shownKey_->ref, slot), services_, scenes_, allowNone, showPicker);
    // A slot without "なし" and no action yet shows that nothing is chosen.
    if (QComboBox* picker = editor->kindPicker())
        picker->setPlaceholderText(ActionEditor::kUnset);
    actionEditors_.emplace_back(slot, editor);
    form_->addRow(editor);
}

// Puts a bold heading above an action editor that always has its picker. The title is also
// recorded, in order, for sectionTitles().
void InspectorView::addSection(const QString& title, ActionBinding::Slot slot, bool allowNone)
{
    auto* label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("section"));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(0, 8, 0, 0);
    form_->addRow(label);
    sections_ << title;
    addActionEditor(slot, allowNone, true);
}

void InspectorView::addSizePicker(const PadConfig::Control& control)
{
    const std::vector<GridSpan> spans = grid::allowedSpans(control.kind);
    // With fewer than two sizes there is nothing to choose. sizes_ then stays null, which
    // refreshSize() and sizeSegments() both check.
    if (spans.size() < 2)
        return;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("sizePicker"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    // Owned by the row, so the group goes away with its segments when the row is dropped.
    sizes_ = new QButtonGroup(row);
    sizes_->setExclusive(true);
    for (const GridSpan& span : spans) {
        auto* segment = new Segment(qs(sizeLabel(control.kind, span.w, span.h)), row);
        // The tag ties a segment to its size: the click handler parses it back into a span and
        // refreshSize() compares it, so neither depends on the order of the buttons.
        segment->setProperty("sizeTag", qs(sizeTag(span.w, span.h)));
        sizes_->addButton(segment);
        line->addWidget(segment);
    }
    line->addStretch(1);
    // buttonClicked comes from clicks and not from setChecked(), so refreshSize() can move the
    // mark without writing a size back to the model.
    connect(sizes_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* segment) {
        const std::optional<GridSpan> span = parseSizeTag(segment->property("sizeTag").toString().toStdString());
        const PadConfig::Control* control = model_.selectedControl();
        if (!span || !control)
            return;
        // The size it has on this class already: nothing to change.
        if (model_.controlSize(control->id, model_.device()) == *span)
            return;
        // Copied before the write, since changing the size may move the control that the pointer
        // refers to.
        const std::string id = control->id;
        // A size that finds no room on some class, or a control no grid places (a folder's
        // child), changes nothing: the segments show the size it has, and the refusal is heard.
        const bool resized = model_.setControlSize(id, span->w, span->h);
        // The click has already checked its segment in the exclusive group. If the size was
        // refused, this moves the mark back to the stored one. The selection is looked up again
        // because the write may have changed it.
        if (const PadConfig::Control* still = model_.selectedControl(); still && still->id == id)
            refreshSize(*still);
        if (!resized)
            beep();
    });
    form_->addRow(rowLabel(QStringLiteral("大きさ"), row), row);
}

// Creates the rows for one kind and counts the build. It runs once per new key, so whatever can
// change under an equal key has to be brought up to date in refreshValues() instead.
void InspectorView::buildForm(const PadConfig::Control& control)
{
    ++formBuilds_;
    using Control = PadConfig::Control;
    switch (control.kind) {
    case Kind::button:
        // A button's action cannot be set to none. The picker appears while the button has no
        // action; once it has one, the editor is built without it.
        addActionEditor(&Control::action, false, !control.action.has_value());
        break;
    case Kind::toggle:
        addSection(QStringLiteral("ON にする時"), &Control::action, false);
        addSection(QStringLiteral("OFF にする時（なしなら ON と同じ）"), &Control::offAction, true);
        break;
    case Kind::fader:
    case Kind::knob: {
        addSizePicker(control);
        style_ = new StylePicker(model_, control);
        style_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        form_->addRow(rowLabel(QStringLiteral("デザイン"), style_), style_);
        function_ = new KnobFunctionPicker(model_, control);
        form_->addRow(rowLabel(QStringLiteral("機能"), function_), function_);
        // A fader or knob has one of two forms: without a target it runs an action for each
        // direction, and with one it edits the target. The key includes which of them applies, so
        // a switch between them rebuilds the rows.
        if (!control.target) {
            const auto [up, down] = stepTitles(control.kind);
            addSection(qs(up), &Control::increase, true);
            addSection(qs(down), &Control::decrease, true);
        } else {
            // The callback captures the model and the ref by value, not this view or its key, so
            // it writes to the control these rows were built for even if another is shown later.
            SettingsModel* model = &model_;
            const SettingsModel::ControlRef ref = shownKey_->ref;
            target_ = new TargetEditor(
                TargetBinding::control(model_, ref), inputs_, false, false,
                [model, ref](int strip) {
                    model->updateControlAt(ref, [strip](Control& c) { c.statusKey = stripStatusKey(strip); });
                },
                TargetEditor::Ports{services_.midiPortName, services_.mackiePortName});
            form_->addRow(target_);
        }
        break;
    }
    case Kind::dial: {
        addSizePicker(control);
        const auto [up, down] = stepTitles(control.kind);
        addSection(qs(up), &Control::increase, true);
        addSection(qs(down), &Control::decrease, true);
        break;
    }
    case Kind::folder: {
        folder_ = new QPushButton;
        folder_->setObjectName(QStringLiteral("openFolder"));
        // Keeps the Enter key in another field from pressing this button when the view sits in a
        // dialog.
        folder_->setAutoDefault(false);
        // The handler outlives the control passed in, which is a local copy in refreshOnce(), so
        // it keeps the id by value.
        const std::string id = control.id;
        connect(folder_, &QPushButton::clicked, this, [this, id] { model_.openFolder(id); });
        folder_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        form_->addRow(rowLabel(QStringLiteral("中身"), folder_), folder_);
        break;
    }
    case Kind::unknown: {
        unknown_ = new QLabel(kUnknownKind);
        unknown_->setTextFormat(Qt::PlainText);
        unknown_->setWordWrap(true);
        QPalette pal = unknown_->palette();
        pal.setColor(QPalette::WindowText, secondaryTextColor());
        unknown_->setPalette(pal);
        form_->addRow(unknown_);
        break;
    }
    }
}

void InspectorView::refreshSize(const PadConfig::Control& control)
{
    if (!sizes_)
        return;
    const std::vector<GridSpan> spans = grid::allowedSpans(control.kind);
    // A control with no size on this device is shown with the first size its kind allows, or 1 by
    // 1 if it allows none.
    const GridSpan current = model_.controlSize(control.id, model_.device())
                                 .value_or(spans.empty() ? GridSpan{1, 1} : spans.front());
    const QString tag = qs(sizeTag(current.w, current.h));
    QAbstractButton* match = nullptr;
    for (QAbstractButton* b : sizes_->buttons())
        if (b->property("sizeTag").toString() == tag)
            match = b;
    if (match) {
        if (!match->isChecked())
            match->setChecked(true);
        return;
    }
    // A size the kind does not offer (from a file or a pad): no segment is shown chosen.
    sizes_->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for this loop and restored after it.
    for (QAbstractButton* b : sizes_->buttons())
        b->setChecked(false);
    sizes_->setExclusive(true);
}

// Brings the widgets in line with the control without rebuilding them. It runs after every change
// to the model, including each letter typed in the title, so most steps here compare first or
// leave that to the widget.
void InspectorView::refreshValues(const PadConfig::Control& control)
{
    static_cast<IconMenuButton*>(iconButton_)->setControl(control);
    noIconAction_->setVisible(control.icon.has_value());
    // A picture covers the face, so the colour is offered just for controls without one.
    colorWell_->setVisible(!hasImageIcon(control));
    static_cast<ColorWell*>(colorWell_)->setColor(toQColor(colorFromHex(control.color)));

    const QString title = qs(control.title);
    // setText() moves the cursor to the end. Typing "b" between "a" and "c" sends "abc" to the
    // model and brings it back here; the texts are equal, so the cursor stays behind the "b".
    if (title_->text() != title) {
        const QSignalBlocker block(title_);
        title_->setText(title);
    }

    for (auto& [slot, editor] : actionEditors_)
        editor->refresh();
    if (style_)
        style_->setControl(control);
    if (function_)
        function_->setControl(control);
    if (target_)
        target_->refresh();
    refreshSize(control);
    // Comes after the editors have refreshed, since that can change which of their labels are
    // shown and how wide they are.
    alignLabels();
    if (folder_) {
        // A folder without a list of children counts as empty and shows 0.
        const std::size_t count = control.children ? control.children->size() : 0;
        const QString text = QStringLiteral("フォルダを開く（") + QString::number(count) + QStringLiteral(" 個）");
        if (folder_->text() != text) {
            folder_->setText(text);
            folder_->setAccessibleName(text);
            folder_->setMinimumWidth(folder_->fontMetrics().horizontalAdvance(text) + 32);
        }
    }
}

// Works in two passes, because the width is known only once all labels have been seen: hints of
// 40, 64 and 52 give all three a minimum of 64. A QLabel's size hint does not include the minimum
// set here, so the column can shrink again when the widest label goes away.
void InspectorView::alignLabels()
{
    // The editors of the sections and the value target lay out their own forms: their labels
    // take the width of the widest label anywhere, so every field starts at one edge.
    std::vector<QFormLayout*> forms{form_};
    // Accepts null and widgets whose layout is no form, and skips both; target_ is often null.
    auto add = [&forms](QWidget* w) {
        if (auto* f = w ? qobject_cast<QFormLayout*>(w->layout()) : nullptr)
            forms.push_back(f);
    };
    for (auto& [slot, editor] : actionEditors_)
        add(editor);
    add(target_);
    std::vector<QWidget*> labels;
    int width = 0;
    // isHidden() asks whether a label was hidden on purpose. isVisible() would be false for all of
    // them until the window is shown, and the first alignment would find nothing.
    for (QFormLayout* f : forms)
        for (int row = 0; row < f->rowCount(); ++row)
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole))
                if (QWidget* label = item->widget(); label && !label->isHidden()) {
                    labels.push_back(label);
                    width = std::max(width, label->sizeHint().width());
                }
    // Values are set only where they differ, so a refresh that changes no label causes no new
    // layout pass.
    for (QWidget* label : labels) {
        if (auto* text = qobject_cast<QLabel*>(label); text && text->alignment() != (Qt::AlignRight | Qt::AlignVCenter))
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (label->minimumWidth() != width)
            label->setMinimumWidth(width);
    }
}

// Returns null when the form on screen has no editor for the slot. The pointer is good until the
// next clearForm().
ActionEditor* InspectorView::actionEditor(ActionBinding::Slot slot) const
{
    for (const auto& [s, editor] : actionEditors_)
        if (s == slot)
            return editor;
    return nullptr;
}

std::vector<QAbstractButton*> InspectorView::sizeSegments() const
{
    std::vector<QAbstractButton*> out;
    if (sizes_)
        for (QAbstractButton* b : sizes_->buttons())
            out.push_back(b);
    return out;
}

QStringList InspectorView::sectionTitles() const
{
    return sections_;
}

// Looks in the view's own form only: a field inside an action or target editor, or a row without a
// label, gives an empty text.
QString InspectorView::labelOf(QWidget* field) const
{
    if (!field)
        return {};
    if (auto* label = qobject_cast<QLabel*>(form_->labelForField(field)))
        return label->text();
    return {};
}

void InspectorView::showSymbols()
{
    if (!model_.selectedControl())
        return;
    if (symbols_)
        symbols_->close();
    auto* picker = new IconPicker([this](const std::string& name) {
        // A symbol icon carries its name and no picture bytes, so choosing one replaces an earlier
        // picture completely.
        model_.updateSelectedControl([&](PadConfig::Control& c) {
            c.icon = PadConfig::Icon{PadConfig::Icon::Kind::symbol, name, std::nullopt};
        });
        if (symbols_)
            symbols_->close();
    });
    auto* popover = new Popover(picker, this);
    symbols_ = popover;
    // Each popover is used once and deletes itself when it closes, by whatever way. deleteLater()
    // is needed because the picker's own callback closes it, and the picker is still on the call
    // stack then.
    connect(popover, &Popover::dismissed, popover, &QObject::deleteLater);
    popover->showAt(iconButton_, Qt::RightEdge);
}

void InspectorView::removeIcon()
{
    model_.updateSelectedControl([](PadConfig::Control& c) { c.icon.reset(); });
}

// Leads from the file chooser through PictureFile::load() to the crop sheet; the control is
// unchanged until that sheet delivers its bytes. A file that cannot be used ends here with a beep
// and a notice.
void InspectorView::chooseIconImage()
{
    if (!model_.selectedControl())
        return;
    const std::optional<QString> path = Chooser::current().choosePicture(window());
    if (!path)
        return; // cancelled
    const PictureFile::Result picture = PictureFile::load(*path);
    if (!picture.image) {
        beep();
        model_.showNotice(PictureFile::message(picture.error.value_or(PictureFile::Error::unreadable)));
        return;
    }
    openCropSheet(*picture.image);
}

void InspectorView::openCropSheet(const QImage& image)
{
    // At most one sheet is open. The selection is read after this, and not taken from
    // chooseIconImage(), because it may have changed while the file chooser was up.
    closeCropSheet();
    const PadConfig::Control* control = model_.selectedControl();
    if (!control)
        return;
    croppingFor_ = control->id;
    cropping_ = new ImageCropView(
        image, qs(control->title),
        [this](std::optional<ImageCropView::Bytes> bytes, std::string text) {
            // Looked up again because the pointer from above may be stale when the sheet finishes.
            // Without bytes, or with another control selected, the icon stays as it was; the sheet
            // closes in either case.
            const PadConfig::Control* target = model_.selectedControl();
            if (bytes && target && target->id == croppingFor_) {
                model_.updateSelectedControl([&](PadConfig::Control& c) {
                    c.icon = PadConfig::Icon{PadConfig::Icon::Kind::image, text, std::move(*bytes)};
                });
            }
            closeCropSheet();
        },
        window());
    cropping_->open();
}

void InspectorView::closeCropSheet()
{
    if (!cropping_)
        return;
    ImageCropView* sheet = cropping_;
    // Cleared before hide(), so that a call coming back in during the hiding finds no sheet and
    // returns. The sheet's own callback can be what leads here, hence deleteLater() rather than
    // delete.
    cropping_ = nullptr;
    sheet->hide();
    sheet->deleteLater();
}

void InspectorView::openColorWell()
{
    const PadConfig::Control* control = model_.selectedControl();
    if (!control)
        return;
    // Made on first use and then kept, so the connection below is made once and one choice leads
    // to one write.
    if (!colorDialog_) {
        colorDialog_ = new QColorDialog(this);
        colorDialog_->setWindowTitle(QStringLiteral("ボタンの色"));
        // The pads draw colours opaque: no opacity to choose.
        colorDialog_->setOption(QColorDialog::ShowAlphaChannel, false);
        colorDialog_->setOption(QColorDialog::DontUseNativeDialog, true);
        // colorSelected comes when the dialog is accepted, so trying out colours or cancelling
        // leaves the draft alone.
        connect(colorDialog_, &QColorDialog::colorSelected, this, &InspectorView::chooseColor);
    }
    colorDialog_->setCurrentColor(toQColor(colorFromHex(control->color)));
    colorDialog_->open();
}

// Stores the colour as hex text. The swatch is not touched here: it follows when the model's
// signal leads to refreshValues().
void InspectorView::chooseColor(const QColor& color)
{
    const std::string hex = hexString(fromQColor(color));
    model_.updateSelectedControl([&](PadConfig::Control& c) { c.color = hex; });
}

} // namespace corvane
