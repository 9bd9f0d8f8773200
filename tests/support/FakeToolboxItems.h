#pragma once
// Toolbox items for editor tests: a few built-in items, custom tools and application files the
// test sets up, each made with a fresh control id as the toolbox makes them.

#include "editor/ToolboxItems.h"

#include <algorithm>
#include <map>

namespace corvane::test {

class FakeToolboxItems final : public ToolboxItems {
public:
    // Built-in ids; "obsScene:" + a name is made for each OBS scene offered.
    std::map<std::string, PadConfig::Control> builtIn;
    // Full "custom:" references.
    std::map<std::string, PadConfig::Control> custom;
    // Application files by their path.
    std::map<std::string, PadConfig::Control> apps;
    // The OBS scenes of the last built-in request.
    mutable std::vector<std::string> lastScenes;

    FakeToolboxItems()
    {
        builtIn.emplace("mute", button("Mute"));
        PadConfig::Control fader;
        fader.kind = PadConfig::ControlKind::fader;
        fader.title = "Volume";
        fader.target = PadConfig::ValueTarget{};
        builtIn.emplace("volumeFader", fader);
        PadConfig::Control knob;
        knob.kind = PadConfig::ControlKind::knob;
        knob.title = "Knob";
        builtIn.emplace("knob", knob);
    }

    static PadConfig::Control button(const std::string& title)
    {
        PadConfig::Control c;
        c.title = title;
        return c;
    }

    std::optional<PadConfig::Control> builtInControl(const std::string& id,
                                                     const std::vector<std::string>& obsScenes) const override
    {
        lastScenes = obsScenes;
        const std::string prefix = "obsScene:";
        if (id.rfind(prefix, 0) == 0) {
            auto name = id.substr(prefix.size());
            if (std::find(obsScenes.begin(), obsScenes.end(), name) == obsScenes.end())
                return std::nullopt;
            return fresh(button(name));
        }
        auto it = builtIn.find(id);
        return it == builtIn.end() ? std::nullopt : std::optional(fresh(it->second));
    }

    std::optional<PadConfig::Control> customControl(const std::string& ref) const override
    {
        auto it = custom.find(ref);
        return it == custom.end() ? std::nullopt : std::optional(fresh(it->second));
    }

    std::optional<PadConfig::Control> appControl(const QUrl& fileUrl) const override
    {
        auto it = apps.find(fileUrl.toLocalFile().toStdString());
        return it == apps.end() ? std::nullopt : std::optional(fresh(it->second));
    }

private:
    static PadConfig::Control fresh(PadConfig::Control c)
    {
        c.id = PadConfig::Control().id;
        if (c.children)
            for (auto& child : *c.children)
                child = fresh(child);
        return c;
    }
};

} // namespace corvane::test
