#include "toolbox/MidiButtons.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

PadConfig::MidiCC mcu(std::int64_t controller)
{
    return PadConfig::MidiCC{1, controller, std::nullopt, std::nullopt, true};
}

TEST(MidiButtons, NoteNames)
{
    EXPECT_EQ(noteName(0), "C-2");
    EXPECT_EQ(noteName(11), "B-2");
    EXPECT_EQ(noteName(12), "C-1");
    EXPECT_EQ(noteName(60), "C3");
    EXPECT_EQ(noteName(61), "C#3");
    EXPECT_EQ(noteName(127), "G8");
    EXPECT_EQ(noteName(-40), "C-2"); // a stored number out of range is clamped first
    EXPECT_EQ(noteName(1000), "G8");
}

TEST(MidiButtons, TablesShareNoLabelAndNoNote)
{
    ASSERT_EQ(mcuButtonTable().size(), 23u);
    ASSERT_EQ(mcuStripButtons().size(), 4u);
    std::set<std::string> labels;
    std::set<std::int64_t> notes;
    for (const auto& row : mcuButtonTable()) {
        labels.insert(row.label);
        notes.insert(row.note);
    }
    for (const auto& row : mcuStripButtons()) {
        labels.insert(row.label);
        for (std::int64_t n = 1; n <= 8; ++n)
            notes.insert(row.noteFor(n));
    }
    EXPECT_EQ(labels.size(), 27u);
    EXPECT_EQ(notes.size(), 23u + 32u);
}

TEST(MidiButtons, SelectionOfAStoredNote)
{
    struct Case {
        std::int64_t controller;
        McuSelection shown;
    };
    const std::vector<Case> cases{
        {0, {"録音待ち", 1, false}},
        {31, {"選ぶ", 8, false}},
        {94, {"再生", 0, true}},
        {40, {"再生", 0, true}}, // no row: shown as 再生
        {63, {"入力だけ表示", 0, true}},
        {16, {"ミュート", 1, false}},
        {10, {"ソロ", 3, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mcuSelection(mcu(c.controller)), c.shown) << c.controller;
    // Only the note counts.
    PadConfig::MidiCC other{5, 31, 3, true, std::nullopt};
    EXPECT_EQ(mcuSelection(other), (McuSelection{"選ぶ", 8, false}));
}

TEST(MidiButtons, ChoosingRowsAndStrips)
{
    // ミュート on strip 3 (18) → ソロ on strip 3.
    EXPECT_EQ(mcuControllerForLabel(mcu(18), "ソロ"), 10);
    // 再生 → ミュート starts on strip 1.
    EXPECT_EQ(mcuControllerForLabel(mcu(94), "ミュート"), 16);
    // An unmatched note reads as 再生, so a strip row starts on strip 1 too.
    EXPECT_EQ(mcuControllerForLabel(mcu(40), "選ぶ"), 24);
    EXPECT_EQ(mcuControllerForLabel(mcu(18), "停止"), 93);
    EXPECT_FALSE(mcuControllerForLabel(mcu(18), "nothing"));
    // Strip moves keep the row.
    EXPECT_EQ(mcuControllerForStrip(mcu(16), 8), 23);
    EXPECT_EQ(mcuControllerForStrip(mcu(0), 8), 7);
    EXPECT_EQ(mcuControllerForStrip(mcu(16), 99), 23);
    EXPECT_FALSE(mcuControllerForStrip(mcu(94), 2));
}

} // namespace
} // namespace corvane
