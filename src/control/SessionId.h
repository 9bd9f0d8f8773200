#pragma once
#include <cstdint>

namespace corvane {

// Identity of one pad connection as the control services see it. The server draws these from
// a counter and never reuses one, so keys held for a closed connection can never be confused
// with a new one's.
using SessionId = std::uint64_t;

} // namespace corvane
