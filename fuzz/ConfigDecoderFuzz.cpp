// The configuration decoder on any text: it never crashes; the flat reader and the parsed-Json
// reader accept the same texts and read the same document (and the same pad message); a document it accepts is written and
// read back to the same document, and the text written straight from it is the Json dump.
#include "model/Json.h"
#include "model/JsonWriter.h"
#include "model/PadConfig.h"
#include "model/PadEvent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace corvane;

namespace {

// T read from a parsed Json, none when it does not read.
template <typename T>
std::optional<T> viaJson(const std::optional<Json>& parsed)
{
    if (!parsed)
        return std::nullopt;
    try {
        return T::decode(*parsed);
    } catch (const json::DecodeError&) {
    } catch (const Json::exception&) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = json::parse(text);
    if (json::Document::parse(text).has_value() != parsed.has_value())
        std::abort();
    // Pad messages too: the same event either way.
    const auto event = json::decodeText<PadEvent>(text);
    if (event != viaJson<PadEvent>(parsed))
        std::abort();
    // The short lines' own reader reads what it takes as the general reader does.
    if (const auto fast = PadEvent::readShortLine(text); fast && fast != event)
        std::abort();
    auto config = json::decodeText<PadConfig>(text);
    const auto configViaJson = viaJson<PadConfig>(parsed);
    if (config.has_value() != configViaJson.has_value() || (config && !(*config == *configViaJson)))
        std::abort();
    if (!config)
        return 0;
    const std::string written = json::prettyText(*config);
    if (written != json::dumpPretty(config->encode()) || json::compactText(*config) != json::dumpCompact(config->encode()))
        std::abort();
    auto again = json::decodeText<PadConfig>(written);
    if (!again || !(*again == *config) || json::prettyText(*again) != written)
        std::abort();
    return 0;
}
