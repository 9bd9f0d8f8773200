#pragma once
#include <cstdint>
#include <optional>

namespace corvane {

// What the keys of the keyboard are, so that a key pressed in a window is named by the macOS
// key code the pads and the injector use, whatever the modifiers made of it (Shift+4 is still
// the key "4").
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The macOS key code of the key with this native scan code (an X keycode), read from the
    // key's unshifted symbol in the current layout. None when the key has no symbol, or one that
    // no macOS key code stands for.
    virtual std::optional<std::uint16_t> keyCodeForScanCode(std::uint32_t scanCode) const = 0;
};

} // namespace corvane
