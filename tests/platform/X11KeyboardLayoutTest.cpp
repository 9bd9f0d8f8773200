/*
 * Checks the X11 side's mapping from keysyms to key codes twice: against a hand-written table, and
 * against the table XTestInputSink uses for sending, so that captured and injected keys share one
 * numbering. A last test builds a layout on a display name that can't be opened and expects
 * lookups to come back empty.
 */
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/XTestInputSink.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace corvane {
namespace {

TEST(X11KeyboardLayout, KeysymsReadBackThroughTheInjectorsTable)
{
    const std::vector<std::pair<unsigned long, std::optional<std::uint16_t>>> table = {
        {XK_a, 0}, {XK_A, 0}, {XK_z, 6}, {XK_4, 21}, {XK_minus, 27}, {XK_grave, 50},
        {XK_Return, 36}, {XK_BackSpace, 51}, {XK_Delete, 117}, {XK_Escape, 53}, {XK_F5, 96},
        {XK_Left, 123}, {XK_Super_L, 55}, {XK_Super_R, 54}, {XK_Shift_R, 60}, {XK_Caps_Lock, 57},
        // Shifted symbols are no keys of their own.
        {XK_dollar, std::nullopt}, {XK_exclam, std::nullopt}, {0, std::nullopt}, {0x1000000 + 0x65E5, std::nullopt},
    };
    for (const auto& [keysym, code] : table)
        EXPECT_EQ(X11KeyboardLayout::keyCodeForKeysym(keysym), code) << std::hex << keysym;
    // Every code the injector sends comes back as itself.
    for (std::uint32_t code = 0; code < 128; ++code) {
        // Codes without a keysym are skipped. Two codes sharing one keysym would fail below, since
        // the reverse lookup can return just one of them.
        auto sym = XTestInputSink::keysymForKeyCode(static_cast<std::uint16_t>(code));
        if (sym) {
            EXPECT_EQ(X11KeyboardLayout::keyCodeForKeysym(*sym), std::optional<std::uint16_t>(code)) << code;
        }
    }
}

TEST(X11KeyboardLayout, WithoutADisplayNothingIsNamed)
{
    X11KeyboardLayout layout("no-such-display:99");
    EXPECT_FALSE(layout.hasDisplay());
    EXPECT_EQ(layout.keyCodeForScanCode(38), std::nullopt);
}

} // namespace
} // namespace corvane
