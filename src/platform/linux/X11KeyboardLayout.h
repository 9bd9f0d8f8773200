#pragma once
#include "platform/KeyboardLayout.h"

#include <memory>
#include <string>

namespace corvane {

// The keyboard layout of an X display: a keycode's first (unshifted) keysym, read backwards
// through the injector's table of macOS key codes to keysyms, so a recorded key is injected
// again as the same key. The keymap is asked for at each lookup, so a layout switch counts at
// once. Without a display every lookup gives none.
class X11KeyboardLayout final : public KeyboardLayout {
public:
    // `display` names the X display; empty uses $DISPLAY.
    explicit X11KeyboardLayout(const std::string& display = {});
    ~X11KeyboardLayout() override;
    X11KeyboardLayout(const X11KeyboardLayout&) = delete;
    X11KeyboardLayout& operator=(const X11KeyboardLayout&) = delete;

    bool hasDisplay() const;
    std::optional<std::uint16_t> keyCodeForScanCode(std::uint32_t scanCode) const override;

    // The macOS key code whose injected keysym is `keysym`; none for a keysym the injector's
    // table lacks. Letters are found by their lower-case keysym, as a keymap's first column
    // holds them.
    static std::optional<std::uint16_t> keyCodeForKeysym(unsigned long keysym);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
