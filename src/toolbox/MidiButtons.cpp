/*
 * Maps MIDI note numbers to names, and to and from the button and strip the Mackie Control editor
 * shows. Both controller lookups first read the current note through mcuSelection and then work
 * out the new one from its row and strip. They only return a number; storing it is up to the
 * caller.
 */
#include "toolbox/MidiButtons.h"

#include <algorithm>
#include <array>

namespace corvane {

std::string noteName(std::int64_t note)
{
    static const std::array<const char*, 12> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Clamping comes first because a negative remainder would index outside the names. 127 gives
    // remainder 7 and octave 10 - 2, so "G8"; 0 gives "C-2".
    const std::int64_t k = std::clamp<std::int64_t>(note, 0, 127);
    return std::string(names[static_cast<std::size_t>(k % 12)]) + std::to_string(k / 12 - 2);
}

const std::vector<McuButton>& mcuButtonTable()
{
    static const std::vector<McuButton> rows{
        {"再生", 94},
        {"停止", 93},
        {"録音", 95},
        {"戻る", 91},
        {"進む", 92},
        {"8 本 ←", 46},
        {"8 本 →", 47},
        {"1 本 ←", 48},
        {"1 本 →", 49},
        {"Flip", 50},
        {"Global View", 51},
        {"バスだけ表示", 67},
        {"オーディオだけ表示", 64},
        {"音源だけ表示", 65},
        {"AUX・FX だけ表示", 66},
        {"入力だけ表示", 63},
        {"出力だけ表示", 68},
        {"MIDI だけ表示", 62},
        {"ループ", 86},
        {"クリック", 89},
        {"マーカー", 84},
        {"元に戻す", 81},
        {"保存", 80},
    };
    return rows;
}

const std::vector<McuStripButton>& mcuStripButtons()
{
    // With strips 1 to 8 the offsets cover notes 0 to 31 without overlap, below the lowest fixed
    // note, 46. New rows must keep the ranges apart, or mcuSelection reports the first match.
    static const std::vector<McuStripButton> rows{
        {"ミュート", 15},
        {"ソロ", 7},
        {"録音待ち", -1},
        {"選ぶ", 23},
    };
    return rows;
}

McuSelection mcuSelection(const PadConfig::MidiCC& midi)
{
    for (const auto& row : mcuButtonTable())
        if (row.note == midi.controller)
            return {row.label, 0, true};
    // Note 18 matches offset 15 at strip 3, for example.
    for (const auto& row : mcuStripButtons())
        for (std::int64_t n = 1; n <= kMcuStrips; ++n)
            if (row.noteFor(n) == midi.controller)
                return {row.label, n, false};
    // The fallback is whichever row comes first, so the order of the table matters here.
    return {mcuButtonTable().front().label, 0, true};
}

std::optional<std::int64_t> mcuControllerForLabel(const PadConfig::MidiCC& current, std::string_view label)
{
    for (const auto& row : mcuButtonTable())
        if (row.label == label)
            return row.note;
    const McuSelection shown = mcuSelection(current);
    // With note 18 shown (strip 3), choosing the row with offset 7 gives 10.
    const std::int64_t strip = shown.fixed ? 1 : shown.strip;
    for (const auto& row : mcuStripButtons())
        if (row.label == label)
            return row.noteFor(strip);
    return std::nullopt;
}

std::optional<std::int64_t> mcuControllerForStrip(const PadConfig::MidiCC& current, std::int64_t strip)
{
    const McuSelection shown = mcuSelection(current);
    if (shown.fixed)
        return std::nullopt;
    for (const auto& row : mcuStripButtons())
        if (row.label == shown.label)
            return row.noteFor(std::clamp<std::int64_t>(strip, 1, kMcuStrips));
    return std::nullopt;
}

} // namespace corvane
