// The configuration decoder on any text: it never crashes, and a document it accepts is written
// and read back to the same document.
#include "model/Json.h"
#include "model/PadConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = json::decodeText<PadConfig>(text);
    if (!config)
        return 0;
    const std::string written = json::dumpPretty(config->encode());
    auto again = json::decodeText<PadConfig>(written);
    if (!again || !(*again == *config) || json::dumpPretty(again->encode()) != written)
        std::abort();
    return 0;
}
