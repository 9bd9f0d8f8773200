/*
 * Builds bindings over an action kept elsewhere: `get` copies it out and `set` puts a whole one
 * back, so an edit works on a copy that counts once it is written. Both factories capture
 * references, so the model or the action must outlive the binding.
 */
#include "gui/selection/ActionBinding.h"

#include "editor/SettingsModel.h"

namespace corvane {

bool ActionBinding::edit(const std::function<void(PadConfig::Action&)>& change) const
{
    Action action = read();
    if (!action)
        return false;
    change(*action);
    write(std::move(action));
    return true;
}

ActionBinding ActionBinding::control(SettingsModel& model, SettingsModel::ControlRef ref, Slot slot)
{
    ActionBinding b;
    // Looks the control up at each call, so no pointer into the model is kept between calls.
    b.get = [&model, ref, slot]() -> Action {
        const PadConfig::Control* control = model.controlAt(ref);
        return control ? ((*control).*slot).toOptional() : Action();
    };
    b.set = [&model, ref, slot](Action action) {
        model.updateControlAt(ref, [&](PadConfig::Control& c) { c.*slot = std::move(action); });
    };
    return b;
}

ActionBinding ActionBinding::of(Boxed<PadConfig::Action>& action, std::function<void()> changed)
{
    ActionBinding b;
    b.get = [&action] { return action.toOptional(); };
    b.set = [&action, changed = std::move(changed)](Action value) {
        action = std::move(value);
        if (changed)
            changed();
    };
    return b;
}

} // namespace corvane
