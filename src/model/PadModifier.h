#pragma once
#include "model/Enum.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Modifier keys, always listed in this order.
enum class PadModifier { control, option, shift, command };

template <>
struct EnumNames<PadModifier> {
    static constexpr std::array<std::string_view, 4> names{"control", "option", "shift", "command"};
};

namespace padModifier {
std::uint16_t keyCode(PadModifier m);      // left-hand macOS key codes 59, 58, 56, 55
std::string symbol(PadModifier m);         // ⌃ ⌥ ⇧ ⌘
std::optional<PadModifier> fromKeyCode(std::uint16_t code);
PadModifier decode(const Json& v);         // strict
PadModifier decode(const json::Node& v);
} // namespace padModifier

} // namespace corvane
