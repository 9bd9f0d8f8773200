#pragma once
// Colours of controls and scenes, kept in the document as colour text: "#" and six upper-case
// hexadecimal digits (red, green, blue, sRGB).

#include <optional>
#include <string>

namespace corvane {

// An sRGB colour with components from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Color&) const = default;
};

// Missing or unreadable colour text stands for "#4D4D4D". Never fails.
Color colorFromHex(const std::optional<std::string>& text);

// "#RRGGBB", each component times 255 cut toward zero; opacity is dropped. Never fails.
std::string hexString(const Color& color);

} // namespace corvane
