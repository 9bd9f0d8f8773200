#pragma once
#include "platform/Backlight.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace corvane {

class SystemAudio;
class Workspace;
class LocalFiles;

// What actions do to the computer besides synthetic input: output volume and mute, display
// brightness, opening and quitting applications, and opening files and web addresses.
// Main thread only.
class SystemControl {
public:
    SystemControl(SystemAudio& audio, Backlight& backlight, Workspace& workspace, const LocalFiles& files);
    ~SystemControl();
    SystemControl(const SystemControl&) = delete;
    SystemControl& operator=(const SystemControl&) = delete;

    // Activity lines: why brightness cannot be changed (once per process), why an application
    // was not started.
    std::function<void(const std::string&)> log;

    // Default output volume 0 to 1, absent when it cannot be read.
    std::optional<float> readSystemVolume();
    // Clamped to 0...1; nothing when there is no output.
    void setSystemVolume(float level);
    std::optional<bool> readSystemMuted();
    void setSystemMuted(bool muted);

    // Whether the display brightness can be set (decided once per process).
    bool brightnessAvailable();
    // Clamped to 0...1; nothing when brightness cannot be set, and the first time that happens
    // one activity line says why.
    void setDisplayBrightness(float level);

    // Carries out a volume or brightness key (systemKeyNumber) itself: a step of kKeyStep up
    // or down, or mute on and off. False for any other key, which is the desktop's to handle.
    // Done here, not left to a media-key daemon, so the keys work on a desktop without one and
    // never twice where one runs.
    bool systemKey(int keyNumber);
    static constexpr float kKeyStep = 0.05f;

    // Asks every running instance of the application to quit; nothing when none runs.
    void quitApp(const std::string& bundleId);
    // Opens the application; when it is not installed, tries `name` instead.
    void openAppById(const std::string& bundleId, const std::optional<std::string>& name);
    // Opens an application by its name (desktop-entry id, shown name or program); an empty name
    // does nothing, and a failure is dropped.
    void openAppNamed(const std::string& name);

    // Opens an existing file or folder, or an http or https address. Anything else is refused
    // and the activity line that says so is returned; nothing is returned when it was opened.
    std::optional<std::string> openURL(const std::optional<std::string>& text);

    // Lower-case extensions of files that are never opened: scripts, installers, programs and
    // desktop entries.
    static const std::set<std::string>& blockedFileExtensions();

private:
    void brightnessFailed(Backlight::Fault fault);

    SystemAudio& audio_;
    Backlight& backlight_;
    Workspace& workspace_;
    const LocalFiles& files_;
    bool brightnessFailureLogged_ = false;
};

} // namespace corvane
