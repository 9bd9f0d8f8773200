#pragma once
// A MIDI message for a DAW to learn: control change or note, channel, number and, for buttons,
// the value or velocity sent. It holds no copy: it reads the record its owner hands in (with the
// owner's default for an absent one) and writes the whole record on every change.

#include "model/PadConfig.h"
#include "toolbox/MidiButtons.h"

#include <QWidget>

#include <functional>
#include <string>

class QAbstractButton;
class QLabel;

namespace corvane {

class NumberStepper;

class MidiEditor : public QWidget {
    Q_OBJECT
public:
    using Midi = PadConfig::MidiCC;

    MidiEditor(std::function<Midi()> midi, std::function<void(Midi)> setMidi, bool showValue,
               std::string portName, QWidget* parent = nullptr);

    // Reads the record again.
    void refresh();
    // Whether the owner holds a record at all; while it does not, choosing the segment shown
    // stores the record shown.
    void setHasRecord(std::function<bool()> hasRecord) { hasRecord_ = std::move(hasRecord); }

    // The help text naming the virtual MIDI port.
    static QString helpText(const std::string& portName);
    // "C3" for note 60 (see MidiButtons.h).
    static std::string noteName(std::int64_t note) { return corvane::noteName(note); }

    // Parts, for tests.
    QAbstractButton* ccButton() const { return cc_; }
    QAbstractButton* noteButton() const { return note_; }
    NumberStepper* channelStepper() const { return channel_; }
    NumberStepper* numberStepper() const { return number_; }
    NumberStepper* valueStepper() const { return value_; }
    QLabel* help() const { return help_; }

private:
    void change(const std::function<void(Midi&)>& edit);

    std::function<Midi()> midi_;
    std::function<void(Midi)> setMidi_;
    std::function<bool()> hasRecord_;
    bool showValue_;
    QAbstractButton* cc_ = nullptr;
    QAbstractButton* note_ = nullptr;
    NumberStepper* channel_ = nullptr;
    NumberStepper* number_ = nullptr;
    NumberStepper* value_ = nullptr;
    QLabel* help_ = nullptr;
};

} // namespace corvane
