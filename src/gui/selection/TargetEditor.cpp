/*
 * Edits an optional value target through a TargetBinding, a pair of get and set functions, so the
 * same form serves a control in the model or a plain variable. All rows are built once, and
 * refresh() shows those that belong to the target's kind. A user's change reads the current
 * target, derives a new one from it and passes it to write(), which stores it, emits written() and
 * refreshes. Storing or announcing a change can destroy the editor, so code that continues
 * afterwards checks a QPointer to itself first.
 */
#include "gui/selection/TargetEditor.h"

#include "editor/SettingsModel.h"
#include "gui/selection/EditorForm.h"
#include "gui/selection/EditorNotes.h"
#include "gui/selection/MidiEditor.h"
#include "gui/selection/NumberStepper.h"
#include "toolbox/KnobFunction.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

namespace corvane {

namespace {

using Kind = PadConfig::ValueTarget::Kind;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The picker's rows after "なし"; the data is the kind's number, -1 for "なし".
struct KindRow {
    Kind kind;
    const char* label;
};
constexpr KindRow kKindRows[] = {
    {Kind::systemVolume, "PC の音量"},
    {Kind::obsInputVolume, "OBS の音源の音量"},
    {Kind::midiCC, "MIDI CC"},
};
constexpr int kNoneData = -1;

// Sets the index without signals; -1 clears the selection. An index that is already current is
// left untouched.
void selectIndex(QComboBox* box, int index)
{
    if (box->currentIndex() == index)
        return;
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

} // namespace

TargetBinding TargetBinding::control(SettingsModel& model, SettingsModel::ControlRef ref)
{
    TargetBinding b;
    // The control is looked up by ref on every call, so no pointer into the model is kept between
    // edits. A control that is gone reads as no target. The model is held by reference and must
    // outlive the binding.
    b.get = [&model, ref]() -> OptionalTarget {
        const PadConfig::Control* control = model.controlAt(ref);
        return control ? control->target : OptionalTarget();
    };
    b.set = [&model, ref](OptionalTarget target) {
        model.updateControlAt(ref, [&](PadConfig::Control& c) { c.target = std::move(target); });
    };
    return b;
}

TargetBinding TargetBinding::of(OptionalTarget& target, std::function<void()> changed)
{
    TargetBinding b;
    // The variable is held by reference and must outlive the binding. The callback runs after the
    // assignment, so it sees the new value, and it may be empty.
    b.get = [&target] { return target; };
    b.set = [&target, changed = std::move(changed)](OptionalTarget value) {
        target = std::move(value);
        if (changed)
            changed();
    };
    return b;
}

QString TargetEditor::stripHelp(const std::string& mackiePortName)
{
    return QStringLiteral("DAW の設定で「Mackie Control」を足し、入力と出力に「") + qs(mackiePortName) +
           QStringLiteral("」を選びます。DAW でフェーダーを動かすと、こちらも動きます");
}

TargetEditor::TargetEditor(TargetBinding target, std::vector<std::string> inputs, bool allowNone, bool showKind,
                           std::function<void(int)> onStrip, Ports ports, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), allowNone_(allowNone), onStrip_(std::move(onStrip)),
      form_(editorForm::make(this, 8))
{

    // Without this row kind_ stays null, which refresh() checks before touching it; the kind is
    // then fixed as far as this form goes.
    if (showKind) {
        kind_ = new QComboBox(this);
        kind_->setObjectName(QStringLiteral("targetKind"));
        kind_->setAccessibleName(QStringLiteral("行き先"));
        if (allowNone_)
            kind_->addItem(QStringLiteral("なし"), kNoneData);
        for (const KindRow& row : kKindRows)
            kind_->addItem(QString::fromUtf8(row.label), static_cast<int>(row.kind));
        form_->addRow(QStringLiteral("行き先"), kind_);
        // Only a user's choice writes; showing a target never does. The kind shown keeps the
        // target (see targetForChoice).
        connect(kind_, &QComboBox::activated, this, [this](int index) {
            const int data = kind_->itemData(index).toInt();
            const std::optional<Kind> choice =
                data == kNoneData ? std::nullopt : std::optional<Kind>(static_cast<Kind>(data));
            write(targetForChoice(target_.read(), choice));
        });
    }

    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("targetInput"));
    input_->setAccessibleName(QStringLiteral("音源名"));
    form_->addRow(QStringLiteral("音源名"), input_);
    // An emptied field stores the empty name, not none.
    connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Each handler reads the target at the moment of the edit and changes one part of it. With
        // no target there is nothing to hold the name, so the edit is dropped.
        const OptionalTarget current = target_.read();
        if (current)
            write(withInput(current, text.toStdString()));
    });

    inputs_ = new QComboBox(this);
    inputs_->setObjectName(QStringLiteral("targetInputs"));
    inputs_->setAccessibleName(QStringLiteral("OBS の音源から"));
    form_->addRow(QStringLiteral("OBS の音源から"), inputs_);
    connect(inputs_, &QComboBox::activated, this, [this](int index) {
        const OptionalTarget current = target_.read();
        if (current && index >= 0)
            write(withInput(current, inputs_->itemText(index).toStdString()));
    });

    // The MIDI rows keep no link to the target themselves: they read and write through these two
    // functions. shownMidi() supplies what to display, while the check set below reports whether
    // the target really has a MIDI record.
    midi_ = new MidiEditor(
        [this] { return shownMidi(target_.read()); },
        [this](PadConfig::MidiCC midi) {
            const OptionalTarget current = target_.read();
            if (current)
                write(withMidi(current, midi));
        },
        false, ports.midi, this);
    midi_->setHasRecord([this] {
        const OptionalTarget current = target_.read();
        return current && current->midi;
    });
    midi_->setObjectName(QStringLiteral("targetMidi"));
    form_->addRow(midi_);

    strip_ = new NumberStepper(this);
    strip_->setObjectName(QStringLiteral("targetStrip"));
    strip_->setRange(kFirstStrip, kLastStrip);
    form_->addRow(strip_);
    connect(strip_, &NumberStepper::valueChanged, this, [this](qint64 value) {
        const OptionalTarget current = target_.read();
        if (!current)
            return;
        // Clamping happens in 64 bits, before the cast, so a large value ends at kLastStrip
        // instead of being cut to some other int.
        const int strip = static_cast<int>(std::clamp<qint64>(value, kFirstStrip, kLastStrip));
        QPointer<TargetEditor> self(this);
        write(withStrip(current, strip));
        // write() may have destroyed this editor, and onStrip_ with it. The callback also runs
        // when the strip was unchanged and write() returned early.
        if (self && onStrip_)
            onStrip_(strip);
    });
    stripHelp_ = editorNotes::helpText(stripHelp(ports.mackie), this);
    stripHelp_->setObjectName(QStringLiteral("targetStripHelp"));
    form_->addRow(stripHelp_);

    // This has to come last: it ends in the first refresh(), which uses the rows built above.
    setInputs(std::move(inputs));
}

void TargetEditor::setInputs(std::vector<std::string> inputs)
{
    inputNames_ = std::move(inputs);
    {
        // Adding the first item to an empty combo box selects it. The blocker keeps that silent,
        // and the refresh() below then sets the selection that matches the target, if its row is
        // in use.
        const QSignalBlocker block(inputs_);
        inputs_->clear();
        for (const auto& name : inputNames_)
            inputs_->addItem(qs(name));
    }
    refresh();
}

void TargetEditor::write(OptionalTarget target)
{
    if (target == target_.read())
        return; // the choice shown again: nothing changes
    // Both the binding's setter and the listeners of written() can delete this editor, so the
    // pointer is checked after each. The refresh re-reads the target, so the form shows what was
    // really stored, not what was asked for.
    QPointer<TargetEditor> self(this);
    target_.write(std::move(target));
    if (!self)
        return;
    emit written();
    if (self)
        refresh();
}

void TargetEditor::setRowShown(QWidget* row, bool shown)
{
    // The layout hides the row's label together with its field, which hiding the widget alone
    // would not do.
    form_->setRowVisible(row, shown);
}

bool TargetEditor::rowShown(QWidget* row) const
{
    // isHidden() tells whether the row itself was hidden, so the answer also holds while the
    // window is not on screen. A null row or one outside the form gives false.
    return row && !row->isHidden() && form_->indexOf(row) >= 0;
}

// A target of a kind the picker offers no row for (a DAW fader, the brightness, scrolling, made
// from the toolbox) gets a row naming it while it has that kind, so the picker never shows blank.
void TargetEditor::refreshOwnKindRow(const OptionalTarget& target)
{
    // This is the count of fixed rows and also the index of the extra one: 4 with the none row, 3
    // without it.
    const int offered = (allowNone_ ? 1 : 0) + int(std::size(kKindRows));
    std::optional<std::pair<QString, int>> wanted;
    if (target && !targetKindHasRow(target->kind) && target->kind != Kind::unknown)
        wanted.emplace(qs(knobFunctionLabel(knobFunctionOf(target))), static_cast<int>(target->kind));
    // The extra row is left alone when both its text and its number already match, so repeated
    // refreshes do not rebuild it.
    if (wanted && kind_->count() == offered + 1 && kind_->itemText(offered) == wanted->first &&
        kind_->itemData(offered).toInt() == wanted->second)
        return;
    const QSignalBlocker block(kind_);
    // Removing at the same index until the count fits drops only what follows the fixed rows.
    while (kind_->count() > offered)
        kind_->removeItem(offered);
    if (wanted)
        kind_->addItem(wanted->first, wanted->second);
}

void TargetEditor::refresh()
{
    const OptionalTarget target = target_.read();
    if (kind_) {
        // The extra row must be in place before the search below, or a target of such a kind would
        // not be found and the box would go blank.
        refreshOwnKindRow(target);
        int index = -1; // a kind this version does not know shows no selection
        if (!target)
            index = kind_->findData(kNoneData);
        else
            index = kind_->findData(static_cast<int>(target->kind));
        selectIndex(kind_, index);
    }

    const bool obs = target && target->kind == Kind::obsInputVolume;
    setRowShown(input_, obs);
    // The list is offered only when there are names in it; the text field remains for typing one.
    setRowShown(inputs_, obs && !inputNames_.empty());
    if (obs) {
        const QString name = qs(target->input.value_or(std::string()));
        // Setting the text moves the cursor to the end, so it is skipped when the field already
        // shows the name, as it does after the user's own typing.
        if (input_->text() != name) {
            const QSignalBlocker block(input_);
            input_->setText(name);
        }
        // A missing name and a name that is not in the list both clear the selection, so the list
        // does not point at a source the target does not use.
        selectIndex(inputs_, target->input ? inputs_->findText(name, Qt::MatchExactly) : -1);
    }

    const bool midi = target && target->kind == Kind::midiCC;
    setRowShown(midi_, midi);
    if (midi)
        midi_->refresh();

    const bool daw = target && target->kind == Kind::mcuFader;
    setRowShown(strip_, daw);
    setRowShown(stripHelp_, daw);
    if (daw) {
        const int strip = stripOf(target);
        strip_->setValue(strip);
        strip_->setLabel(qs(stripLabel(strip)));
    }
}

} // namespace corvane
