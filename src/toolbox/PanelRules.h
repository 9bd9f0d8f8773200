#pragma once
// The inspector's texts and choices that follow from a control's kind: size segments and their
// tags, and the titles of the step sections.

#include "editor/GridLayout.h"
#include "model/PadConfig.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// The text of one size segment: "1 マス" / "4 マス（2×2）" for knobs, "縦 3 マス" for faders,
// "横 2 マス" for the rest.
std::string sizeLabel(PadConfig::ControlKind kind, std::int64_t w, std::int64_t h);

// "1x3" for the span (1, 3).
std::string sizeTag(std::int64_t w, std::int64_t h);
// The numbers of a tag split at every "x"; pieces that are no decimal integer are skipped, and
// anything but exactly two numbers gives none. Numbers too long to hold give none.
std::optional<GridSpan> parseSizeTag(std::string_view tag);

// The increase and decrease sections' titles (increase first).
std::pair<std::string, std::string> stepTitles(PadConfig::ControlKind kind);

} // namespace corvane
