#pragma once
#include "control/SessionId.h"
#include "model/PadConfig.h"
#include "model/StatusValue.h"
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class EventInjector;
class MackieControl;
class MIDIOut;
class OBSClient;
class SystemControl;

// Carries out what a pad's control asks for: press, release, value and step of every control
// kind, each action through the injector, the system operations, OBS, the MIDI source or the
// Mackie Control surface. Keeps the toggle states, the last fader positions, the relative MIDI
// dial values and the volume before a volume preset was pressed. One per process, main thread
// only.
class ActionRunner {
public:
    // Status key prefix of a toggle control's state as pads see it.
    static constexpr std::string_view kToggleStatusPrefix = "toggle.";
    // `toggles` prefix of an alternating shortcut's state; internal, never shown to pads.
    static constexpr std::string_view kKeysTogglePrefix = "keys.";
    // A volume preset held at least this long puts the volume back and remembers it instead.
    static constexpr std::chrono::milliseconds kRememberPress{800};
    // A full fader travel without a target repeats its action this many times.
    static constexpr int kFaderSteps = 20;
    // Repetitions of one value change or dial step are capped at this.
    static constexpr int kMaxRepeats = 20;
    // Pixels scrolled per dial step, and per full fader travel.
    static constexpr double kScrollPerStep = 40;
    static constexpr double kScrollPerTravel = 1500;
    // Macro step delay when a step gives none.
    static constexpr std::chrono::milliseconds kDefaultStepDelay{30};
    // Dial step counts beyond this change nothing further (MIDI values saturate at 0...127,
    // scrolling far sooner) and are cut to it so that no arithmetic on them can overflow.
    static constexpr std::int64_t kMaxSteps = 1'000'000;

    struct PreVolPress {
        std::chrono::milliseconds at;
        float before = 0;
    };

    // `midi` and `mackie` are the process's MIDI source and Mackie Control surface.
    ActionRunner(EventInjector& injector, OBSClient& obs, SystemControl& system, MIDIOut& midi,
                 MackieControl& mackie, const Clock& clock, Scheduler& scheduler);
    ~ActionRunner();
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // A control was pressed / released.
    void press(const PadConfig::Control& control, SessionId session);
    void release(const PadConfig::Control& control, SessionId session);
    // Lets go of everything the session's controls keep down: its connection ended or fell silent.
    void releaseSession(SessionId session);
    // A control that has left the configuration was released: lets go of whatever it keeps down
    // for the session (a held shortcut, a note, the keys of repeated steps).
    void releaseRemoved(const std::string& controlId, SessionId session);
    // A fader or knob moved to `value` (0...1, clamped).
    void setValue(const PadConfig::Control& control, double value, SessionId session);
    // A dial turned by a signed number of steps.
    void step(const PadConfig::Control& control, std::int64_t steps, SessionId session);

    // Executes one action. `hold` means the control stays down until a release follows; only
    // MIDI notes and Mackie Control buttons look at it (they are released at once otherwise).
    void run(const PadConfig::Action& action, const std::optional<std::string>& controlId, SessionId session,
             bool hold);
    // Runs the first step now and each further one after the previous step's delay.
    void runMacro(const std::vector<PadConfig::MacroStep>& steps, SessionId session);
    // Opens an existing file or folder or an http(s) address; anything else is logged.
    void openURL(const std::optional<std::string>& text);

    // Toggle control states by control id, and alternating shortcut states under "keys." + id.
    const std::map<std::string, bool>& toggles() const { return toggles_; }
    const std::map<std::string, std::int64_t>& midiValues() const { return midiValues_; }
    const std::map<std::string, double>& lastValue() const { return lastValue_; }
    const std::map<std::string, PreVolPress>& preVolPress() const { return preVolPress_; }

    // After a long press of a volume preset: the control and the percent it now stands for.
    std::function<void(const std::string& controlId, std::int64_t percent)> onRemember;
    // After a toggle press and a volume preset: the status changed, and the server works it out
    // anew and pushes it at once.
    std::function<void()> onStatus;
    // An activity line (without its time).
    std::function<void(const std::string&)> log;

private:
    // What a control holds for a session until it is released: the actions its presses ran
    // that keep something down, and the keys that its repeated decrease/increase keep down.
    struct Held {
        std::vector<PadConfig::Action> pressed;
        std::vector<PadConfig::KeyStroke> repeated;
    };
    using HeldKey = std::pair<SessionId, std::string>;

    void runSystem(const PadConfig::Action& action);
    void runMidi(const PadConfig::MidiCC& midi, bool hold);
    // Takes copies: running may call out to the owner, which may replace the configuration.
    void repeat(std::string controlId, PadConfig::Action action, std::int64_t times, SessionId session);
    void runMacroFrom(std::shared_ptr<const std::vector<PadConfig::MacroStep>> steps, std::size_t index,
                      SessionId session);
    // Lets go of what the action keeps down: held keys, a MIDI note or a Mackie Control button.
    void releaseHeld(const PadConfig::Action& action, SessionId session);
    void releaseKeys(const PadConfig::KeyStroke& keys, SessionId session);
    void letGo(const Held& held, SessionId session);
    void say(const std::string& line) const;

    EventInjector& injector_;
    OBSClient& obs_;
    SystemControl& system_;
    MIDIOut& midi_;
    MackieControl& mackie_;
    const Clock& clock_;
    Scheduler& scheduler_;

    std::map<std::string, bool> toggles_;
    std::map<std::string, std::int64_t> midiValues_;
    std::map<std::string, double> lastValue_;
    std::map<std::string, PreVolPress> preVolPress_;
    std::map<HeldKey, Held> held_;

    // Scheduled macro steps hold this weakly and are dropped once the runner is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace corvane
