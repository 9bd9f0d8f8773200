#pragma once
// The fixed catalogue of knob and fader looks, and the rules that pick a control's look.

#include "model/PadConfig.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct PadStyle {
    std::string id;   // also the prefix of the style's artwork resources
    PadConfig::ControlKind kind = PadConfig::ControlKind::knob;
    std::string name; // shown by the style picker
    double rotorSize = 0; // rotor side on a 512-unit canvas

    bool operator==(const PadStyle&) const = default;

    // Knob rows then fader rows, in catalogue order; built once.
    static const std::vector<PadStyle>& all();
    static const std::vector<PadStyle>& knobs();
    static const std::vector<PadStyle>& faders();

    // Faders get the fader looks, knobs and dials the knob looks, every other kind none.
    static const std::vector<PadStyle>& styles(PadConfig::ControlKind kind);
    // The first style with exactly that id.
    static std::optional<PadStyle> style(const std::optional<std::string>& id);
    static std::optional<PadStyle> defaultStyle(PadConfig::ControlKind kind);
    // The control's own style when its kind offers it, otherwise the kind's default.
    static std::optional<PadStyle> resolved(const PadConfig::Control& control);
};

} // namespace corvane
