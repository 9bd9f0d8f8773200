#include "model/HostEvent.h"

namespace corvane {

HostEvent HostEvent::decode(const Json& v)
{
    using namespace json;
    requireDepth(v);
    DepthChecked checked;
    object(v);
    HostEvent e;
    e.kind = decodeStrict<Kind>(requiredMember(v, "kind"));
    e.name = optionalString(v, "name");
    e.os = optionalString(v, "os");
    e.bundleId = optionalString(v, "bundleId");
    e.obs = optionalRecord<OBSStatus>(v, "obs");
    return e;
}

Json HostEvent::encode() const
{
    using namespace json;
    Json j = Json::object();
    j["kind"] = rawValue(kind);
    putOptional(j, "name", name);
    putOptional(j, "os", os);
    putOptional(j, "bundleId", bundleId);
    putRecord(j, "obs", obs);
    return j;
}

} // namespace corvane
