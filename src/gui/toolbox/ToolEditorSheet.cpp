/*
 * Runs a window-modal dialog that edits its own copy of one control and passes it to PaletteRules
 * when the user saves. The name, icon, colour, action and target editors write into control_ and
 * then go through edited(), which brings the preview tile and the colour swatch up to date. The
 * control's kind decides at construction which action or target editors the form gets; for a fader
 * or knob the step sections come and go later as its target is set or cleared. The chosen section
 * is kept apart in section_ and drives the note under the form.
 */
#include "gui/toolbox/ToolEditorSheet.h"

#include "gui/canvas/ControlTile.h"
#include "gui/selection/EditorNotes.h"
#include "gui/selection/IconPicker.h"
#include "gui/selection/Popover.h"
#include "gui/selection/TargetEditor.h"
#include "toolbox/KnobFunction.h"
#include "gui/common/DarkAppearance.h"
#include "model/Color.h"
#include "toolbox/PaletteRules.h"
#include "toolbox/ToolboxCustom.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Alpha is left out, so the result is opaque whatever c carries.
QColor qColor(const Color& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

// sectionTitles() finds these labels by the object name set here, so the two strings must stay
// equal. Plain text format keeps a title from being read as markup.
QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("sectionHeading"));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// section_ is read from target_ because the parameter has already been moved from; this needs
// target_ to be declared before section_ in the class.
ToolEditorSheet::ToolEditorSheet(ToolEditTarget target, std::vector<std::pair<std::string, std::string>> sections,
    std::vector<std::string> scenes, PadConfig::Control control, ToolboxCustom& custom, ActionEditorServices services,
    QWidget* parent)
    : QDialog(parent), target_(std::move(target)), sections_(std::move(sections)), scenes_(std::move(scenes)),
      control_(std::move(control)), section_(target_.section), custom_(custom), services_(std::move(services))
{
    setWindowTitle(kTitle);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);

    auto* title = new QLabel(kTitle);
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    title->setFont(headline);
    stack->addWidget(title);

    auto* body = new QHBoxLayout;
    body->setSpacing(20);
    body->setAlignment(Qt::AlignTop);

    // The preview column: the tile as the pad shows it, the icon and colour pickers.
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The tile receives the control as it is now; later changes reach it through setControl() in
    // edited().
    preview_ = new ControlTile(control_, false, kTileSize, kTileSize);
    preview_->setFixedSize(kTileSize, kTileSize);
    column->addWidget(preview_, 0, Qt::AlignHCenter);
    iconButton_ = new QPushButton(QStringLiteral("アイコンを選ぶ…"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take the Enter key. Switching it off on the other buttons leaves Enter to the save
    // button.
    iconButton_->setAutoDefault(false);
    connect(iconButton_, &QPushButton::clicked, this, &ToolEditorSheet::showIconPicker);
    column->addWidget(iconButton_, 0, Qt::AlignHCenter);
    colorButton_ = new QPushButton;
    colorButton_->setAutoDefault(false);
    colorButton_->setAccessibleName(QStringLiteral("色"));
    colorButton_->setFixedSize(kTileSize, 26);
    connect(colorButton_, &QPushButton::clicked, this, &ToolEditorSheet::pickColor);
    column->addWidget(colorButton_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    body->addLayout(column);

    // The form, scrolling when the kind's editors are long.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is permanently visible keeps the form's width unchanged when the step sections
    // appear or disappear.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumHeight(kMinimumFormHeight);
    auto* formBox = new QWidget;
    auto* form = new QFormLayout(formBox);
    form->setContentsMargins(0, 0, 8, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    name_ = new QLineEdit(QString::fromStdString(control_.title));
    name_->setPlaceholderText(QStringLiteral("5 文字で改行します"));
    name_->setAccessibleName(QStringLiteral("名前"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        control_.title = text.toStdString();
        edited();
    });
    form->addRow(QStringLiteral("名前"), name_);

    // The kind's editors get a container of their own, so buildStepSections() can append and
    // remove a block later without touching the form's rows.
    kindBox_ = new QWidget;
    kindLayout_ = new QVBoxLayout(kindBox_);
    kindLayout_->setContentsMargins(0, 0, 0, 0);
    kindLayout_->setSpacing(8);
    form->addRow(kindBox_);
    buildKindEditors();

    destination_ = new QComboBox;
    destination_->setAccessibleName(QStringLiteral("入れる先"));
    for (const auto& [key, shown] : sections_) {
        destination_->addItem(QString::fromStdString(shown), QString::fromStdString(key));
        if (key == section_)
            destination_->setCurrentIndex(destination_->count() - 1);
    }
    // A combo box makes its first item current by itself, so without this reset it would show the
    // first section while section_ still holds a key that is not in the list. section_ keeps that
    // key until the user picks a row.
    if (destination_->findData(QString::fromStdString(section_)) < 0)
        destination_->setCurrentIndex(-1); // a section no longer offered: nothing chosen yet
    // A user's choice, the row shown included (it is what "保存" files under anyway).
    connect(destination_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            section_ = destination_->itemData(index).toString().toStdString();
        refreshNote();
    });
    form->addRow(QStringLiteral("入れる先"), destination_);

    note_ = editorNotes::helpText(QString());
    form->addRow(note_);
    // Must follow the creation of note_, which refreshNote() writes to.
    refreshNote();

    scroll->setWidget(formBox);
    body->addWidget(scroll, 1);
    stack->addLayout(body);

    auto* buttons = new QHBoxLayout;
    delete_ = new QPushButton(QStringLiteral("削除"));
    delete_->setAutoDefault(false);
    QPalette destructive = delete_->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xFF, 0x45, 0x3A));
    delete_->setPalette(destructive);
    cancel_ = new QPushButton(QStringLiteral("やめる"));
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("保存"));
    save_->setDefault(true);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    stack->addLayout(buttons);
    connect(delete_, &QPushButton::clicked, this, &ToolEditorSheet::remove);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &ToolEditorSheet::save);

    refreshColorButton();
    adjustSize();
}

ToolEditorSheet::~ToolEditorSheet() = default;

// The result is held until accept() has closed the dialog, so a listener hears of a failed write
// after the sheet is gone from the screen. The signal is emitted from this object, so a slot
// reacting to the acceptance must not delete the sheet synchronously; deleteLater() is fine.
void ToolEditorSheet::save()
{
    const bool stored = PaletteRules::saveTool(target_, control_, section_, custom_);
    accept();
    if (!stored)
        emit notStored();
}

// Works from target_ alone: unsaved edits in control_ and a newly picked section play no part in
// what is deleted.
void ToolEditorSheet::remove()
{
    // An entry with neither id has nothing to delete: no write, and nothing failed.
    const bool hasSomething = target_.entry.toolId || target_.entry.builtInId;
    const bool stored = PaletteRules::deleteTool(target_, custom_);
    accept();
    if (hasSomething && !stored)
        emit notStored();
}

// The common last step after a change to control_. The note is not refreshed here, because its
// text depends on target_ and section_, which these edits leave alone.
void ToolEditorSheet::edited()
{
    preview_->setControl(control_);
    refreshColorButton();
}

// The member pointer picks which action of control_ the new editor is bound to, so one routine
// serves press, off and step actions. An empty title adds no heading. The layout must belong to a
// widget, which then owns the heading and the editor and takes them along when it is deleted.
void ToolEditorSheet::addSection(QVBoxLayout* layout, const QString& title,
    Boxed<PadConfig::Action> PadConfig::Control::*slot, bool allowNone)
{
    if (!title.isEmpty())
        layout->addWidget(heading(title));
    auto* editor = new ActionEditor(ActionBinding::of(control_.*slot, [this] { edited(); }), services_, scenes_,
        allowNone, true);
    editors_.emplace_back(editor);
    layout->addWidget(editor);
}

void ToolEditorSheet::buildKindEditors()
{
    using Kind = PadConfig::ControlKind;
    // A folder or an unknown kind gets no editors here, leaving name, icon, colour and section to
    // edit.
    switch (control_.kind) {
    case Kind::button:
        addSection(kindLayout_, QString(), &PadConfig::Control::action, false);
        break;
    case Kind::toggle:
        addSection(kindLayout_, QStringLiteral("ON にする時"), &PadConfig::Control::action, false);
        addSection(kindLayout_, QStringLiteral("OFF にする時"), &PadConfig::Control::offAction, true);
        break;
    case Kind::fader:
    case Kind::knob: {
        // No OBS input list here: a tool is made before it meets any OBS.
        // The status key follows the target, as the inspector's function picker keeps it: a
        // knob turned to MIDI must not follow the volume on the pad any more.
        targetEditor_ = new TargetEditor(TargetBinding::of(control_.target,
                                             [this] {
                                                 // The order matters: the status key is fitted before
                                                 // edited() hands control_ to the preview, which
                                                 // would otherwise be given the old key. The step
                                                 // sections come last, as they depend on the new
                                                 // target.
                                                 fitStatusKey(control_);
                                                 edited();
                                                 buildStepSections();
                                             }),
            {}, true, true, {}, TargetEditor::Ports{services_.midiPortName, services_.mackiePortName});
        kindLayout_->addWidget(targetEditor_);
        buildStepSections();
        break;
    }
    case Kind::dial:
        addSection(kindLayout_, QStringLiteral("右へ 1 目盛り"), &PadConfig::Control::increase, true);
        addSection(kindLayout_, QStringLiteral("左へ 1 目盛り"), &PadConfig::Control::decrease, true);
        break;
    case Kind::folder:
    case Kind::unknown:
        break;
    }
}

// A fader or knob with a value target moves that; only without one does it press steps.
void ToolEditorSheet::buildStepSections()
{
    // Returns early unless the target has appeared or vanished. Changing one target for another
    // gives wanted false both times, so nothing is rebuilt; clearing it gives true with no box, so
    // the sections are built.
    const bool wanted = !control_.target.has_value();
    if (wanted == stepsShown_ && (stepsBox_ != nullptr) == wanted)
        return;
    // Deleting the box destroys its headings and both step editors at once. That works because
    // this method is reached from the target editor's callback and from construction, not from a
    // step editor's own callback. The actions in control_ are left as they are, so sections built
    // again later start from them.
    delete stepsBox_;
    stepsBox_ = nullptr;
    stepsShown_ = wanted;
    if (!wanted)
        return;
    stepsBox_ = new QWidget;
    auto* steps = new QVBoxLayout(stepsBox_);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(8);
    addSection(steps, QStringLiteral("上（右）へ 1 目盛り"), &PadConfig::Control::increase, true);
    addSection(steps, QStringLiteral("下（左）へ 1 目盛り"), &PadConfig::Control::decrease, true);
    kindLayout_->addWidget(stepsBox_);
}

// The search is recursive, so headings inside stepsBox_ are found as well while it exists.
QStringList ToolEditorSheet::sectionTitles() const
{
    QStringList out;
    for (auto* label : kindBox_->findChildren<QLabel*>(QStringLiteral("sectionHeading")))
        out << label->text();
    return out;
}

// Entries are not removed from editors_ when stepsBox_ is deleted, so the null test relies on an
// entry turning null once its editor is destroyed.
std::vector<ActionEditor*> ToolEditorSheet::actionEditors() const
{
    std::vector<ActionEditor*> out;
    for (const auto& e : editors_)
        if (e)
            out.push_back(e);
    return out;
}

void ToolEditorSheet::showIconPicker()
{
    // While a popover still exists, another click on the button does nothing.
    if (iconPopover_)
        return;
    auto* picker = new IconPicker([this](const std::string& name) { chooseSymbol(name); });
    iconPopover_ = new Popover(picker, this);
    // The handler holds its own guarded pointer, so it acts on the popover it was made for even if
    // iconPopover_ has changed since. Deletion is deferred because the popover is still emitting
    // its signal at that moment.
    QPointer<Popover> pop = iconPopover_;
    connect(iconPopover_, &Popover::dismissed, this, [pop] {
        if (pop)
            pop->deleteLater();
    });
    iconPopover_->showAt(iconButton_, Qt::RightEdge);
}

// Closing comes last: the call arrives from the picker inside the popover, and name is a reference
// that may belong to it. The check also lets this run with no popover open.
void ToolEditorSheet::chooseSymbol(const std::string& name)
{
    control_.icon = PadConfig::Icon{PadConfig::Icon::Kind::symbol, name, std::nullopt};
    edited();
    if (iconPopover_)
        iconPopover_->close();
}

void ToolEditorSheet::pickColor()
{
    // The desktop's own dialog where it offers one.
    const QColor chosen = QColorDialog::getColor(qColor(colorFromHex(control_.color)), this, QStringLiteral("色"));
    // A cancelled dialog returns an invalid colour, and control_ then stays unchanged.
    if (chosen.isValid())
        chooseColor(chosen);
}

// A colour given as HSV or CMYK is converted to RGB first, and alpha is fixed at 1:
// half-transparent red is stored as red 1, green 0, blue 0, alpha 1.
void ToolEditorSheet::chooseColor(const QColor& color)
{
    const QColor srgb = color.toRgb();
    control_.color = hexString(Color{srgb.redF(), srgb.greenF(), srgb.blueF(), 1});
    edited();
}

void ToolEditorSheet::refreshColorButton()
{
    const QColor c = qColor(colorFromHex(control_.color));
    QPixmap swatch(kTileSize - 16, 16);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(255, 255, 255, 140));
    p.setBrush(c);
    // The half-pixel inset centres the one-pixel outline on whole pixels: at height 16 the
    // rectangle runs from 0.5 to 15.5, so the stroke covers 0 to 16 and is not cut off.
    p.drawRoundedRect(QRectF(0.5, 0.5, swatch.width() - 1, swatch.height() - 1), 4, 4);
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    colorButton_->setIcon(QIcon(swatch));
    colorButton_->setIconSize(swatch.size());
    // Converting to a colour and back shows the value in hexString()'s form, however
    // control_.color spells it.
    colorButton_->setToolTip(QString::fromStdString(hexString(colorFromHex(control_.color))));
}

// Called once the form is built and again at each pick in the section box, since the text depends
// on section_ as well as on the tool being edited.
void ToolEditorSheet::refreshNote()
{
    note_->setText(QString::fromStdString(PaletteRules::sheetNote(target_, section_)));
}

} // namespace corvane
