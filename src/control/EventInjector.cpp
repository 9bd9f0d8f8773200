/*
 * Turns key, text, mouse and scroll requests into events on the input sink, and remembers for each
 * session which keys and modifiers it holds. The flags sent with keys, clicks and scrolling come
 * from the modifiers of all sessions together, so a modifier held on one pad applies to a key from
 * another. Text takes its own path: it is cut into chunks, queued in typing_ and sent in turns,
 * with a timer between them when there is much of it or the sink needs a pause. releaseAll()
 * clears a session's keys, modifiers and unsent text.
 */
#include "control/EventInjector.h"

#include "model/Graphemes.h"
#include "model/PadEvent.h"
#include "platform/Workspace.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr std::chrono::milliseconds untrustedNoticeInterval{10'000};
// Counted in UTF-16 code units, the unit of QString sizes, not in characters or bytes.
constexpr int textChunkUnits = 20;

EventFlags flagOf(PadModifier m)
{
    switch (m) {
    case PadModifier::control: return eventFlag::control;
    case PadModifier::option: return eventFlag::option;
    case PadModifier::shift: return eventFlag::shift;
    case PadModifier::command: return eventFlag::command;
    }
    return 0;
}

// Rounds half away from zero to a pixel count; amounts that are not finite count as none.
std::int32_t scrollPixels(double v)
{
    // Has to come before the clamp, which lets NaN through, and NaN has no integer value to
    // convert to.
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, -EventInjector::maxScrollPixels, EventInjector::maxScrollPixels);
    return static_cast<std::int32_t>(std::round(v));
}

} // namespace

EventInjector::EventInjector(InputSink& sink, Workspace& workspace, const Clock& clock, Scheduler& scheduler)
    : sink_(sink), workspace_(workspace), clock_(clock), scheduler_(scheduler)
{
}

EventInjector::~EventInjector()
{
    // The timer's callback uses `this`, so it must not fire after the injector is gone.
    scheduler_.cancel(typingToken_);
}

EventFlags EventInjector::flags(const std::set<PadModifier>& modifiers)
{
    EventFlags f = 0;
    for (auto m : modifiers)
        f |= flagOf(m);
    return f;
}

// A modifier stays in the result as long as at least one session holds it.
std::set<PadModifier> EventInjector::allHeldModifiers() const
{
    std::set<PadModifier> all;
    for (const auto& [session, mods] : heldModifiers_)
        all.insert(mods.begin(), mods.end());
    return all;
}

void EventInjector::checkTrust()
{
    if (sink_.trusted())
        return;
    auto now = clock_.now();
    // Limits the notices to one per interval. Only the notice is held back: the callers send their
    // events either way.
    if (lastUntrustedNotice_ && now - *lastUntrustedNotice_ <= untrustedNoticeInterval)
        return;
    lastUntrustedNotice_ = now;
    if (onUntrusted)
        onUntrusted();
}

void EventInjector::tap(std::uint16_t keyCode, const std::vector<PadModifier>& modifiers)
{
    checkTrust();
    auto current = allHeldModifiers();
    std::vector<PadModifier> pressed;
    // Presses only the requested modifiers that no session holds. With shift held, a tap of shift
    // and command presses and releases command alone, and shift is still down afterwards. Walking
    // the fixed list also makes a modifier requested twice count once.
    for (auto m : allCases<PadModifier>())
        if (!current.count(m) && std::find(modifiers.begin(), modifiers.end(), m) != modifiers.end())
            pressed.push_back(m);

    for (auto m : pressed) {
        current.insert(m);
        sink_.modifier(padModifier::keyCode(m), true, flags(current));
    }
    sink_.key(keyCode, true, flags(current));
    sink_.key(keyCode, false, flags(current));
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) {
        // Removed before the event goes out, so a modifier's release no longer carries its own
        // flag, just as its press already does.
        current.erase(*it);
        sink_.modifier(padModifier::keyCode(*it), false, flags(current));
    }
}

void EventInjector::keyDown(std::uint16_t keyCode, const std::vector<PadModifier>& modifiers,
                            SessionId session)
{
    checkTrust();
    if (auto m = padModifier::fromKeyCode(keyCode)) {
        // Must be asked before the insert, which would make the answer yes every time. A modifier
        // that is already down is recorded for this session too, but sends no second event.
        bool alreadyDown = allHeldModifiers().count(*m) > 0;
        heldModifiers_[session].insert(*m);
        if (!alreadyDown)
            sink_.modifier(keyCode, true, flags(allHeldModifiers()));
        return;
    }
    heldKeys_[session].insert(keyCode);
    auto withRequested = allHeldModifiers();
    // The requested modifiers only add flags to this one event; they are not recorded as held and
    // send no events of their own.
    withRequested.insert(modifiers.begin(), modifiers.end());
    sink_.key(keyCode, true, flags(withRequested));
}

void EventInjector::keyUp(std::uint16_t keyCode, SessionId session)
{
    if (auto m = padModifier::fromKeyCode(keyCode)) {
        if (auto it = heldModifiers_.find(session); it != heldModifiers_.end())
            it->second.erase(*m);
        auto remaining = allHeldModifiers();
        // The modifier goes up only when the last session holding it lets go.
        if (!remaining.count(*m))
            sink_.modifier(keyCode, false, flags(remaining));
        return;
    }
    if (auto it = heldKeys_.find(session); it != heldKeys_.end())
        it->second.erase(keyCode);
    // Sent whether or not this session had the key recorded as down.
    sink_.key(keyCode, false, flags(allHeldModifiers()));
}

void EventInjector::releaseAll(SessionId session)
{
    // Unsent text is dropped. A timer that is already set stays, and simply finds a shorter queue.
    std::erase_if(typing_, [&](const Typing& t) { return t.session == session; });
    std::set<std::uint16_t> keys;
    if (auto it = heldKeys_.find(session); it != heldKeys_.end()) {
        keys = std::move(it->second);
        heldKeys_.erase(it);
    }
    // Keys go up while this session's modifiers still count, as they went down.
    for (auto k : keys)
        sink_.key(k, false, flags(allHeldModifiers()));

    std::set<PadModifier> mods;
    if (auto it = heldModifiers_.find(session); it != heldModifiers_.end()) {
        mods = std::move(it->second);
        // All of the session's modifiers leave the map before the loop, so what remains belongs to
        // other sessions, and a modifier they hold too stays down.
        heldModifiers_.erase(it);
    }
    for (auto m : mods) {
        auto remaining = allHeldModifiers();
        if (!remaining.count(m))
            sink_.modifier(padModifier::keyCode(m), false, flags(remaining));
    }
}

std::vector<std::string> EventInjector::textChunks(const std::string& text)
{
    std::vector<std::string> chunks;
    std::string chunk;
    qsizetype units = 0;
    for (auto& character : graphemes::split(text)) {
        auto size = QString::fromStdString(character).size();
        // A character is never cut; one longer than a chunk travels alone.
        if (units > 0 && units + size > textChunkUnits) {
            // Closes the chunk when the next character would not fit: with 19 units collected, a
            // character of 2 units makes 21, so it starts the next chunk.
            chunks.push_back(std::move(chunk));
            chunk.clear();
            units = 0;
        }
        chunk += character;
        units += size;
    }
    if (units > 0)
        chunks.push_back(std::move(chunk));
    return chunks;
}

std::size_t EventInjector::type(const std::string& text, SessionId session)
{
    std::size_t dropped = 0;
    std::string kept;
    const auto characters = graphemes::split(text);
    // The limit counts whole characters as split above, so the cut cannot fall inside one. The
    // beginning is kept, and the caller learns how many were left out.
    if (characters.size() > kMaxTypedCharacters) {
        dropped = characters.size() - kMaxTypedCharacters;
        for (std::size_t i = 0; i < kMaxTypedCharacters; ++i)
            kept += characters[i];
    }
    auto chunks = textChunks(dropped ? kept : text);
    if (chunks.empty())
        return dropped;
    typing_.push_back(Typing{session, std::deque<std::string>(chunks.begin(), chunks.end())});
    // Starts at once only if nothing is queued and no timer is set. Otherwise the text waits its
    // turn, so two texts do not mix.
    if (!typingToken_ && typing_.size() == 1)
        typeQueued(); // short texts go out at once, in step with the keys around them
    return dropped;
}

void EventInjector::scheduleTyping(std::chrono::milliseconds delay)
{
    typingToken_ = scheduler_.schedule(delay, [this] {
        // Cleared first, because typeQueued() may set a new timer and its token must not be
        // overwritten.
        typingToken_ = 0;
        typeQueued();
    });
}

void EventInjector::typeQueued()
{
    for (int turn = 0; !typing_.empty();) {
        Typing& front = typing_.front();
        // Checked before the turn limit, so a text that is finished does not cost another timer.
        if (front.chunks.empty()) {
            typing_.pop_front();
            continue;
        }
        // After kChunksPerTurn chunks the rest goes on through a timer without delay, which lets
        // the event loop do other work in between.
        if (turn++ == kChunksPerTurn) {
            scheduleTyping(std::chrono::milliseconds(0));
            return;
        }
        std::string& chunk = front.chunks.front();
        // The sink's count is compared in bytes of the chunk and capped at its size.
        const std::size_t typed = std::min(sink_.text(chunk), chunk.size());
        if (typed < chunk.size()) {
            // The keyboard needs a moment (a borrowed key code was used too recently): the rest
            // waits for a timer instead of holding up every other pad.
            chunk.erase(0, typed);
            // Waits at least 1 ms, so a sink that names no pause is not asked again without a
            // break.
            scheduleTyping(std::max(sink_.textPause(), std::chrono::milliseconds(1)));
            return;
        }
        front.chunks.pop_front();
    }
}

void EventInjector::click(int button, int count)
{
    auto f = flags(allHeldModifiers());
    int clicks = std::max(count, 1);
    // Each press and release pair carries its number in the series: a double click sends pair 1,
    // then pair 2. Counts below 1 still make one click.
    for (int i = 1; i <= clicks; ++i) {
        sink_.mouseButton(button, true, i, f);
        sink_.mouseButton(button, false, i, f);
    }
}

void EventInjector::scroll(double dx, double dy)
{
    // The sink takes the vertical amount first, the reverse of this method's parameters.
    sink_.scroll(scrollPixels(dy), scrollPixels(dx), flags(allHeldModifiers()));
}

void EventInjector::postSystemKey(int keyNumber)
{
    sink_.systemKey(keyNumber, true);
    sink_.systemKey(keyNumber, false);
}

void EventInjector::handle(const PadEvent& e, SessionId session)
{
    static const std::vector<PadModifier> none;
    switch (e.kind) {
    case PadEvent::Kind::keyDown:
        if (e.keyCode)
            keyDown(*e.keyCode, e.modifiers.value_or(none), session);
        break;
    case PadEvent::Kind::keyUp:
        if (e.keyCode)
            keyUp(*e.keyCode, session);
        break;
    case PadEvent::Kind::keyTap:
        if (e.keyCode)
            tap(*e.keyCode, e.modifiers.value_or(none));
        break;
    case PadEvent::Kind::text:
        type(e.text.value_or(std::string()), session);
        break;
    case PadEvent::Kind::media:
        if (e.media)
            postSystemKey(mediaKeyNumber(*e.media));
        break;
    case PadEvent::Kind::scroll:
        scroll(e.dx.value_or(0), e.dy.value_or(0));
        break;
    case PadEvent::Kind::releaseAll:
        releaseAll(session);
        break;
    // Events of other kinds are ignored here.
    default:
        break;
    }
}

int mediaKeyNumber(MediaKey key)
{
    switch (key) {
    case MediaKey::volumeUp: return systemKeyNumber::volumeUp;
    case MediaKey::volumeDown: return systemKeyNumber::volumeDown;
    case MediaKey::mute: return systemKeyNumber::mute;
    case MediaKey::playPause: return systemKeyNumber::playPause;
    case MediaKey::next: return systemKeyNumber::next;
    case MediaKey::previous: return systemKeyNumber::previous;
    }
    // Reached only by a value that none of the cases covers.
    return -1;
}

} // namespace corvane
