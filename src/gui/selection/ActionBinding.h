#pragma once
// Read and write access to one optional action held by someone else (a slot of the selected
// control, a tool's working copy, a macro step), so one editor serves them all.

#include "editor/SettingsModel.h"
#include "model/PadConfig.h"

#include <functional>
#include <optional>

namespace corvane {

struct ActionBinding {
    using Action = std::optional<PadConfig::Action>;
    using Slot = Boxed<PadConfig::Action> PadConfig::Control::*;

    std::function<Action()> get;
    std::function<void(Action)> set;

    Action read() const { return get ? get() : Action(); }
    void write(Action action) const
    {
        if (set)
            set(std::move(action));
    }
    // Changes fields of the present action and stores it; dropped (false) while it is absent.
    bool edit(const std::function<void(PadConfig::Action&)>& change) const;

    // A slot of the control at `ref`, whatever is selected when a write lands; absent once that
    // control is gone, and a write then changes nothing.
    static ActionBinding control(SettingsModel& model, SettingsModel::ControlRef ref, Slot slot);
    // An action the caller owns (a working copy); `changed` runs after each write.
    static ActionBinding of(Boxed<PadConfig::Action>& action, std::function<void()> changed = {});
};

} // namespace corvane
