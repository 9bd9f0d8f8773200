#include "model/PadWire.h"

#include "model/JsonWriter.h"

#include <cmath>
#include <optional>
#include <string>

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

// The status push as dumpCompact writes its tree, with its line feed; nothing when a value is
// not finite. Written straight into one piece of text: it goes out on every press, and a general
// writer's nesting and staging cost more than the few entries a push has.
std::optional<std::string> statusLine(const StatusMap& status)
{
    for (const auto& [key, entry] : status)
        if (entry.value && !std::isfinite(*entry.value))
            return std::nullopt;
    std::string text;
    text.reserve(64 + 40 * status.size());
    text += R"({"kind":"status","status":{)";
    bool firstEntry = true;
    for (const auto& [key, entry] : status) {
        if (!firstEntry)
            text += ',';
        firstEntry = false;
        json::appendQuoted(text, key);
        text += ":{";
        bool firstField = true;
        const auto field = [&](std::string_view name) {
            if (!firstField)
                text += ',';
            firstField = false;
            text += name;
        };
        if (entry.on)
            field(*entry.on ? R"("on":true)" : R"("on":false)");
        if (entry.text) {
            field(R"("text":)");
            json::appendQuoted(text, *entry.text);
        }
        if (entry.value) {
            field(R"("value":)");
            char digits[64];
            const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, *entry.value);
            text.append(digits, static_cast<std::size_t>(end - digits));
        }
        text += '}';
    }
    text += "}}\n";
    return text;
}

} // namespace

std::string encodeLine(const HostMessage& message)
{
    if (onlyStatus(message))
        if (auto line = statusLine(*message.status))
            return std::move(*line);
    return lineOf(message);
}

QByteArray encodeLineBytes(const HostMessage& message)
{
    if (onlyStatus(message))
        if (auto line = statusLine(*message.status))
            return QByteArray::fromStdString(*line);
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
