#include "model/StatusValue.h"

namespace corvane {

StatusValue StatusValue::decode(const Json& v)
{
    json::object(v);
    StatusValue s;
    s.on = json::optionalBool(v, "on");
    s.value = json::optionalDouble(v, "value");
    s.text = json::optionalString(v, "text");
    return s;
}

Json StatusValue::encode() const
{
    Json j = Json::object();
    json::putOptional(j, "on", on);
    json::putOptional(j, "value", value);
    json::putOptional(j, "text", text);
    return j;
}

} // namespace corvane
