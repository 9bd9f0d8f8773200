#include "model/KeyDef.h"

#include <algorithm>

namespace corvane {

const std::vector<KeyDef>& KeyDef::all()
{
    static const std::vector<KeyDef> table = [] {
        std::vector<KeyDef> t = {
            {"A", 0}, {"B", 11}, {"C", 8}, {"D", 2}, {"E", 14}, {"F", 3}, {"G", 5}, {"H", 4},
            {"I", 34}, {"J", 38}, {"K", 40}, {"L", 37}, {"M", 46}, {"N", 45}, {"O", 31}, {"P", 35},
            {"Q", 12}, {"R", 15}, {"S", 1}, {"T", 17}, {"U", 32}, {"V", 9}, {"W", 13}, {"X", 7},
            {"Y", 16}, {"Z", 6},
            {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23}, {"6", 22}, {"7", 26}, {"8", 28},
            {"9", 25}, {"0", 29},
            {"Space", 49}, {"Return", 36}, {"Tab", 48}, {"Esc", 53}, {"Delete", 51},
            {"\u2326", 117}, {"-", 27}, {"=", 24}, {"[", 33}, {"]", 30}, {";", 41}, {"'", 39},
            {",", 43}, {".", 47}, {"/", 44}, {"\\", 42}, {"`", 50}, {"Home", 115}, {"End", 119},
            {"PageUp", 116}, {"PageDown", 121},
            {"\u2190", 123}, {"\u2192", 124}, {"\u2193", 125}, {"\u2191", 126},
            {"F1", 122}, {"F2", 120}, {"F3", 99}, {"F4", 118}, {"F5", 96}, {"F6", 97},
            {"F7", 98}, {"F8", 100}, {"F9", 101}, {"F10", 109}, {"F11", 103}, {"F12", 111},
        };
        for (auto m : allCases<PadModifier>())
            t.push_back({padModifier::symbol(m), padModifier::keyCode(m)});
        return t;
    }();
    return table;
}

std::string KeyDef::nameForCode(std::uint16_t code)
{
    // The table says "Delete" as a Mac labels that key (and catalogues write it so); a PC's
    // keyboard labels it BackSpace, and its Delete key is "⌦".
    if (code == kBackSpace)
        return "BackSpace";
    for (const auto& row : all())
        if (row.code == code)
            return row.name;
    // Outside the table but pressed on this desktop: 105 is the key the injector sends as Print
    // (the screenshot shortcuts), named as the desktop's shortcut settings name it.
    if (code == 105)
        return "Print";
    return "#" + std::to_string(code);
}

std::string KeyDef::label(std::uint16_t code, const std::vector<PadModifier>& modifiers)
{
    std::string out;
    for (auto m : allCases<PadModifier>())
        if (std::find(modifiers.begin(), modifiers.end(), m) != modifiers.end())
            out += padModifier::symbol(m);
    return out + nameForCode(code);
}

} // namespace corvane
