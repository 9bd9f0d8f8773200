#include "model/PadWire.h"

#include "model/JsonWriter.h"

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

// A status push: kind "status" and nothing else but its entries.
bool onlyStatus(const HostMessage& m)
{
    return m.kind == HostMessage::Kind::status && m.status && !m.name && !m.os && !m.bundleId && !m.obs &&
           !m.protocolVersion && !m.token && !m.message && !m.config && !m.hostId;
}

// The status push as dumpCompact writes its tree. False, with nothing written, when a value is
// not finite.
template <typename Buffer>
bool appendStatusLine(Buffer& line, const StatusMap& status)
{
    for (const auto& [key, entry] : status)
        if (entry.value && !std::isfinite(*entry.value))
            return false;
    {
        json::TextWriter<Buffer> out(line, json::TextWriter<Buffer>::Style::compact);
        out.beginObject();
        out.key("kind");
        out.string("status");
        out.key("status");
        out.beginObject();
        for (const auto& [key, entry] : status) {
            out.key(key);
            out.beginObject();
            if (entry.on) {
                out.key("on");
                out.boolean(*entry.on);
            }
            if (entry.text) {
                out.key("text");
                out.string(*entry.text);
            }
            if (entry.value) {
                out.key("value");
                out.number(*entry.value);
            }
            out.endObject();
        }
        out.endObject();
        out.endObject();
    }
    line.append("\n", 1);
    return true;
}

} // namespace

std::string encodeLine(const HostMessage& message)
{
    std::string line;
    if (onlyStatus(message) && appendStatusLine(line, *message.status))
        return line;
    return lineOf(message);
}

QByteArray encodeLineBytes(const HostMessage& message)
{
    QByteArray line;
    if (onlyStatus(message) && appendStatusLine(line, *message.status))
        return line;
    return QByteArray::fromStdString(lineOf(message));
}

std::string internal::treeLine(const HostMessage& message) { return lineOf(message); }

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
