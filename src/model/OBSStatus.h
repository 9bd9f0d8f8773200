#pragma once
#include "model/Json.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The OBS snapshot that the OBS client publishes and the server sends to pads.
struct OBSStatus {
    bool connected = false;
    bool recording = false;
    bool recordPaused = false;
    bool streaming = false;
    bool virtualCam = false;
    std::optional<std::string> scene;
    std::vector<std::string> scenes;
    std::optional<bool> micMuted;
    std::optional<bool> desktopMuted;
    std::map<std::string, bool> muted;
    std::optional<std::string> message;

    bool operator==(const OBSStatus&) const = default;
    static OBSStatus decode(const Json& v);
    Json encode() const;
};

} // namespace corvane
