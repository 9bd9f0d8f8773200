#include "core/PadStatus.h"
#include "support/StatusValues.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

OBSStatus connectedObs()
{
    OBSStatus obs;
    obs.connected = true;
    obs.recording = true;
    obs.scenes = {"A", "B"};
    obs.scene = "B";
    obs.muted = {{"Mic/Aux", true}, {"Desktop Audio", false}};
    obs.micMuted = true;
    return obs;
}

} // namespace

TEST(PadStatus, BuildsEveryEntryFromItsSource)
{
    const OBSStatus obs = connectedObs();
    const std::map<std::string, bool> toggles{{"c1", true}, {"keys.c2", true}, {"c3", false}};
    StatusMap mackie{{"mcu.fader.1", value(0.25)}, {"toggle.c1", on(false)}};
    const StatusMap status = padStatus::build({obs, 0.5f, false, toggles, mackie});
    const StatusMap expected{
        {"obs.recording", on(true)},
        {"obs.recordPaused", on(false)},
        {"obs.streaming", on(false)},
        {"obs.virtualCam", on(false)},
        {"obs.mic", on(false)}, // muted microphone: off
        {"obs.scene", text("B")},
        {"obs.scene.A", on(false)},
        {"obs.scene.B", on(true)},
        {"obs.mute.Mic/Aux", on(true)},
        {"obs.mute.Desktop Audio", on(false)},
        {"system.volume", value(0.5)},
        {"system.muted", on(false)},
        {"toggle.c1", on(false)}, // the surface's entry replaces the runner's
        {"toggle.c3", on(false)},
        {"mcu.fader.1", value(0.25)},
    };
    EXPECT_EQ(status, expected);
}

TEST(PadStatus, LeavesOutWhatCannotBeKnown)
{
    OBSStatus disconnected = connectedObs();
    disconnected.connected = false;
    const std::map<std::string, bool> none;
    const StatusMap noMackie;
    EXPECT_TRUE(padStatus::build({disconnected, std::nullopt, std::nullopt, none, noMackie}).empty());

    // Connected without a current scene and with unknown mute states.
    OBSStatus obs;
    obs.connected = true;
    obs.scenes = {"A"};
    const StatusMap status = padStatus::build({obs, std::nullopt, true, none, noMackie});
    EXPECT_EQ(status.count("obs.mic"), 0u);
    EXPECT_EQ(status.count("obs.desktop"), 0u);
    EXPECT_EQ(status.at("obs.scene"), StatusValue{});
    EXPECT_EQ(status.at("obs.scene.A"), on(false));
    EXPECT_EQ(status.count("system.volume"), 0u);
    EXPECT_EQ(status.at("system.muted"), on(true));
}

TEST(PadStatus, ChangesHoldNewChangedAndVanishedEntries)
{
    const StatusMap last{{"a", on(true)}, {"b", value(0.5)}, {"gone", text("x")}, {"same", on(false)}};
    const StatusMap current{{"a", on(false)}, {"b", value(0.5000001)}, {"same", on(false)}, {"new", StatusValue{}}};
    const StatusMap expected{{"a", on(false)}, {"b", value(0.5000001)}, {"gone", StatusValue{}}, {"new", StatusValue{}}};
    EXPECT_EQ(padStatus::changes(last, current), expected);
    EXPECT_TRUE(padStatus::changes(current, current).empty());

    // A field that appears or goes counts as a change.
    StatusValue both = on(true);
    both.text = "t";
    EXPECT_EQ(padStatus::changes({{"k", on(true)}}, {{"k", both}}).size(), 1u);
}
