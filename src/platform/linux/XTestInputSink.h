#pragma once
#include "platform/Clock.h"
#include "platform/InputSink.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane {

// Synthetic input on an X display through the XTEST extension. macOS key codes are mapped to X
// keysyms by our own table and then to the keys of the current keyboard layout; a symbol the
// layout lacks is bound for the moment to a keycode the layout leaves unused, as X input tools
// do. Typed text is typed in the active group, with Caps Lock reckoned with, so that each
// character arrives as it was sent. Modifiers: control = Control, option = Alt, shift = Shift,
// command = Super.
// Without a display (or without XTEST) nothing is sent and trusted() is false.
class XTestInputSink final : public InputSink {
public:
    // `display` names the X display; empty uses $DISPLAY. `clock` times the reuse of borrowed
    // keycodes.
    explicit XTestInputSink(const std::string& display = {}, const Clock& clock = systemClock());
    // Lets go of every key it still holds down and gives borrowed keycodes back (after at most a
    // second's wait for what they typed to be read).
    ~XTestInputSink() override;
    XTestInputSink(const XTestInputSink&) = delete;
    XTestInputSink& operator=(const XTestInputSink&) = delete;

    bool trusted() override;
    std::optional<Obstacle> obstacle() override;
    void key(std::uint16_t keyCode, bool down, EventFlags flags) override;
    void modifier(std::uint16_t keyCode, bool down, EventFlags flags) override;
    // Stops before a character that needs a borrowed keycode while each is still waiting for
    // what it last typed to be read (see textPause); never waits itself.
    std::size_t text(const std::string& chunk) override;
    std::chrono::milliseconds textPause() override;
    void mouseButton(int button, bool down, int clickState, EventFlags flags) override;
    void scroll(std::int32_t vertical, std::int32_t horizontal, EventFlags flags) override;
    void systemKey(int keyNumber, bool down) override;

    // The X keysym a macOS virtual key code stands for; absent for codes without one.
    static std::optional<unsigned long> keysymForKeyCode(std::uint16_t keyCode);
    // The X keysym of a media or system key number; absent for other numbers.
    static std::optional<unsigned long> keysymForSystemKey(int keyNumber);
    // Pixels of scrolling that make one wheel step (X scrolls by steps, not pixels).
    static constexpr int pixelsPerWheelStep = 40;
    // Wheel steps sent for one scroll at the most.
    static constexpr int maxWheelStepsPerScroll = 100;

    // How many times the keyboard map was read from the server (for tests of keeping it).
    int keymapReads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
