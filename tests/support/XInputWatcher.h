#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

// A second X client on $DISPLAY: a window that holds the keyboard focus and the pointer and
// records the key and button events it receives, to check what injected input really arrives.
class XInputWatcher {
public:
    struct Event {
        enum class Type { keyPress, keyRelease, buttonPress, buttonRelease } type;
        std::string keysym; // the key's unshifted keysym name ("a", "Shift_L"); empty for buttons
        std::string text;   // the character the key types with its modifiers, UTF-8; may be empty
        unsigned state = 0; // X modifier state when the event happened
        unsigned button = 0;
        unsigned keycode = 0;
    };

    XInputWatcher();
    ~XInputWatcher();
    XInputWatcher(const XInputWatcher&) = delete;
    XInputWatcher& operator=(const XInputWatcher&) = delete;

    // True once the window is mapped and has the focus.
    bool ready() const;
    // Collects events until `count` more have arrived or `timeout` has passed; returns them.
    std::vector<Event> waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Collects events until `done` holds for them or `timeout` has passed; returns them.
    std::vector<Event> waitUntil(const std::function<bool(const std::vector<Event>&)>& done,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything that arrives within `quiet` (for checking that nothing more came).
    std::vector<Event> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));
    // The characters typed by the key presses among `events`.
    static std::string typed(const std::vector<Event>& events);
    // Short text of an event for assertions: "+a", "-Shift_L", "+button1", "-button4".
    static std::string describe(const Event& e);
    static std::vector<std::string> describe(const std::vector<Event>& events);

    static constexpr unsigned shiftMask = 1, controlMask = 4;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane::test
