/*
 * Pins the key table's size, order and chosen entries, and the names and labels built from key
 * codes. Modifiers are covered twice: as table entries that nameForCode can name, and as
 * PadModifier values that label prints in front of a key and that fromKeyCode and decode produce.
 */
#include "model/KeyDef.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;

namespace {

TEST(KeyDef, TableShape)
{
    const auto& all = KeyDef::all();
    ASSERT_EQ(all.size(), 77u);
    EXPECT_EQ(all[0], (KeyDef{"A", 0}));
    EXPECT_EQ(all[72], (KeyDef{"F12", 111}));
    EXPECT_EQ(all[73], (KeyDef{"⌃", 59}));
    EXPECT_EQ(all[74], (KeyDef{"⌥", 58}));
    EXPECT_EQ(all[75], (KeyDef{"⇧", 56}));
    EXPECT_EQ(all[76], (KeyDef{"⌘", 55}));
    // A set drops repeats, so equal sizes prove that no two entries share a code.
    std::set<std::uint16_t> codes;
    for (const auto& k : all)
        codes.insert(k.code);
    EXPECT_EQ(codes.size(), all.size());
    // Spot checks of the irregular codes.
    EXPECT_EQ(all[30], (KeyDef{"5", 23}));
    EXPECT_EQ(all[31], (KeyDef{"6", 22}));
    EXPECT_EQ(all[51], (KeyDef{"\\", 42}));
    EXPECT_EQ(all[52], (KeyDef{"`", 50}));
}

TEST(KeyDef, NameForCode)
{
    const std::pair<std::uint16_t, const char*> cases[] = {
        {117, "⌦"}, {123, "←"}, {111, "F12"}, {58, "⌥"}, {0, "A"}, {51, "BackSpace"}, {29, "0"},
        {54, "#54"}, {60, "#60"}, {105, "Print"}, {106, "#106"}, {65535, "#65535"},
    };
    // Codes without an entry come back as # and the decimal code, as 54 gives #54.
    for (const auto& [code, name] : cases)
        EXPECT_EQ(KeyDef::nameForCode(code), name) << code;
}

TEST(KeyDef, Label)
{
    using M = PadModifier;
    // Modifiers print in the fixed order ⌃⌥⇧⌘, whatever order they are given in, and a repeated
    // one prints once.
    EXPECT_EQ(KeyDef::label(12, {M::command, M::control, M::command}), "⌃⌘Q");
    EXPECT_EQ(KeyDef::label(0, {M::command, M::shift}), "⇧⌘A");
    EXPECT_EQ(KeyDef::label(36, {}), "Return");
    EXPECT_EQ(KeyDef::label(55, {M::command}), "⌘⌘");
    EXPECT_EQ(KeyDef::label(55, {}), "⌘");
    EXPECT_EQ(KeyDef::label(8, {M::shift, M::option, M::control, M::command}), "⌃⌥⇧⌘C");
}

TEST(PadModifier, FromKeyCodeAndCoding)
{
    EXPECT_EQ(padModifier::fromKeyCode(56), PadModifier::shift);
    EXPECT_EQ(padModifier::fromKeyCode(55), PadModifier::command);
    EXPECT_EQ(padModifier::fromKeyCode(59), PadModifier::control);
    EXPECT_EQ(padModifier::fromKeyCode(58), PadModifier::option);
    for (std::uint16_t c : {54, 60, 61, 62, 0})
        EXPECT_FALSE(padModifier::fromKeyCode(c)) << c;
    EXPECT_EQ(padModifier::decode(Json("option")), PadModifier::option);
    // Decoding is strict: an unknown word, wrong case and a number all throw.
    EXPECT_THROW(padModifier::decode(Json("hyper")), json::DecodeError);
    EXPECT_THROW(padModifier::decode(Json("Shift")), json::DecodeError);
    EXPECT_THROW(padModifier::decode(Json(2)), json::DecodeError);
}

} // namespace
