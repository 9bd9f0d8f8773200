#pragma once
#include <cstdint>

namespace corvane {

// Pad connections: no delay for small lines, and keep-alive probes after 5 s of idleness every
// 2 s, giving up after 3, so a pad that vanished from the network is noticed within seconds.
// Returns false when an option could not be set (the connection still works without it).
bool tunePadSocket(std::intptr_t descriptor);

} // namespace corvane
