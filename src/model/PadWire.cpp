#include "model/PadWire.h"

#include <cmath>

namespace corvane::PadWire {

namespace {

// JSON has no NaN or infinity; a message holding one cannot be written faithfully.
bool allNumbersFinite(const Json& root)
{
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* v = pending.back();
        pending.pop_back();
        if (v->is_number_float()) {
            if (!std::isfinite(v->get<double>()))
                return false;
        } else if (v->is_structured()) {
            for (const auto& child : *v)
                pending.push_back(&child);
        }
    }
    return true;
}

template <typename Message>
std::string lineOf(const Message& message)
{
    std::string line;
    try {
        Json j = message.encode();
        if (allNumbersFinite(j))
            line = json::dumpCompact(j);
    } catch (const std::exception&) {
        line.clear(); // sent as an empty line, as if nothing were there
    }
    line += '\n';
    return line;
}

} // namespace

std::string encodeLine(const HostMessage& message) { return lineOf(message); }

QByteArray lineBytes(const Json& message)
{
    std::string text;
    try {
        if (allNumbersFinite(message))
            text = json::dumpCompact(message);
    } catch (const std::exception&) {
        text.clear();
    }
    QByteArray line;
    line.reserve(static_cast<qsizetype>(text.size()) + 1);
    line.append(text.data(), static_cast<qsizetype>(text.size()));
    line.append('\n');
    return line;
}

std::string encodeLegacyLine(const HostEvent& event) { return lineOf(event); }

} // namespace corvane::PadWire
