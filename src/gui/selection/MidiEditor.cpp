/*
 * Edits one MIDI record with steppers for channel and number and, if asked for, a CC or note
 * switch and a value stepper. Each input calls change with a small edit; change reads the record,
 * brings it into range, applies the edit, stores the result and refreshes. refresh reads the
 * record again and sets the widgets and their labels, whose wording depends on whether it is a
 * note.
 */
#include "gui/selection/MidiEditor.h"

#include "gui/selection/EditorNotes.h"
#include "gui/common/DarkAppearance.h"
#include "gui/selection/NumberStepper.h"
#include "toolbox/MidiButtons.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace corvane {

namespace {

QPushButton* segment(const QString& text, const char* position, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setMinimumWidth(64);
    // The style sheet selects on this property to round the outer corners. It is set before the
    // sheet is applied, since Qt does not restyle a widget by itself when a dynamic property
    // changes later.
    b->setProperty("segment", QString::fromLatin1(position));
    return b;
}

// Two joined buttons, the chosen one filled with the accent colour, as a segmented control. A
// sunken Fusion button is hardly darker than a raised one, too little to tell the choice apart.
QString segmentStyle()
{
    const QPalette p = darkPalette();
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; padding: 3px 14px; }"
                          "QPushButton:checked { color: white; background: %4; border-color: %4; }"
                          "QPushButton[segment=\"first\"] { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
                          "QPushButton[segment=\"last\"] { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }")
        .arg(p.color(QPalette::ButtonText).name(), p.color(QPalette::Button).name(), separatorColor().name(),
             accentColor().name());
}

// The record as the steppers show it: a stored number out of range reads as the nearest end.
PadConfig::MidiCC asShown(PadConfig::MidiCC m)
{
    m.channel = std::clamp<std::int64_t>(m.channel, 1, 16);
    m.controller = std::clamp<std::int64_t>(m.controller, 0, 127);
    if (m.value)
        m.value = std::clamp<std::int64_t>(*m.value, m.note.value_or(false) ? 1 : 0, 127);
    return m;
}

} // namespace

QString MidiEditor::helpText(const std::string& portName)
{
    return QStringLiteral("DAW で MIDI Learn して、このボタン・フェーダーを動かします（MIDI 機器「") +
           QString::fromStdString(portName) + QStringLiteral("」）");
}

// Without showValue the CC and note buttons and the value stepper are not created, and refresh
// tests their pointers before using them.
MidiEditor::MidiEditor(std::function<Midi()> midi, std::function<void(Midi)> setMidi, bool showValue,
                       std::string portName, QWidget* parent)
    : QWidget(parent), midi_(std::move(midi)), setMidi_(std::move(setMidi)), showValue_(showValue)
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (showValue_) {
        auto* segments = new QWidget(this);
        auto* row = new QHBoxLayout(segments);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        cc_ = segment(QStringLiteral("CC"), "first", segments);
        note_ = segment(QStringLiteral("ノート"), "last", segments);
        const QString style = segmentStyle();
        cc_->setStyleSheet(style);
        note_->setStyleSheet(style);
        auto* group = new QButtonGroup(segments);
        // Exclusive, so clicking the checked button leaves it checked; it still emits clicked.
        group->setExclusive(true);
        group->addButton(cc_);
        group->addButton(note_);
        row->addWidget(cc_);
        row->addWidget(note_);
        row->addStretch(1);
        form->addRow(QStringLiteral("送るもの"), segments);
        // Clicking the shown segment again changes nothing stored (and stores the record shown
        // where there is none).
        connect(cc_, &QAbstractButton::clicked, this, [this] {
            // CC is stored as an absent note flag; refresh reads absent and false alike.
            change([](Midi& m) { m.note.reset(); });
        });
        connect(note_, &QAbstractButton::clicked, this, [this] {
            change([](Midi& m) { m.note = true; });
        });
    }
    channel_ = new NumberStepper(this);
    channel_->setObjectName(QStringLiteral("midiChannel"));
    channel_->setRange(1, 16);
    form->addRow(channel_);
    connect(channel_, &NumberStepper::valueChanged, this, [this](qint64 v) {
        change([v](Midi& m) { m.channel = v; });
    });
    number_ = new NumberStepper(this);
    number_->setObjectName(QStringLiteral("midiNumber"));
    number_->setRange(0, 127);
    form->addRow(number_);
    connect(number_, &NumberStepper::valueChanged, this, [this](qint64 v) {
        change([v](Midi& m) { m.controller = v; });
    });
    if (showValue_) {
        value_ = new NumberStepper(this);
        value_->setObjectName(QStringLiteral("midiValue"));
        form->addRow(value_);
        connect(value_, &NumberStepper::valueChanged, this, [this](qint64 v) {
            change([v](Midi& m) { m.value = v; });
        });
    }
    help_ = editorNotes::helpText(helpText(portName), this);
    form->addRow(help_);
    refresh();
}

// The untouched fields are brought into range along with the edited one: with channel 20 and
// controller 5 stored, stepping the number to 6 stores channel 16 and controller 6.
void MidiEditor::change(const std::function<void(Midi&)>& edit)
{
    const Midi before = midi_ ? midi_() : Midi{};
    // A change writes the record as shown, never a number the steppers could not show.
    Midi m = asShown(before);
    edit(m);
    QPointer<MidiEditor> self(this);
    // Without a hasRecord_ function the record counts as stored. When that function says there is
    // none, the record is written even if the edit changed nothing, because what is shown exists
    // nowhere yet.
    const bool stored = !hasRecord_ || hasRecord_();
    if ((m != before || !stored) && setMidi_)
        setMidi_(m);
    if (self) // the owner may have rebuilt its form
        refresh();
}

void MidiEditor::refresh()
{
    const Midi m = midi_ ? midi_() : Midi{};
    const bool isNote = m.note.value_or(false);
    if (cc_) {
        // setChecked does not emit clicked, so showing the record does not run the segment
        // handlers.
        cc_->setChecked(!isNote);
        note_->setChecked(isNote);
    }
    channel_->setValue(m.channel);
    // The label takes the number back from the stepper instead of the record, so the two agree
    // when the stored number is out of range.
    channel_->setLabel(QStringLiteral("チャンネル ") + QString::number(channel_->value()));
    number_->setValue(m.controller);
    const std::int64_t number = number_->value();
    if (isNote)
        number_->setLabel(QStringLiteral("ノート ") + QString::number(number) + QStringLiteral("（") +
                          QString::fromStdString(noteName(number)) + QStringLiteral("）"));
    else
        number_->setLabel(QStringLiteral("CC 番号 ") + QString::number(number));
    if (value_) {
        // The range depends on the kind of message and is set before the value, so that a CC value
        // of 0 is not measured against the note range of 1 to 127 left from before.
        value_->setRange(isNote ? 1 : 0, 127);
        // An absent value shows as 100 for a note and 127 for a CC. This is display only: editing
        // the channel or number leaves the value absent in the record.
        value_->setValue(m.value.value_or(isNote ? 100 : 127));
        value_->setLabel((isNote ? QStringLiteral("強さ ") : QStringLiteral("送る値 ")) +
                         QString::number(value_->value()));
    }
}

} // namespace corvane
