#include "model/OBSStatus.h"

namespace corvane {

OBSStatus OBSStatus::decode(const Json& v)
{
    using namespace json;
    object(v);
    OBSStatus s;
    s.connected = requiredBool(v, "connected");
    s.recording = requiredBool(v, "recording");
    s.recordPaused = requiredBool(v, "recordPaused");
    s.streaming = requiredBool(v, "streaming");
    s.virtualCam = requiredBool(v, "virtualCam");
    s.scene = optionalString(v, "scene");
    s.scenes = requiredStringList(v, "scenes");
    s.micMuted = optionalBool(v, "micMuted");
    s.desktopMuted = optionalBool(v, "desktopMuted");
    const Json& muted = object(requiredMember(v, "muted"));
    for (auto it = muted.begin(); it != muted.end(); ++it)
        s.muted[it.key()] = toBool(it.value());
    s.message = optionalString(v, "message");
    return s;
}

Json OBSStatus::encode() const
{
    Json j = Json::object();
    j["connected"] = connected;
    j["recording"] = recording;
    j["recordPaused"] = recordPaused;
    j["streaming"] = streaming;
    j["virtualCam"] = virtualCam;
    json::putOptional(j, "scene", scene);
    j["scenes"] = scenes;
    json::putOptional(j, "micMuted", micMuted);
    json::putOptional(j, "desktopMuted", desktopMuted);
    j["muted"] = Json::object();
    for (const auto& [name, on] : muted)
        j["muted"][name] = on;
    json::putOptional(j, "message", message);
    return j;
}

} // namespace corvane
