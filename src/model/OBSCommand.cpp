#include "model/OBSCommand.h"

namespace corvane {

bool OBSCommand::needsTarget(Op op)
{
    return op == Op::setScene || op == Op::toggleMute;
}

OBSCommand OBSCommand::decode(const Json& v)
{
    json::object(v);
    OBSCommand c;
    c.op = json::decodeStrict<Op>(json::requiredMember(v, "op"));
    c.target = json::optionalString(v, "target");
    return c;
}

Json OBSCommand::encode() const
{
    Json j = Json::object();
    j["op"] = rawValue(op);
    json::putOptional(j, "target", target);
    return j;
}

} // namespace corvane
