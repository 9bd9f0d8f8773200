#pragma once
// Newline-delimited JSON between pads and the receiver: one JSON object per line, each ended by a
// single line feed.

#include "model/HostEvent.h"
#include "model/HostMessage.h"
#include "model/Json.h"
#include "model/PadEvent.h"

#include <QByteArray>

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
// The same line as the bytes handed to a socket. The status push, sent after every press, is
// written straight into them without a Json tree in between.
QByteArray encodeLineBytes(const HostMessage& message);
// The same for a protocol-1 pad.
std::string encodeLegacyLine(const HostEvent& event);
// An encoded message as the bytes of one line; a value that cannot be written gives a lone line
// feed, as above.
QByteArray lineBytes(const Json& message);

// A buffer that held a line this long gives its memory back once the line is cut.
inline constexpr std::size_t kShrinkAfter = 1 << 20;

// Cuts one connection's byte stream into lines and decodes each as a Message (with a
// `static Message decode(const Json&)`). Each byte is searched for a line feed once: `scanned`
// remembers where the previous search stopped.
template <typename Message>
struct BasicLineDecoder {
    std::string buffer;                 // bytes still waiting for their line feed
    std::int64_t scanned = 0;           // leading bytes of `buffer` known to hold no line feed
    std::int64_t limit = kDefaultLimit; // most waiting bytes allowed
    bool overflowed = false;            // set when the waiting bytes passed `limit`; never cleared
    std::size_t consumed = 0;           // leading bytes of `buffer` already handed out as lines

    // Appends a received chunk and returns the messages of the lines it completed, in order.
    // Lines that do not decode are dropped. Messages are returned even when this chunk also
    // overflows; the caller checks `overflowed` afterwards.
    std::vector<Message> feed(std::string_view chunk)
    {
        std::vector<Message> out;
        out.reserve(lineFeedsIn(chunk));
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
        out.reserve(lineFeedsIn(chunk));
        append(chunk);
        while (auto line = nextLine())
            if (!blank(*line))
                out.push_back(json::decodeText<Message>(*line));
        return out;
    }

    // For callers that decode lines themselves, or stop between them: append a chunk, then take
    // lines until there are none. A line is good until the next call. When no complete line is
    // left, the bytes handed out are dropped and the limit is checked.
    void append(std::string_view chunk)
    {
        const std::size_t needed = buffer.size() + chunk.size();
        if (needed > buffer.capacity() && needed >= kShrinkAfter) {
            // A long line: room for the longest allowed at once, instead of copying what came so
            // far each time the buffer doubles. Pages are only taken as the bytes arrive.
            buffer.reserve(std::max(needed, static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)) + kShrinkAfter));
        }
        buffer.append(chunk.data(), chunk.size());
    }

    std::optional<std::string_view> nextLine()
    {
        std::size_t from = std::max(consumed, static_cast<std::size_t>(std::clamp<std::int64_t>(
                                                  scanned, 0, static_cast<std::int64_t>(buffer.size()))));
        std::size_t lf = buffer.find('\n', from);
        if (lf == std::string::npos) {
            compact();
            scanned = static_cast<std::int64_t>(buffer.size());
            if (scanned > limit) {
                std::string().swap(buffer); // let the memory go as well
                scanned = 0;
                overflowed = true;
            }
            return std::nullopt;
        }
        std::string_view line(buffer.data() + consumed, lf - consumed);
        consumed = lf + 1;
        scanned = static_cast<std::int64_t>(consumed);
        return line;
    }

    // The line nextLine just gave, as a string of its own; a line at the start of the buffer
    // takes the buffer's bytes along instead of copying them (long lines usually are alone).
    std::string takeLine(std::string_view line)
    {
        if (line.data() != buffer.data())
            return std::string(line);
        std::string rest(buffer, consumed);
        buffer.resize(line.size());
        std::string out = std::move(buffer);
        buffer = std::move(rest);
        consumed = 0;
        scanned = 0;
        return out;
    }

    // Drops the bytes already handed out as lines, and the room a long line took.
    void compact()
    {
        if (consumed == 0)
            return;
        buffer.erase(0, consumed);
        scanned = std::max<std::int64_t>(0, scanned - static_cast<std::int64_t>(consumed));
        consumed = 0;
        if (buffer.capacity() >= kShrinkAfter && buffer.size() < buffer.capacity() / 4)
            std::string(buffer).swap(buffer);
    }

    static bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

    static std::size_t lineFeedsIn(std::string_view chunk)
    {
        return static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
    }
};

using LineDecoder = BasicLineDecoder<PadEvent>;

namespace internal {
// Every message through its Json tree, as encodeLine writes those it has no direct writer for;
// the direct writers must give the same bytes.
std::string treeLine(const HostMessage& message);
} // namespace internal

} // namespace corvane::PadWire
