#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Modifier flags carried by every injected event, as the pads know them.
using EventFlags = std::uint64_t;

namespace eventFlag {
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags option = 0x80000;
inline constexpr EventFlags command = 0x100000;
} // namespace eventFlag

// The media and system keys by their key numbers, as pads and InputSink::systemKey know them.
namespace systemKeyNumber {
inline constexpr int volumeUp = 0;
inline constexpr int volumeDown = 1;
inline constexpr int brightnessUp = 2;
inline constexpr int brightnessDown = 3;
inline constexpr int mute = 7;
inline constexpr int playPause = 16;
inline constexpr int next = 17;
inline constexpr int previous = 18;
} // namespace systemKeyNumber

// Where synthetic input goes. Key codes are macOS virtual key codes (what pads send); a backend
// maps them to its own keys. Each event is to be seen with exactly the modifiers of its flags.
class InputSink {
public:
    virtual ~InputSink() = default;

    // Whether injected input can reach the desktop.
    virtual bool trusted() = 0;

    // What keeps injected input from the desktop, when the backend can tell.
    enum class Obstacle { noDisplay, noXTest };
    virtual std::optional<Obstacle> obstacle() { return std::nullopt; }

    // An ordinary (non-modifier) key pressed or released.
    virtual void key(std::uint16_t keyCode, bool down, EventFlags flags) = 0;
    // A modifier key (left control 59, option 58, shift 56, command 55) pressed or released;
    // `flags` are the ones in force after the change.
    virtual void modifier(std::uint16_t keyCode, bool down, EventFlags flags) = 0;
    // Types `chunk` (UTF-8) as Unicode key presses without modifiers, as far as it goes without
    // waiting; returns how many bytes of it went out, whole characters. When that is less than
    // its size, the rest may be offered again after textPause().
    virtual std::size_t text(const std::string& chunk) = 0;
    virtual std::chrono::milliseconds textPause() { return std::chrono::milliseconds(0); }
    // A mouse button at the pointer: 0 left, 1 right, 2 middle, higher numbers further buttons.
    // `clickState` counts the clicks of a multiple click (1 for a single click).
    virtual void mouseButton(int button, bool down, int clickState, EventFlags flags) = 0;
    // One scroll by whole pixels: `vertical` positive scrolls up, `horizontal` positive left.
    virtual void scroll(std::int32_t vertical, std::int32_t horizontal, EventFlags flags) = 0;
    // A media or system key by its key number (systemKeyNumber), without modifiers.
    virtual void systemKey(int keyNumber, bool down) = 0;
};

} // namespace corvane
