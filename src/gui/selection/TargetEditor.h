#pragma once
// Where a fader's or knob's value goes: the kind picker "行き先" (where shown), the OBS input's
// name, the MIDI control change, or the DAW strip. It holds no copy of the target: it reads the
// binding at every refresh and writes each change through it at once.

#include "editor/SettingsModel.h"
#include "model/PadConfig.h"
#include "toolbox/TargetChange.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace corvane {

class MidiEditor;
class NumberStepper;

// Read and write access to one optional value target held by someone else.
struct TargetBinding {
    std::function<OptionalTarget()> get;
    std::function<void(OptionalTarget)> set;

    OptionalTarget read() const { return get ? get() : OptionalTarget(); }
    void write(OptionalTarget target) const
    {
        if (set)
            set(std::move(target));
    }

    // The target of the control at `ref`, whatever is selected when a write lands; absent once
    // that control is gone, and a write then changes nothing.
    static TargetBinding control(SettingsModel& model, SettingsModel::ControlRef ref);
    // A target the caller owns (a working copy); `changed` runs after each write.
    static TargetBinding of(OptionalTarget& target, std::function<void()> changed = {});
};

class TargetEditor : public QWidget {
    Q_OBJECT
public:
    // The virtual ports the help texts name.
    struct Ports {
        std::string midi;
        std::string mackie;
    };

    TargetEditor(TargetBinding target, std::vector<std::string> inputs, bool allowNone, bool showKind,
                 std::function<void(int)> onStrip, Ports ports, QWidget* parent = nullptr);

    // Reads the target again; nothing is built anew.
    void refresh();
    // The OBS input names offered for picking.
    void setInputs(std::vector<std::string> inputs);

    // The help text under the strip stepper.
    static QString stripHelp(const std::string& mackiePortName);

    // Parts, for tests.
    QComboBox* kindPicker() const { return kind_; }
    QLineEdit* inputField() const { return input_; }
    QComboBox* inputPicker() const { return inputs_; }
    MidiEditor* midiEditor() const { return midi_; }
    NumberStepper* stripStepper() const { return strip_; }
    QLabel* stripHelpLabel() const { return stripHelp_; }
    // Whether the row holding that widget is shown.
    bool rowShown(QWidget* row) const;

signals:
    // After every write through the binding.
    void written();

private:
    void refreshOwnKindRow(const OptionalTarget& target);
    void write(OptionalTarget target);
    void setRowShown(QWidget* row, bool shown);

    TargetBinding target_;
    std::vector<std::string> inputNames_;
    bool allowNone_;
    std::function<void(int)> onStrip_;
    QFormLayout* form_;
    QComboBox* kind_ = nullptr;
    QLineEdit* input_ = nullptr;
    QComboBox* inputs_ = nullptr;
    MidiEditor* midi_ = nullptr;
    NumberStepper* strip_ = nullptr;
    QLabel* stripHelp_ = nullptr;
};

} // namespace corvane
