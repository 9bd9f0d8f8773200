#pragma once
// Puts the scene menu, the scene settings sheet, the device picker, the pairing banner and the
// advert footer into their places in the settings window's root view.

namespace corvane {

class AdBannerStore;
class Applications;
class DockSetting;
class Receiver;
class SettingsView;
class Workspace;

struct SceneViewServices {
    // The Dock switch's setting (none: the device picker has no switch).
    DockSetting* dock = nullptr;
    // Names and icons of the scenes' applications (none: their ids).
    const Applications* applications = nullptr;
    // Opens the adverts' addresses.
    Workspace* workspace = nullptr;
    // The adverts (none: no footer).
    AdBannerStore* adverts = nullptr;
};

void installSceneViews(SettingsView& view, Receiver& receiver, const SceneViewServices& services);

} // namespace corvane
