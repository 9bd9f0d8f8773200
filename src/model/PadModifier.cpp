#include "model/PadModifier.h"

namespace corvane::padModifier {

std::uint16_t keyCode(PadModifier m)
{
    switch (m) {
    case PadModifier::control: return 59;
    case PadModifier::option: return 58;
    case PadModifier::shift: return 56;
    case PadModifier::command: return 55;
    }
    return 0;
}

std::string symbol(PadModifier m)
{
    switch (m) {
    case PadModifier::control: return "\u2303";
    case PadModifier::option: return "\u2325";
    case PadModifier::shift: return "\u21E7";
    case PadModifier::command: return "\u2318";
    }
    return {};
}

std::optional<PadModifier> fromKeyCode(std::uint16_t code)
{
    for (auto m : allCases<PadModifier>())
        if (keyCode(m) == code)
            return m;
    return std::nullopt;
}

PadModifier decode(const Json& v) { return json::decodeStrict<PadModifier>(v); }
PadModifier decode(const json::Node& v) { return json::decodeStrict<PadModifier>(v); }

} // namespace corvane::padModifier
