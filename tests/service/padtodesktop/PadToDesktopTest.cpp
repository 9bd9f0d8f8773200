// Runs under a private Xvfb: a paired pad's button press travels from its socket through the pad
// server, the action runner and the XTest backend to another X client on the display.
#include "platform/linux/XTestInputSink.h"

#include "support/PadServerPads.h"
#include "support/XInputWatcher.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using Seen = std::vector<std::string>;

TEST(PadToDesktop, APairedPadsShortcutButtonReachesAnXClient)
{
    XInputWatcher watcher;
    ASSERT_TRUE(watcher.ready()) << "the watching window did not get the focus";
    XTestInputSink sink;
    ASSERT_TRUE(sink.trusted());

    PadServerPads pads;
    pads.h.inputSink = &sink;
    pads.start();
    auto pad = pads.pairedPad("Pad", "dev-1");

    pad->send(TestPad::control(PadEvent::Kind::controlDown, "B1")); // "Rec": command-C
    // The pong comes after the press was handled (the watcher does not run the event loop).
    EXPECT_TRUE(pad->sync().empty());
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(4)), (Seen{"+Super_L", "+c", "-c", "-Super_L"}));
    EXPECT_TRUE(pads.h.logged("Pad: ↓ Rec"));
    EXPECT_TRUE(watcher.drain().empty());
}
