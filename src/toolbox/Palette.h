#pragma once
// The toolbox's built-in catalogue: ready-made controls in six sections plus one item per OBS
// scene, and the factories behind the items that a plain template cannot express. Everything
// is built anew at each call; every control, page and scene made gets fresh ids.

#include "model/PadConfig.h"

#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class Applications;

// One toolbox row and the recipe for its control.
struct PaletteItem {
    std::string id;
    std::string title;
    std::string symbol;
    std::string color;               // "#RRGGBB", upper-case
    std::optional<std::string> help; // the row's tooltip in place of the title
    std::function<PadConfig::Control()> make;
};

namespace Palette {

struct Section {
    std::string key;   // what the tools filed under it keep in the user defaults
    std::string title; // what the toolbox shows
    std::vector<PaletteItem> items;
};

// The six sections in order; the OBS section last, with one item per scene name as given
// (nothing trimmed, repeats kept).
std::vector<Section> sections(const std::vector<std::string>& scenes);

// The first item, over all sections in order, whose id equals `id` exactly.
std::optional<PaletteItem> item(const std::string& id, const std::vector<std::string>& scenes);

// A control with a fresh id, the kind, title, symbol icon, colour, action and optional status
// key; every other field absent.
PadConfig::Control makeControl(PadConfig::ControlKind kind, const std::string& title, const std::string& symbol,
    const std::string& color, const PadConfig::Action& action, const std::optional<std::string>& statusKey = {});

PadConfig::Control folderControl();
PadConfig::Control volumeFader();
PadConfig::Control volumeKnob();
PadConfig::Control zoomDial();
PadConfig::Control arrowDial();
PadConfig::Control midiControl(PadConfig::ControlKind kind, const std::string& title, std::int64_t controller);
// Strips 1 to 8 are the channel strips, 9 the master.
PadConfig::Control dawFader(std::int64_t strip);

// The ready-made "DAW ミキサー" scene: nine DAW faders above a row of transport and bank buttons.
PadConfig::Profile dawMixerProfile();

// A button that opens the application of a desktop-entry file (a file URL ending in
// ".desktop"); none for anything else. An icon that cannot be drawn leaves the icon's image out.
std::optional<PadConfig::Control> openAppControl(const QUrl& url, const Applications& applications);

// The icon of the application at a desktop-entry file URL as a PNG of trunc(size) pixels square;
// none when it has no icon that can be drawn or the size is below 1 pixel (or absurdly large).
std::optional<std::vector<std::uint8_t>> appIconPNG(const QUrl& url, double size, const Applications& applications);

inline constexpr double kAppIconSize = 128;
inline constexpr int kMaxIconSize = 1024;

} // namespace Palette

} // namespace corvane
