// The OBS client against the real OBS Studio and its obs-websocket 5 server, started by
// tests/fixtures/with-obs.sh on a free port with a random password.

#include "control/OBSClient.h"
#include "support/FakeOBSServer.h"
#include "support/ManualTime.h"
#include "support/MemorySecretStore.h"
#include "support/MemoryUserDefaults.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using Op = OBSCommand::Op;

namespace {

// OBS answers within milliseconds, but starting and stopping outputs under a loaded machine can
// take seconds.
constexpr int kPatience = 60000;

bool waitFor(const std::function<bool()>& condition) { return FakeOBSServer::waitFor(condition, kPatience); }

class RealOBSTest : public ::testing::Test {
protected:
    MemoryUserDefaults defaults;
    MemorySecretStore secrets;
    ManualTime time;
    std::unique_ptr<OBSClient> client;

    void SetUp() override
    {
        const char* port = std::getenv("CORVANE_OBS_PORT");
        const char* password = std::getenv("CORVANE_OBS_PASSWORD");
        ASSERT_TRUE(port && password) << "run under tests/fixtures/with-obs.sh";
        defaults.values["obsPort"] = std::int64_t(std::stoll(port));
        password_ = password;
    }

    OBSClient& make(const std::string& password)
    {
        secrets.items[{"CorvaneReceiver", "obsPassword"}] = password;
        client = std::make_unique<OBSClient>(defaults, secrets, time);
        return *client;
    }

    // Runs a request and waits for its answer.
    Json ask(const std::string& type, std::optional<Json> data = std::nullopt)
    {
        std::optional<Json> answer;
        client->request(type, std::move(data), [&](const Json& r) { answer = r; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); })) << type;
        return answer.value_or(Json::object());
    }

    std::string password_;
};

TEST_F(RealOBSTest, DrivesRecordingScenesAndMutes)
{
    make(password_).connect();
    ASSERT_TRUE(waitFor([&] { return client->status().connected; })) << client->status().message.value_or("");

    // The initial state: the seeded collection's scene and the two audio inputs OBS made from
    // PulseAudio's default devices.
    ASSERT_TRUE(waitFor([&] {
        const auto& s = client->status();
        return s.scene.has_value() && !s.scenes.empty() && s.micMuted.has_value() && s.desktopMuted.has_value();
    })) << client->status().encode().dump();
    const OBSStatus initial = client->status();
    EXPECT_FALSE(initial.recording);
    EXPECT_FALSE(initial.streaming);
    EXPECT_EQ(initial.micMuted, false);
    EXPECT_EQ(initial.desktopMuted, false);

    // Recording on, paused, resumed, off.
    client->run(Op::toggleRecord, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return client->status().recording; }));
    client->run(Op::pauseRecord, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return client->status().recordPaused; }));
    client->run(Op::pauseRecord, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !client->status().recordPaused; }));
    EXPECT_TRUE(client->status().recording);
    client->run(Op::toggleRecord, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !client->status().recording; }));

    // A second scene appears in the list, and the program scene follows.
    const std::string original = *initial.scene;
    ask("CreateScene", Json{{"sceneName", "Corvane B"}});
    ASSERT_TRUE(waitFor([&] { return client->status().scenes.size() == initial.scenes.size() + 1; }));
    client->run(Op::setScene, std::string("Corvane B"));
    ASSERT_TRUE(waitFor([&] { return client->status().scene == "Corvane B"; }));
    client->run(Op::setScene, original);
    ASSERT_TRUE(waitFor([&] { return client->status().scene == original; }));

    // Mutes: the microphone class, the desktop class, and one input by name.
    std::string micName;
    std::string desktopName;
    for (const auto& [name, muted] : client->status().muted) {
        Json r = ask("GetInputSettings", Json{{"inputName", name}});
        std::string kind = r.value("inputKind", "");
        if (kind.find("input_capture") != std::string::npos)
            micName = name;
        if (kind.find("output_capture") != std::string::npos)
            desktopName = name;
    }
    ASSERT_FALSE(micName.empty());
    ASSERT_FALSE(desktopName.empty());
    client->run(Op::toggleMic, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return client->status().micMuted == true && client->status().muted.at(micName); }));
    client->run(Op::toggleDesktopAudio, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return client->status().desktopMuted == true; }));
    client->run(Op::toggleMute, micName);
    ASSERT_TRUE(waitFor([&] { return client->status().micMuted == false && !client->status().muted.at(micName); }));
    EXPECT_EQ(ask("GetInputMute", Json{{"inputName", desktopName}}).value("inputMuted", false), true);

    // Volume goes over as the multiplier it was given.
    client->setInputVolume(micName, 0.125);
    ASSERT_TRUE(waitFor([&] {
        Json r = ask("GetInputVolume", Json{{"inputName", micName}});
        return r.contains("inputVolumeMul") && std::abs(r["inputVolumeMul"].get<double>() - 0.125) < 1e-6;
    }));

    // A new input is picked up through OBS's event.
    ask("CreateInput", Json{{"sceneName", original}, {"inputName", "Corvane Aux"}, {"inputKind", "pulse_input_capture"},
                            {"inputSettings", Json::object()}});
    ASSERT_TRUE(waitFor([&] { return client->status().muted.count("Corvane Aux") == 1; }));
}

TEST_F(RealOBSTest, WrongOrMissingPasswordIsReported)
{
    make("not " + password_).connect();
    ASSERT_TRUE(waitFor([&] { return client->status().message == std::string(OBSClient::kWrongPassword); }))
        << client->status().message.value_or("");
    EXPECT_FALSE(client->status().connected);
    EXPECT_EQ(time.pending(), 1u) << "a new attempt is due";

    make("").connect();
    ASSERT_TRUE(waitFor([&] { return client->status().message == std::string(OBSClient::kNeedsPassword); }));

    // The right password, entered afterwards, is used at the next attempt.
    client->setPassword(password_);
    time.advance(std::chrono::seconds(5));
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
}

} // namespace
