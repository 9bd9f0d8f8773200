/*
 * Lets the user pick a button by its label and, where the button exists on each strip, a strip
 * number, and turns both into one controller number. Both inputs read the current record, ask the
 * lookup functions for the matching controller and pass it to writeController, which stores it and
 * refreshes. refresh goes the other way and derives the row and strip from the stored record.
 */
#include "gui/selection/McuButtonEditor.h"

#include "gui/selection/EditorNotes.h"
#include "gui/selection/NumberStepper.h"
#include "toolbox/MidiButtons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

namespace corvane {

QString McuButtonEditor::helpText(const std::string& portName)
{
    return QStringLiteral("DAW の設定で「Mackie Control」を足し、入力と出力に「") + QString::fromStdString(portName) +
           QStringLiteral("」を選びます");
}

McuButtonEditor::McuButtonEditor(std::function<Midi()> midi, std::function<void(Midi)> setMidi, std::string portName,
                                 QWidget* parent)
    : QWidget(parent), midi_(std::move(midi)), setMidi_(std::move(setMidi)), form_(new QFormLayout(this)),
      picker_(new QComboBox(this)),
      strip_(new NumberStepper(this)), help_(editorNotes::helpText(helpText(portName), this))
{
    picker_->setObjectName(QStringLiteral("mcuButton"));
    for (const auto& row : mcuButtonTable())
        picker_->addItem(QString::fromStdString(row.label));
    for (const auto& row : mcuStripButtons())
        picker_->addItem(QString::fromStdString(row.label));
    // The popup is tall enough for all rows, so it needs no scrolling where the screen has room.
    picker_->setMaxVisibleItems(picker_->count());
    strip_->setObjectName(QStringLiteral("mcuStrip"));
    strip_->setRange(1, kMcuStrips);

    QFormLayout* form = form_;
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("DAW の操作"), picker_);
    form->addRow(strip_);
    form->addRow(help_);

    // Every choice counts: the row shown for a note no row has ("再生") stores its own note;
    // the row of the stored note changes nothing.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        const Midi m = midi_ ? midi_() : Midi{};
        if (auto controller = mcuControllerForLabel(m, picker_->itemText(index).toStdString()))
            writeController(*controller);
    });
    connect(strip_, &NumberStepper::valueChanged, this, [this](qint64 strip) {
        const Midi m = midi_ ? midi_() : Midi{};
        if (auto controller = mcuControllerForStrip(m, strip))
            writeController(*controller);
    });
    refresh();
}

// Reads the record again and replaces only the controller, so its other fields go back as they
// were. An equal number is not stored, but the refresh still runs and brings the picker and
// stepper back to what the record says.
void McuButtonEditor::writeController(std::int64_t controller)
{
    Midi m = midi_ ? midi_() : Midi{};
    QPointer<McuButtonEditor> self(this);
    if (m.controller != controller && setMidi_) {
        m.controller = controller;
        setMidi_(m);
    }
    if (self)
        refresh();
}

void McuButtonEditor::refresh()
{
    const McuSelection shown = mcuSelection(midi_ ? midi_() : Midi{});
    {
        const QSignalBlocker block(picker_);
        // Rows are found by their text, so their order does not matter. A label that is in no row
        // gives -1, which leaves the picker without a selection.
        picker_->setCurrentIndex(picker_->findText(QString::fromStdString(shown.label)));
    }
    // A fixed button has no strip, so the whole stepper row is hidden and keeps its last value
    // unseen.
    form_->setRowVisible(strip_, !shown.fixed);
    if (!shown.fixed) {
        strip_->setValue(shown.strip);
        strip_->setLabel(QString::number(shown.strip) + QStringLiteral(" 本目"));
    }
}

} // namespace corvane
