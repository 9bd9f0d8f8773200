#pragma once
// A Mackie Control button chosen by its DAW operation (and strip, for the buttons every strip
// has). Only the note number (`controller`) is ever written; what is shown is read from it.

#include "model/PadConfig.h"
#include "toolbox/MidiButtons.h"

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QFormLayout;
class QLabel;

namespace corvane {

class NumberStepper;

class McuButtonEditor : public QWidget {
    Q_OBJECT
public:
    using Midi = PadConfig::MidiCC;

    McuButtonEditor(std::function<Midi()> midi, std::function<void(Midi)> setMidi, std::string portName,
                    QWidget* parent = nullptr);

    void refresh();

    static QString helpText(const std::string& portName);
    // The row and strip a stored note reads as (see MidiButtons.h).
    static McuSelection selection(const PadConfig::MidiCC& midi) { return mcuSelection(midi); }

    QComboBox* buttonPicker() const { return picker_; }
    NumberStepper* stripStepper() const { return strip_; }
    QLabel* help() const { return help_; }

private:
    void writeController(std::int64_t controller);

    std::function<Midi()> midi_;
    std::function<void(Midi)> setMidi_;
    QFormLayout* form_;
    QComboBox* picker_;
    NumberStepper* strip_;
    QLabel* help_;
};

} // namespace corvane
