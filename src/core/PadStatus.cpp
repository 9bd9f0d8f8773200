#include "core/PadStatus.h"

#include "control/ActionRunner.h"

#include <string_view>

namespace corvane::padStatus {

namespace {

StatusValue on(bool value)
{
    StatusValue v;
    v.on = value;
    return v;
}

} // namespace

StatusMap build(const Sources& s)
{
    StatusMap out;
    if (s.obs.connected) {
        out["obs.recording"] = on(s.obs.recording);
        out["obs.recordPaused"] = on(s.obs.recordPaused);
        out["obs.streaming"] = on(s.obs.streaming);
        out["obs.virtualCam"] = on(s.obs.virtualCam);
        if (s.obs.micMuted)
            out["obs.mic"] = on(!*s.obs.micMuted);
        if (s.obs.desktopMuted)
            out["obs.desktop"] = on(!*s.obs.desktopMuted);
        StatusValue scene;
        scene.text = s.obs.scene;
        out["obs.scene"] = scene;
        for (const auto& name : s.obs.scenes)
            out["obs.scene." + name] = on(s.obs.scene == name);
        for (const auto& [input, muted] : s.obs.muted)
            out["obs.mute." + input] = on(muted);
    }
    if (s.volume) {
        StatusValue v;
        v.value = static_cast<double>(*s.volume);
        out["system.volume"] = v;
    }
    if (s.muted)
        out["system.muted"] = on(*s.muted);
    for (const auto& [key, state] : s.toggles)
        if (!key.starts_with(ActionRunner::kKeysTogglePrefix))
            out[std::string(ActionRunner::kToggleStatusPrefix) + key] = on(state);
    for (const auto& [key, value] : s.mackie)
        out[key] = value;
    return out;
}

StatusMap changes(const StatusMap& last, const StatusMap& current)
{
    StatusMap out;
    for (const auto& [key, value] : current) {
        auto it = last.find(key);
        if (it == last.end() || !(it->second == value))
            out[key] = value;
    }
    for (const auto& [key, value] : last)
        if (!current.count(key))
            out[key] = StatusValue{};
    return out;
}

} // namespace corvane::padStatus
