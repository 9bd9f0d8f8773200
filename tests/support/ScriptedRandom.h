#pragma once
#include "platform/RandomSource.h"

#include <deque>

namespace corvane::test {

// Random bytes that come from a script first, then from a fixed counting pattern, so codes and
// tokens in tests are known.
class ScriptedRandom final : public RandomSource {
public:
    std::vector<std::uint8_t> bytes(std::size_t count) override
    {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < count; ++i) {
            if (!script.empty()) {
                out.push_back(script.front());
                script.pop_front();
            } else {
                out.push_back(counter++);
            }
        }
        return out;
    }

    // The next pairing code drawn will be `code` (0...9999).
    void nextCode(std::uint32_t code) { nextWord(code); }
    // The next four bytes read as this little-endian word.
    void nextWord(std::uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            script.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }

    std::deque<std::uint8_t> script;
    std::uint8_t counter = 1;
};

} // namespace corvane::test
