/*
 * Fills a combo box with the knob functions, each row carrying its raw value as data, and keeps
 * the shown row in step with the control's current function. A user's choice goes from the row's
 * data to choose, which reads the control from the model again instead of using the copy held
 * here. setControl replaces that copy and moves the row without touching the model.
 */
#include "gui/selection/KnobFunctionPicker.h"

#include "editor/SettingsModel.h"

#include <QSignalBlocker>

namespace corvane {

KnobFunctionPicker::KnobFunctionPicker(SettingsModel& model, PadConfig::Control control, QWidget* parent)
    : QComboBox(parent), model_(model), control_(std::move(control)), ref_(model.refOnCurrentPage(control_.id))
{
    setAccessibleName(QStringLiteral("機能"));
    for (KnobFunction f : kKnobFunctions)
        addItem(QString::fromStdString(knobFunctionLabel(f)), QString::fromStdString(knobFunctionRawValue(f)));
    // Only a user's choice writes: showing a control never does.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (auto f = knobFunctionFromRawValue(itemData(index).toString().toStdString()))
            choose(*f);
    });
    setControl(control_);
}

void KnobFunctionPicker::setControl(PadConfig::Control control)
{
    control_ = std::move(control);
    const int index = findData(QString::fromStdString(knobFunctionRawValue(currentKnobFunction(control_))));
    if (index != currentIndex()) {
        const QSignalBlocker block(this);
        setCurrentIndex(index);
    }
}

KnobFunction KnobFunctionPicker::shown() const
{
    return knobFunctionFromRawValue(currentData().toString().toStdString()).value_or(KnobFunction::shortcuts);
}

void KnobFunctionPicker::choose(KnobFunction function)
{
    if (!ref_)
        return;
    const PadConfig::Control* control = model_.controlAt(*ref_);
    if (!control)
        return;
    // The function is applied to a copy first, so a choice that leaves the control equal causes no
    // model update.
    PadConfig::Control chosen = *control;
    chooseKnobFunction(chosen, function);
    if (chosen != *control)
        model_.updateControlAt(*ref_, [&](PadConfig::Control& c) { c = std::move(chosen); });
}

} // namespace corvane
