// The pad line decoder on any bytes, fed in chunks cut at random: it never crashes, never keeps
// more waiting bytes than its limit, decodes one result per line that holds more than blanks
// (none for a line holding a NUL byte), and how the stream is cut never changes what it decodes.
#include "model/Json.h"
#include "model/PadWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace corvane;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// What one result says, as text: the message encoded again, or "-" for a line that did not decode.
std::string said(const std::optional<PadEvent>& event)
{
    if (!event)
        return "-";
    const std::string line = json::dumpCompact(event->encode());
    // What was decoded once decodes again to the same message.
    auto again = json::decodeText<PadEvent>(line);
    check(again.has_value());
    check(json::dumpCompact(again->encode()) == line);
    return line;
}

struct Run {
    std::vector<std::string> results;
    bool overflowed = false;
};

// Feeds `stream` in chunks of the given sizes (the rest in one), stopping at an overflow as the
// server does.
Run feed(std::string_view stream, std::int64_t limit, const std::vector<std::size_t>& sizes)
{
    Run run;
    PadWire::LineDecoder decoder;
    decoder.limit = limit;
    std::size_t at = 0, next = 0;
    while (at < stream.size()) {
        std::size_t size = next < sizes.size() ? sizes[next++] : stream.size() - at;
        size = std::min(size, stream.size() - at);
        for (const auto& result : decoder.feedLines(stream.substr(at, size)))
            run.results.push_back(said(result));
        at += size;
        check(static_cast<std::int64_t>(decoder.buffer.size()) <= limit);
        if (decoder.overflowed) {
            check(decoder.buffer.empty());
            run.overflowed = true;
            break;
        }
    }
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    const std::size_t seed = std::hash<std::string_view>{}(stream);
    // Mostly the limit before authorisation; now and then a small one, so overflows happen too.
    const std::int64_t limit = seed % 4 ? PadWire::kDefaultLimit : std::int64_t(1 + seed % 512);

    std::minstd_rand random(static_cast<std::uint_fast32_t>(seed));
    std::vector<std::size_t> sizes;
    for (std::size_t total = 0; total < size;) {
        std::size_t s = 1 + random() % (random() % 2 ? 8 : 200);
        sizes.push_back(s);
        total += s;
    }

    const Run whole = feed(stream, limit, {size});
    const Run chunked = feed(stream, limit, sizes);

    // The lines of the stream, as a reader of the protocol sees them.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0, lf; (lf = stream.find('\n', start)) != std::string_view::npos; start = lf + 1) {
        const std::string_view line = stream.substr(start, lf - start);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos)
            lines.push_back(line);
    }
    check(whole.results.size() == lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find('\0') != std::string_view::npos)
            check(whole.results[i] == "-");

    // Cut into chunks, the stream gives the same results up to where it overflowed, if it did.
    check(chunked.results.size() <= whole.results.size());
    for (std::size_t i = 0; i < chunked.results.size(); ++i)
        check(chunked.results[i] == whole.results[i]);
    if (!chunked.overflowed)
        check(chunked.results.size() == whole.results.size() && chunked.overflowed == whole.overflowed);
    return 0;
}
