#pragma once
// MIDI messages and Mackie Control buttons as the editors show them, without widgets: note
// names, the two button tables and which row and strip a stored note number reads as.

#include "model/PadConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// "C3" for 60: the name of k mod 12 and the octave k / 12 − 2. Numbers outside 0…127 are
// clamped first.
std::string noteName(std::int64_t note);

// A transport or view button: its label and its fixed note.
struct McuButton {
    std::string label;
    std::int64_t note;
};
// A button each strip has: the note for strip n (1…8) is n + offset.
struct McuStripButton {
    std::string label;
    std::int64_t offset;
    std::int64_t noteFor(std::int64_t strip) const { return strip + offset; }
};

inline constexpr std::int64_t kMcuStrips = 8;

const std::vector<McuButton>& mcuButtonTable();        // 23 rows
const std::vector<McuStripButton>& mcuStripButtons();  // 4 rows

// What the button picker shows for a stored note: the row, the strip (0 for a fixed row) and
// whether the row is fixed. A note no row has reads as "再生" (the stored note stays).
struct McuSelection {
    std::string label;
    std::int64_t strip = 0;
    bool fixed = true;
    bool operator==(const McuSelection&) const = default;
};
McuSelection mcuSelection(const PadConfig::MidiCC& midi);

// The note for a row chosen by its label: a strip row keeps the strip shown (1 after a fixed
// row). None for a label no row has.
std::optional<std::int64_t> mcuControllerForLabel(const PadConfig::MidiCC& current, std::string_view label);
// The note of the row shown on another strip (1…8, clamped); none while a fixed row is shown.
std::optional<std::int64_t> mcuControllerForStrip(const PadConfig::MidiCC& current, std::int64_t strip);

} // namespace corvane
