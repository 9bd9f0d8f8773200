#pragma once
#include "model/Enum.h"

namespace corvane {

// Media keys a pad can press; read strictly (an unknown name fails the line).
enum class MediaKey { volumeUp, volumeDown, mute, playPause, next, previous };

template <>
struct EnumNames<MediaKey> {
    static constexpr std::array<std::string_view, 6> names{
        "volumeUp", "volumeDown", "mute", "playPause", "next", "previous"};
};

} // namespace corvane
