#pragma once
#include "model/Graphemes.h"
#include "platform/InputSink.h"

#include <chrono>
#include <cstdint>

#include <string>
#include <vector>

namespace corvane::test {

// Records every injected event as one line of text, e.g. "mod 56 down 20000" or
// "key 0 up 120000" (flags in hex), "text <chunk>", "mouse 0 down 1 0", "scroll 1 -1 0"
// (vertical, horizontal, flags), "sys 16 down".
class FakeInputSink final : public InputSink {
public:
    bool trusted() override
    {
        ++trustQueries;
        return isTrusted;
    }
    std::optional<Obstacle> obstacle() override { return isTrusted ? std::nullopt : blockedBy; }
    void key(std::uint16_t keyCode, bool down, EventFlags flags) override
    {
        events.push_back("key " + std::to_string(keyCode) + upDown(down) + hex(flags));
    }
    void modifier(std::uint16_t keyCode, bool down, EventFlags flags) override
    {
        events.push_back("mod " + std::to_string(keyCode) + upDown(down) + hex(flags));
    }
    std::size_t text(const std::string& chunk) override
    {
        const std::string typed = textBytes < chunk.size() ? graphemes::prefix(chunk, textBytes) : chunk;
        if (!typed.empty())
            events.push_back("text " + typed);
        return typed.size();
    }
    std::chrono::milliseconds textPause() override { return pause; }
    void mouseButton(int button, bool down, int clickState, EventFlags flags) override
    {
        events.push_back("mouse " + std::to_string(button) + upDown(down) + std::to_string(clickState) + " " +
                         hex(flags));
    }
    void scroll(std::int32_t vertical, std::int32_t horizontal, EventFlags flags) override
    {
        events.push_back("scroll " + std::to_string(vertical) + " " + std::to_string(horizontal) + " " + hex(flags));
    }
    void systemKey(int keyNumber, bool down) override
    {
        std::string line = "sys " + std::to_string(keyNumber) + upDown(down);
        line.pop_back();
        events.push_back(line);
    }

    std::vector<std::string> take()
    {
        auto out = std::move(events);
        events.clear();
        return out;
    }

    // What an untrusted sink says keeps it from the desktop.
    std::optional<Obstacle> blockedBy = Obstacle::noDisplay;
    bool isTrusted = true;
    // Bytes one text() call types at the most (whole characters), and the pause it then asks for.
    std::size_t textBytes = SIZE_MAX;
    std::chrono::milliseconds pause{0};
    int trustQueries = 0;
    std::vector<std::string> events;

private:
    static std::string upDown(bool down) { return down ? " down " : " up "; }
    static std::string hex(EventFlags f)
    {
        static const char digits[] = "0123456789abcdef";
        std::string s;
        do {
            s.insert(s.begin(), digits[f & 0xF]);
            f >>= 4;
        } while (f);
        return s;
    }
};

} // namespace corvane::test
