#pragma once
// Newline-delimited JSON between pads and the receiver: one JSON object per line, each ended by a
// single line feed.

#include "model/HostEvent.h"
#include "model/HostMessage.h"
#include "model/Json.h"
#include "model/PadEvent.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::PadWire {

// Waiting bytes allowed before the pad is authorised, and after.
inline constexpr std::int64_t kDefaultLimit = 65'536;
inline constexpr std::int64_t kAuthorisedLimit = 16'777'216;

// A message to a protocol-2 pad as one compact line. A message that cannot be written as JSON
// (a number that is not finite) becomes a lone line feed.
std::string encodeLine(const HostMessage& message);
// The same for a protocol-1 pad.
std::string encodeLegacyLine(const HostEvent& event);

// Cuts one connection's byte stream into lines and decodes each as a Message (with a
// `static Message decode(const Json&)`). Each byte is searched for a line feed once: `scanned`
// remembers where the previous search stopped.
template <typename Message>
struct BasicLineDecoder {
    std::string buffer;                 // bytes still waiting for their line feed
    std::int64_t scanned = 0;           // leading bytes of `buffer` known to hold no line feed
    std::int64_t limit = kDefaultLimit; // most waiting bytes allowed
    bool overflowed = false;            // set when the waiting bytes passed `limit`; never cleared

    // Appends a received chunk and returns the messages of the lines it completed, in order.
    // Lines that do not decode are dropped. Messages are returned even when this chunk also
    // overflows; the caller checks `overflowed` afterwards.
    std::vector<Message> feed(std::string_view chunk)
    {
        std::vector<Message> out;
        for (auto& line : feedLines(chunk))
            if (line)
                out.push_back(std::move(*line));
        return out;
    }

    // The same, keeping the place of every line that did not decode (as none), so that a caller
    // can stop at the first one. Lines of nothing but blanks carry nothing and are left out.
    std::vector<std::optional<Message>> feedLines(std::string_view chunk)
    {
        std::vector<std::optional<Message>> out;
        buffer.append(chunk.data(), chunk.size());
        std::size_t lineStart = 0;
        std::size_t searchFrom = static_cast<std::size_t>(std::clamp<std::int64_t>(
            scanned, 0, static_cast<std::int64_t>(buffer.size())));
        bool cut = false;
        for (std::size_t lf; (lf = buffer.find('\n', searchFrom)) != std::string::npos;) {
            std::string_view line(buffer.data() + lineStart, lf - lineStart);
            if (line.find_first_not_of(" \t\r") != std::string_view::npos)
                out.push_back(json::decodeText<Message>(line));
            cut = true;
            lineStart = lf + 1;
            searchFrom = lineStart;
        }
        if (cut)
            buffer.erase(0, lineStart);
        scanned = static_cast<std::int64_t>(buffer.size());
        if (scanned > limit) {
            std::string().swap(buffer); // let the memory go as well
            scanned = 0;
            overflowed = true;
        }
        return out;
    }
};

using LineDecoder = BasicLineDecoder<PadEvent>;

} // namespace corvane::PadWire
