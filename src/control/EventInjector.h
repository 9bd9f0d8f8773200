#pragma once
#include "control/SessionId.h"
#include "model/MediaKey.h"
#include "model/PadModifier.h"
#include "platform/Clock.h"
#include "platform/InputSink.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class Workspace;
struct PadEvent;

// Turns pad requests into synthetic input: taps with modifiers, keys and modifiers held per
// pad connection (so several pads can hold modifiers without releasing each other's), typed
// text, clicks, scrolling and media keys. One per process, main thread only.
class EventInjector {
public:
    EventInjector(InputSink& sink, Workspace& workspace, const Clock& clock, Scheduler& scheduler);
    ~EventInjector();
    EventInjector(const EventInjector&) = delete;
    EventInjector& operator=(const EventInjector&) = delete;

    // Sum of the modifiers' event flags; 0 for none.
    static EventFlags flags(const std::set<PadModifier>& modifiers);
    // Every modifier any connection holds.
    std::set<PadModifier> allHeldModifiers() const;

    // Reports missing permission for injected input through onUntrusted, at most once per 10 s.
    // Injection goes on either way.
    void checkTrust();

    // Presses the requested modifiers nobody holds, taps the key, releases those modifiers.
    void tap(std::uint16_t keyCode, const std::vector<PadModifier>& modifiers);
    // Presses and holds a key or modifier for the session. For an ordinary key, `modifiers`
    // only add their flags to this one event.
    void keyDown(std::uint16_t keyCode, const std::vector<PadModifier>& modifiers, SessionId session);
    // Releases a key or modifier of the session (an ordinary key's release is always posted).
    void keyUp(std::uint16_t keyCode, SessionId session);
    // Releases everything the session holds, keys before modifiers, and forgets the session;
    // text it still has waiting to be typed is dropped.
    void releaseAll(SessionId session);

    // Types text for the session in chunks of at most 20 UTF-16 units, cut only between whole
    // characters, at most kMaxTypedCharacters of it; returns how many characters were left out.
    // Typing never waits on the event loop: what the sink cannot take at once, and whatever goes
    // beyond kChunksPerTurn, is typed from a queue on timers, in order, after earlier text.
    std::size_t type(const std::string& text, SessionId session);
    // Whether text is waiting to be typed.
    bool typing() const { return !typing_.empty(); }
    // Clicks `count` times (at least once) at the pointer; see InputSink::mouseButton.
    void click(int button, int count);
    // One pixel scroll; positive dy scrolls up, positive dx scrolls left.
    void scroll(double dx, double dy);
    // Presses and releases a media or system key by its key number.
    void postSystemKey(int keyNumber);

    // Applies one raw input message of a pad (keys, text, media, scroll, release); other kinds
    // (opening an application is the system control's) do nothing.
    void handle(const PadEvent& event, SessionId session);

    // The held entries per session; a session's entry stays (possibly empty) until releaseAll.
    const std::map<SessionId, std::set<PadModifier>>& heldModifiers() const { return heldModifiers_; }
    const std::map<SessionId, std::set<std::uint16_t>>& heldKeys() const { return heldKeys_; }

    // Set by the owner; called when key input is attempted without permission.
    std::function<void()> onUntrusted;

    // Text chunks as `type` sends them.
    static std::vector<std::string> textChunks(const std::string& text);
    // Largest scroll amount passed on, in pixels either way; larger ones are cut to it.
    static constexpr double maxScrollPixels = 100'000;
    // Characters one text types at the most.
    static constexpr std::size_t kMaxTypedCharacters = 4096;
    // Chunks typed in one turn of the event loop before others get theirs.
    static constexpr int kChunksPerTurn = 10;

private:
    struct Typing {
        SessionId session;
        std::deque<std::string> chunks;
    };
    // Types from the queue until the sink needs a pause or the turn is used up.
    void typeQueued();
    void scheduleTyping(std::chrono::milliseconds delay);

    InputSink& sink_;
    Workspace& workspace_;
    const Clock& clock_;
    Scheduler& scheduler_;
    std::deque<Typing> typing_;
    Scheduler::Token typingToken_ = 0;
    std::map<SessionId, std::set<PadModifier>> heldModifiers_;
    std::map<SessionId, std::set<std::uint16_t>> heldKeys_;
    std::optional<std::chrono::milliseconds> lastUntrustedNotice_; // absent: never
};

// The system key number of a media key.
int mediaKeyNumber(MediaKey key);

} // namespace corvane
