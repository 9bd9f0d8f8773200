// Status and configuration push to pads, end to end over loopback (OBS through a fake OBS
// WebSocket server).
#include "support/FakeOBSServer.h"
#include "support/PadServerPads.h"
#include "support/StatusValues.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using Kind = HostMessage::Kind;

namespace {

struct Push : ::testing::Test, PadServerPads {
    // The status messages among what a pad received up to now.
    static std::vector<StatusMap> statuses(const std::vector<HostMessage>& messages)
    {
        std::vector<StatusMap> out;
        for (const auto& m : messages)
            if (m.kind == Kind::status)
                out.push_back(m.status.value_or(StatusMap{}));
        return out;
    }

    static std::vector<std::string> kindsOf(const std::vector<HostMessage>& messages)
    {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.emplace_back(rawValue(m.kind));
        return out;
    }
};

} // namespace

TEST_F(Push, OnlyChangesAreSentAndAQuietTickSendsNoBytes)
{
    start();
    // Without pads the push still keeps what it saw.
    h.time.advance(1s);
    EXPECT_EQ(inside().lastStatus(), inside().currentStatus());
    EXPECT_EQ(inside().lastStatus().at("system.volume"), value(0.5));

    auto a = localPad("A");
    auto b = localPad("B");
    auto c = legacyPad("C");
    h.time.advance(1s);
    EXPECT_TRUE(a->sync().empty()); // nothing changed since the last push
    const std::size_t bytes = a->received().size();
    h.time.advance(1s);
    EXPECT_TRUE(a->sync().empty());
    EXPECT_EQ(a->received().size(), bytes + std::string(R"({"kind":"pong"})" "\n").size());

    // A change nobody reports reaches every protocol-2 pad at the next tick, alone.
    h.audio.level = 0.25f;
    h.time.advance(1s);
    EXPECT_EQ(statuses(a->sync()), (std::vector<StatusMap>{{{"system.volume", value(0.25)}}}));
    EXPECT_EQ(statuses(b->sync()), (std::vector<StatusMap>{{{"system.volume", value(0.25)}}}));

    // A pad let in meanwhile gets the whole status, and the others still get the change.
    h.audio.level = 0.75f;
    auto late = connect();
    late->send(TestPad::hello("Late", 2, "dev-late", std::nullopt, kRevision));
    EXPECT_EQ(late->kinds(3), (std::vector<std::string>{"hello", "frontApp", "obsStatus"}));
    EXPECT_EQ(late->expect(Kind::status).status->at("system.volume"), value(0.75));
    h.time.advance(1s);
    EXPECT_EQ(statuses(a->sync()), (std::vector<StatusMap>{{{"system.volume", value(0.75)}}}));

    // Entries that can no longer be read are sent once as empty entries.
    h.audio.present = false;
    h.time.advance(1s);
    const StatusMap gone{{"system.muted", StatusValue{}}, {"system.volume", StatusValue{}}};
    EXPECT_EQ(statuses(a->sync()), std::vector<StatusMap>{gone});
    h.time.advance(1s);
    EXPECT_TRUE(a->sync().empty());

    // Protocol-1 pads never get status.
    EXPECT_TRUE(c->sync().empty());
}

TEST_F(Push, AToggleIsPushedAtOnce)
{
    start();
    auto a = localPad("A");
    h.time.advance(1s);
    a->sync();

    a->send(TestPad::control(PadEvent::Kind::controlDown, "T1"));
    EXPECT_EQ(statuses(a->sync()), (std::vector<StatusMap>{{{"toggle.T1", on(true)}}}));
    a->send(TestPad::control(PadEvent::Kind::controlDown, "T1"));
    EXPECT_EQ(statuses(a->sync()), (std::vector<StatusMap>{{{"toggle.T1", on(false)}}}));
    // An authorised pad receives every current entry once, the toggle among them.
    auto late = connect();
    late->send(TestPad::hello("Late", 2, "dev-late", std::nullopt, kRevision));
    EXPECT_EQ(late->kinds(3), (std::vector<std::string>{"hello", "frontApp", "obsStatus"}));
    EXPECT_EQ(late->expect(Kind::status).status->at("toggle.T1"), on(false));
}

TEST_F(Push, OBSChangesReachThePadsAsStatusAndGoWhenOBSGoes)
{
    FakeOBSServer obs;
    obs.scenes = {{"A", 0}, {"B", 1}};
    obs.currentScene = "A";
    obs.recording = true;
    h.defaults.set(OBSClient::kEnabledKey, true);
    h.defaults.set(OBSClient::kPortKey, std::int64_t(obs.port()));
    start();
    ASSERT_TRUE(FakeOBSServer::waitFor([&] {
        return server().obs().status().connected && server().obs().status().scene == "A";
    }));
    auto a = localPad("A");
    auto c = legacyPad("C");
    h.time.advance(1s);
    a->sync();
    ASSERT_TRUE(inside().lastStatus().count("obs.recording"));

    obs.sendEvent("RecordStateChanged", {{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPED"}});
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return !server().obs().status().recording; }));
    auto messages = a->sync();
    ASSERT_EQ(kindsOf(messages), (std::vector<std::string>{"obsStatus", "status"}));
    EXPECT_FALSE(messages[0].obs->recording);
    EXPECT_EQ(messages[1].status, (StatusMap{{"obs.recording", on(false)}}));
    EXPECT_FALSE(c->expectLegacy(HostEvent::Kind::obsStatus).obs->recording);

    obs.sendEvent("CurrentProgramSceneChanged", {{"sceneName", "B"}});
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return server().obs().status().scene == "B"; }));
    messages = a->sync();
    ASSERT_EQ(kindsOf(messages), (std::vector<std::string>{"obsStatus", "status"}));
    EXPECT_EQ(messages[1].status,
              (StatusMap{{"obs.scene", text("B")}, {"obs.scene.A", on(false)}, {"obs.scene.B", on(true)}}));

    // OBS goes: every obs.* entry once as an empty entry, then nothing more.
    const StatusMap before = inside().lastStatus();
    obs.close(obs.lastConnection(), 1000);
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return !server().obs().status().connected; }));
    messages = a->sync();
    auto pushed = statuses(messages);
    ASSERT_FALSE(pushed.empty());
    StatusMap emptied;
    for (const auto& entry : pushed)
        for (const auto& [key, v] : entry) {
            EXPECT_EQ(key.rfind("obs.", 0), 0u) << key;
            EXPECT_EQ(v, StatusValue{}) << key;
            EXPECT_FALSE(emptied.count(key)) << key << " sent twice";
            emptied[key] = v;
        }
    std::size_t obsKeys = 0;
    for (const auto& [key, v] : before)
        obsKeys += key.rfind("obs.", 0) == 0;
    EXPECT_EQ(emptied.size(), obsKeys);
    h.time.advance(1s);
    EXPECT_TRUE(statuses(a->sync()).empty());
}
