#pragma once
// Pictures stored in controls (an application's icon, a cropped picture): PNG bytes that come
// from pads and configuration files, so they are read as PNG only and within fixed bounds.

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

struct Picture {
    static constexpr std::size_t maxBytes = 4 * 1024 * 1024;
    static constexpr int maxSide = 1024;

    // The picture in the bytes; none when they are no PNG, are over maxBytes, or their header
    // claims a side over maxSide. Each distinct byte string is decoded once while it stays among
    // the last few asked for, so views may ask at every paint.
    static std::optional<QImage> decode(const std::vector<std::uint8_t>& bytes);

    // Decodes without the cache.
    static std::optional<QImage> decodeNow(const std::vector<std::uint8_t>& bytes);

    // How many times bytes were actually decoded so far (for tests of the cache).
    static std::uint64_t decodeCount();
};

} // namespace corvane
