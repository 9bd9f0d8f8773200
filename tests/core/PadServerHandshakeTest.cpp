// Hello, protocol versions and pairing, end to end over loopback sockets.
#include "support/PadServerPads.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using Kind = HostMessage::Kind;

namespace {

struct Handshake : ::testing::Test, PadServerPads {
    std::size_t count(const std::string& line) const
    {
        auto lines = h.logLines();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

const std::string kPairingPrompt = "Mac の画面に出ている 4 けたの番号を入れてください";

} // namespace

TEST_F(Handshake, PairingFlowThenReconnectWithTheToken)
{
    start();
    auto pad = connect(true);
    PadEvent hello = TestPad::hello("Pad", 2, "dev-1");
    hello.device = PadConfig::DeviceClass::padLandscape;
    pad->send(hello);

    // Exactly the hello reply and the request for the code.
    HostMessage reply = pad->expect(Kind::hello);
    HostMessage expectedReply;
    expectedReply.kind = Kind::hello;
    expectedReply.name = "Studio PC";
    expectedReply.os = "mac";
    expectedReply.protocolVersion = 2;
    expectedReply.hostId = server().hostId();
    EXPECT_EQ(reply, expectedReply);
    EXPECT_EQ(pad->expect(Kind::pairingRequired).message, kPairingPrompt);
    EXPECT_EQ(server().waitingForPairing(), std::vector<std::string>{"Pad"});
    EXPECT_TRUE(server().clients().empty());
    EXPECT_TRUE(h.logged("接続: Pad（版 2）"));
    EXPECT_TRUE(h.logged("ペアリング待ち: Pad"));

    const std::string code = server().pairing().code();
    pad->send(TestPad::pair(code == "0000" ? "0001" : "0000"));
    EXPECT_EQ(pad->expect(Kind::pairFailed).message, PairingStore::kWrongCode);
    EXPECT_TRUE(h.logged("ペアリング失敗: Pad"));

    // The right code, with blanks around it: token, then everything the pad shows.
    pad->send(TestPad::pair(" " + code + " "));
    const std::string token = pad->expect(Kind::paired).token.value_or("");
    EXPECT_EQ(token.size(), 44u);
    EXPECT_TRUE(server().pairing().verify("dev-1", token));
    EXPECT_EQ(pad->expect(Kind::frontApp).bundleId, server().frontBundleID());
    EXPECT_EQ(pad->expect(Kind::obsStatus).obs, server().obs().status());
    EXPECT_EQ(pad->expect(Kind::status).status, inside().currentStatus());
    EXPECT_EQ(pad->expect(Kind::config).config, server().configStore().config());
    EXPECT_TRUE(pad->sync().empty());
    EXPECT_TRUE(h.logged("ペアリングしました: Pad"));
    EXPECT_EQ(server().clients(), std::vector<std::string>{"Pad"});
    EXPECT_TRUE(server().waitingForPairing().empty());
    EXPECT_EQ(server().connectedDevices(),
              (std::vector<PadServer::ConnectedDevice>{{"Pad", PadConfig::DeviceClass::padLandscape}}));
    // The authorised line limit.
    EXPECT_EQ(inside().sessions().begin()->second->decoder.limit, PadWire::kAuthorisedLimit);

    // Back with the token and the configuration it holds: no configuration comes.
    pad.reset();
    auto again = connect(true);
    again->send(TestPad::hello("Pad", 2, "dev-1", token, kRevision));
    EXPECT_EQ(again->kinds(4), (std::vector<std::string>{"hello", "frontApp", "obsStatus", "status"}));
    EXPECT_TRUE(again->sync().empty());

    // With an old or no revision, it does.
    for (std::optional<std::int64_t> revision : {std::optional<std::int64_t>(kRevision - 1), std::optional<std::int64_t>()}) {
        auto other = connect(true);
        other->send(TestPad::hello("Pad", 2, "dev-1", token, revision));
        EXPECT_EQ(other->kinds(5), (std::vector<std::string>{"hello", "frontApp", "obsStatus", "status", "config"}));
    }
    // A token of another device does not let a pad in.
    auto thief = connect(true);
    thief->send(TestPad::hello("Thief", 2, "dev-2", token, kRevision));
    EXPECT_EQ(thief->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
}

TEST_F(Handshake, VersionTable)
{
    start();
    struct Case {
        const char* name;
        std::optional<std::int64_t> version;
        bool lan;
        std::optional<std::string> refusal; // none: let in as protocol 1
    };
    const Case cases[] = {
        {"New", 3, false, PadServer::kReceiverTooOld},
        {"NewLan", 3, true, PadServer::kReceiverTooOld},
        {"OldLan", std::nullopt, true, PadServer::kPadTooOld},
        {"ZeroLan", 0, true, PadServer::kPadTooOld},
        {"Old", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pad = connect(c.lan);
        pad->send(TestPad::hello(c.name, c.version, std::string("id-") + c.name));
        if (c.refusal) {
            // One line in the protocol-2 form, whatever the pad speaks, and only then the close.
            auto line = pad->nextLine();
            ASSERT_TRUE(line);
            HostMessage expected;
            expected.kind = Kind::updateRequired;
            expected.message = *c.refusal;
            EXPECT_EQ(json::decodeText<HostMessage>(*line), expected);
            EXPECT_TRUE(pad->waitClosed());
            EXPECT_EQ(pad->pending(), 0u);
            EXPECT_TRUE(h.logged(std::string("断りました: ") + c.name + "（" + *c.refusal + "）"));
            for (const char* v : {"（版 3）", "（版 1）", "（版 0）"})
                EXPECT_FALSE(h.logged(std::string("接続: ") + c.name + v));
        } else {
            auto hello = pad->expectLegacy(HostEvent::Kind::hello);
            EXPECT_EQ(hello.name, "Studio PC");
            EXPECT_EQ(hello.os, "mac");
            EXPECT_EQ(pad->expectLegacy(HostEvent::Kind::frontApp).name, server().frontApp());
            EXPECT_EQ(pad->expectLegacy(HostEvent::Kind::obsStatus).obs, server().obs().status());
            // No status and no configuration, ever: the pong is the next line.
            EXPECT_TRUE(pad->sync().empty());
            EXPECT_FALSE(pad->closed());
            EXPECT_TRUE(h.logged(std::string("接続: ") + c.name + "（版 1）"));
        }
    }
    // A refused connection's end writes no "切断: " line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inside().sessions().size() == 1; }, 10000)); // "Old" stays
    EXPECT_FALSE(h.logged("切断: New"));
    EXPECT_FALSE(h.logged("切断: OldLan"));
}

TEST_F(Handshake, RefusalsAreLoggedOncePerTenMinutesPerDeviceOrName)
{
    start();
    auto refuseOnce = [&](const std::string& name, std::optional<std::string> deviceId) {
        auto pad = connect();
        pad->send(TestPad::hello(name, 3, std::move(deviceId)));
        EXPECT_EQ(pad->kinds(1), std::vector<std::string>{"updateRequired"});
        EXPECT_TRUE(pad->waitClosed());
    };
    const std::string a = "断りました: A（" + PadServer::kReceiverTooOld + "）";
    const std::string b = "断りました: B（" + PadServer::kReceiverTooOld + "）";

    refuseOnce("A", "dev-a");
    refuseOnce("B", std::nullopt);
    EXPECT_EQ(count(a), 1u);
    EXPECT_EQ(count(b), 1u);

    h.time.advance(599s);
    refuseOnce("A", "dev-a");
    refuseOnce("B", std::nullopt); // the same name without a device id shares the window
    EXPECT_EQ(count(a), 1u);
    EXPECT_EQ(count(b), 1u);

    h.time.advance(2s);
    refuseOnce("A", "dev-a");
    refuseOnce("B", std::nullopt);
    EXPECT_EQ(count(a), 2u);
    EXPECT_EQ(count(b), 2u);
}

TEST_F(Handshake, FiveWrongCodesCloseTheConnectionAndNothingAfterThemRuns)
{
    start();
    auto pad = connect(true);
    pad->send(TestPad::hello("Pad", 2, "dev-1"));
    EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    const std::string code = server().pairing().code();
    const std::string wrong = code == "0000" ? "0001" : "0000";

    for (int i = 0; i < 4; ++i) {
        pad->send(TestPad::pair(wrong));
        EXPECT_EQ(pad->expect(Kind::pairFailed).message, PairingStore::kWrongCode);
    }
    // The fifth, and the right code in the same write: only the fifth is answered.
    pad->sendRaw(json::dumpCompact(TestPad::pair(wrong).encode()) + "\n" +
                 json::dumpCompact(TestPad::pair(code).encode()) + "\n");
    EXPECT_EQ(pad->expect(Kind::pairFailed).message, PairingStore::kWrongCode);
    EXPECT_TRUE(pad->waitClosed());
    EXPECT_EQ(pad->pending(), 0u);
    EXPECT_EQ(count("ペアリング失敗: Pad"), 5u);
    EXPECT_FALSE(h.logged("ペアリングしました: Pad"));
    EXPECT_TRUE(server().pairing().devices().empty());
}

TEST_F(Handshake, PairIsDroppedBeforeHelloAndIgnoredOnceLetIn)
{
    start();
    // Before any hello: dropped, so the hello reply is the first line.
    auto pad = connect(true);
    pad->send(TestPad::pair(server().pairing().code(), "dev-1"));
    pad->send(TestPad::hello("Pad", 2, "dev-1"));
    EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    EXPECT_FALSE(h.logged("ペアリング失敗: Pad"));

    // From an authorised pad and from a protocol-1 pad: no answer, no line, no pairing.
    auto local = localPad("Local");
    auto legacy = legacyPad("Legacy");
    const std::size_t before = h.logLines().size();
    local->send(TestPad::pair(server().pairing().code(), "dev-local"));
    legacy->send(TestPad::pair(server().pairing().code(), "dev-legacy"));
    EXPECT_TRUE(local->sync().empty());
    EXPECT_TRUE(legacy->sync().empty());
    EXPECT_EQ(h.logLines().size(), before);
    EXPECT_TRUE(server().pairing().devices().empty());
}

TEST_F(Handshake, ASecondHelloWithABadTokenAsksForTheCodeButStaysAuthorised)
{
    start();
    std::string token;
    auto pad = pairedPad("Pad", "dev-1", &token);
    pad->send(TestPad::hello("Pad 2", 2, "dev-1", "not the token", kRevision));
    EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    EXPECT_TRUE(pad->sync().empty()); // still answered
    EXPECT_EQ(server().clients(), std::vector<std::string>{"Pad 2"});

    // Naming another device does not shield it from the removal of the one it was let in as.
    pad->send(TestPad::hello("Pad 2", 2, "dev-9", token, kRevision));
    EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    server().removePairedDevice("dev-1");
    EXPECT_TRUE(pad->waitClosed());
}

TEST_F(Handshake, AnHttpRequestBeforeHelloClosesAndRunsNothing)
{
    start();
    auto pad = connect();
    pad->sendRaw("POST / HTTP/1.1\r\nHost: 127.0.0.1:47800\r\nContent-Type: text/plain\r\n\r\n"
                 R"({"kind":"hello","protocolVersion":2,"name":"Web"})" "\n"
                 R"({"kind":"keyTap","keyCode":8,"modifiers":["command"]})" "\n");
    EXPECT_TRUE(pad->waitClosed());
    EXPECT_TRUE(pad->received().empty());
    EXPECT_TRUE(h.input.events.empty());
    EXPECT_FALSE(h.logged("接続: Web（版 2）"));
    EXPECT_TRUE(h.logged("切断: iPhone"));

    // Once authorised, an undecodable line is only dropped.
    auto local = localPad("Local");
    local->sendLine("GET / HTTP/1.1");
    local->send(TestPad::ofKind(PadEvent::Kind::releaseAll));
    EXPECT_TRUE(local->sync().empty());
    EXPECT_FALSE(local->closed());
    EXPECT_TRUE(h.logged("Local: 全部離す"));
}
