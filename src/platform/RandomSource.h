#pragma once
// Secure random bytes (pairing codes and tokens). The system source in the program; scripted
// bytes in tests, so codes are known.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::vector<std::uint8_t> bytes(std::size_t count) = 0;
};

} // namespace corvane
