#include "model/HostMessage.h"

namespace corvane {

HostMessage HostMessage::decode(const Json& v)
{
    using namespace json;
    requireDepth(v);
    DepthChecked checked;
    object(v);
    HostMessage m;
    m.kind = decodeLenient<Kind>(requiredMember(v, "kind"));
    m.name = optionalString(v, "name");
    m.os = optionalString(v, "os");
    m.bundleId = optionalString(v, "bundleId");
    m.obs = optionalRecord<OBSStatus>(v, "obs");
    m.protocolVersion = optionalInt(v, "protocolVersion");
    m.token = optionalString(v, "token");
    m.message = optionalString(v, "message");
    m.config = optionalRecord<PadConfig>(v, "config");
    if (const Json* s = member(v, "status")) {
        StatusMap status;
        const Json& entries = object(*s);
        for (auto it = entries.begin(); it != entries.end(); ++it)
            status[it.key()] = StatusValue::decode(it.value());
        m.status = std::move(status);
    }
    m.hostId = optionalString(v, "hostId");
    return m;
}

Json HostMessage::encode() const
{
    using namespace json;
    Json j = Json::object();
    j["kind"] = rawValue(kind);
    putOptional(j, "name", name);
    putOptional(j, "os", os);
    putOptional(j, "bundleId", bundleId);
    putRecord(j, "obs", obs);
    putOptional(j, "protocolVersion", protocolVersion);
    putOptional(j, "token", token);
    putOptional(j, "message", message);
    putRecord(j, "config", config);
    if (status) {
        Json entries = Json::object();
        for (const auto& [key, entry] : *status)
            entries[key] = entry.encode();
        j["status"] = std::move(entries);
    }
    putOptional(j, "hostId", hostId);
    return j;
}

} // namespace corvane
