#include "model/PadWire.h"

#include "model/JsonWriter.h"

#include <cmath>
#include <cstring>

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

// Bytes gathered on the stack and handed to the buffer in blocks: appending to a QByteArray costs
// more per call than the few bytes of a name or a number.
template <typename Buffer>
class Staged {
public:
    explicit Staged(Buffer& out) : out_(out) {}
    ~Staged() { flush(); }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    void put(std::string_view bytes)
    {
        if (staged_ + bytes.size() > sizeof stage_) {
            flush();
            if (bytes.size() > sizeof stage_) {
                out_.append(bytes.data(), static_cast<decltype(out_.size())>(bytes.size()));
                return;
            }
        }
        std::memcpy(stage_ + staged_, bytes.data(), bytes.size());
        staged_ += bytes.size();
    }

    void quoted(std::string_view text)
    {
        bool plain = true; // printable ASCII with nothing to escape, as status keys and most texts are
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
                plain = false;
                break;
            }
        }
        if (plain) {
            put("\"");
            put(text);
            put("\"");
            return;
        }
        std::string escaped; // escapes, other scripts, or bytes that are not UTF-8: rare
        json::appendQuoted(escaped, text);
        put(escaped);
    }

    void number(double value)
    {
        char digits[64];
        const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
        put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }

    void flush()
    {
        out_.append(stage_, static_cast<decltype(out_.size())>(staged_));
        staged_ = 0;
    }

private:
    Buffer& out_;
    char stage_[1024];
    std::size_t staged_ = 0;
};

// The status push as dumpCompact writes its tree: members in the order of their names' bytes
// (std::map's order, and the tree's), numbers in nlohmann's own text. False, with nothing
// written, when a value is not finite.
template <typename Buffer>
bool appendStatusLine(Buffer& line, const StatusMap& status)
{
    for (const auto& [key, entry] : status)
        if (entry.value && !std::isfinite(*entry.value))
            return false;
    Staged out(line);
    out.put(R"({"kind":"status","status":{)");
    bool first = true;
    for (const auto& [key, entry] : status) {
        if (!first)
            out.put(",");
        first = false;
        out.quoted(key);
        out.put(":{");
        if (entry.on)
            out.put(*entry.on ? R"("on":true)" : R"("on":false)");
        if (entry.text) {
            out.put(entry.on ? R"(,"text":)" : R"("text":)");
            out.quoted(*entry.text);
        }
        if (entry.value) {
            out.put(entry.on || entry.text ? R"(,"value":)" : R"("value":)");
            out.number(*entry.value);
        }
        out.put("}");
    }
    out.put("}}\n");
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
