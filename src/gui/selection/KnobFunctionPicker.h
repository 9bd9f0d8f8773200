#pragma once
// "機能": what a fader or knob is for. The choice is read from the control's target; choosing a
// row rewrites the control the picker was made for in one edit (the row shown keeps what is
// set and fills in only what is missing).

#include "editor/SettingsModel.h"
#include "model/PadConfig.h"
#include "toolbox/KnobFunction.h"

#include <QComboBox>

namespace corvane {

class KnobFunctionPicker : public QComboBox {
    Q_OBJECT
public:
    KnobFunctionPicker(SettingsModel& model, PadConfig::Control control, QWidget* parent = nullptr);

    // The control as the inspector last read it; shows its function without writing.
    void setControl(PadConfig::Control control);
    KnobFunction shown() const;
    // What a user's choice of a row does.
    void choose(KnobFunction function);

private:
    SettingsModel& model_;
    PadConfig::Control control_;
    // Where that control lies when the picker is made: choices made later still go there.
    std::optional<SettingsModel::ControlRef> ref_;
};

} // namespace corvane
