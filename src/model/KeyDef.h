#pragma once
#include "model/PadModifier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// One row of the fixed key table: a name and a macOS virtual key code.
struct KeyDef {
    std::string name;
    std::uint16_t code = 0;

    bool operator==(const KeyDef&) const = default;

    // The 77 rows, in table order; built once.
    static const std::vector<KeyDef>& all();
    static constexpr std::uint16_t kBackSpace = 51;

    // The key's name as windows show it: the table's, but "BackSpace" for 51 (the table's
    // "Delete"), "Print" for 105 (the injector's Print key), else "#" and the decimal code.
    static std::string nameForCode(std::uint16_t code);
    // Modifier symbols in the fixed order, each once, then the key's name.
    static std::string label(std::uint16_t code, const std::vector<PadModifier>& modifiers);
};

} // namespace corvane

template <>
struct std::hash<corvane::KeyDef> {
    std::size_t operator()(const corvane::KeyDef& k) const noexcept
    {
        return std::hash<std::string>()(k.name) * 31 + k.code;
    }
};
