#pragma once
// Captions of control tiles, wrapped by user-perceived characters.

#include "model/PadConfig.h"

#include <string>
#include <string_view>

namespace corvane {

// Cuts every line of `text` into pieces of at most `width` characters (grapheme clusters) and
// joins all pieces with line feeds. Empty lines are kept; a CR LF pair does not split. A width
// below 1 counts as 1.
std::string wrapLabel(std::string_view text, int width);

// The control's title wrapped at 5, followed by a line "NN%" for a system-volume preset.
std::string tileCaption(const PadConfig::Control& control);

} // namespace corvane
