// What a peer that never pairs can make the pad server hold, write or refuse, over real loopback
// sockets. Other loopback addresses (127.0.0.2 and on) stand for hosts on the network.
#include "support/HeapUsage.h"
#include "support/PadServerPads.h"

#include <QTest>
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using Kind = HostMessage::Kind;

namespace {

struct PadServerLimits : ::testing::Test, PadServerPads {
    // Only 127.0.0.1 is this computer; loopback pads listed in `lanPorts` play network pads too.
    PadServer& startWithHosts()
    {
        PadServer& s = start();
        s.countsAsLocal = [this](const PadServer::Session& session) {
            return session.remoteHost() == "127.0.0.1" && !lanPorts.count(session.connection->peerPort());
        };
        return s;
    }

    static QHostAddress host(int n) { return QHostAddress("127.0.0." + QString::number(n)); }

    std::unique_ptr<TestPad> from(int hostNumber)
    {
        auto pad = std::make_unique<TestPad>(server().port(), QHostAddress(QHostAddress::LocalHost), host(hostNumber));
        EXPECT_TRUE(pad->waitConnected());
        return pad;
    }

    bool sessionsReach(std::size_t n)
    {
        return QTest::qWaitFor([&] { return inside().sessions().size() == n; }, 10'000);
    }
};

std::string helloLine(const std::string& name, const std::string& deviceId, std::int64_t version)
{
    return json::dumpCompact(TestPad::hello(name, version, deviceId).encode());
}

} // namespace

TEST_F(PadServerLimits, ALineHoldingANulByteClosesAConnectionThatIsNotAuthorised)
{
    startWithHosts();
    auto pad = connect();
    // What follows the NUL would otherwise pass unseen: here, a browser's request.
    pad->sendRaw(helloLine("Pad", "dev-1", 2) + std::string(1, '\0') + "GET / HTTP/1.1\n");
    EXPECT_TRUE(pad->waitClosed());
    EXPECT_TRUE(pad->received().empty());
    EXPECT_FALSE(h.logged("接続: Pad（版 2）"));
}

TEST_F(PadServerLimits, ALineHoldingANulByteFromAnAuthorisedPadIsDropped)
{
    startWithHosts();
    auto pad = localPad("Pad");
    pad->sendRaw(R"({"kind":"keyTap","keyCode":0})" + std::string(1, '\0') + "\n");
    pad->sendLine(R"({"kind":"keyTap","keyCode":1})");
    EXPECT_TRUE(pad->sync().empty());
    EXPECT_FALSE(pad->closed());
    EXPECT_EQ(h.input.take(), (std::vector<std::string>{"key 1 down 0", "key 1 up 0"}));
}

TEST_F(PadServerLimits, NamesAndDeviceIdsAreCutBetweenWholeCharacters)
{
    startWithHosts();
    auto pad = connect(true);
    // 100 three-byte characters: 85 of them fit in 256 bytes. The name also carries a line
    // separator, a right-to-left override and marks, which never reach a list or a line.
    const std::string name = "\u202E\u200F" + [] {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += "あ";
        return s;
    }() + "\u2028\u061C\u200E";
    const std::string deviceId = std::string(255, 'd') + "é"; // the é would end at byte 257
    pad->send(TestPad::hello(name, 2, deviceId));
    EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));

    std::string cutName;
    for (int i = 0; i < 85; ++i)
        cutName += "あ";
    auto session = inside().sessions().begin()->second;
    EXPECT_EQ(session->name, cutName);
    EXPECT_EQ(session->deviceId, std::string(255, 'd'));
    EXPECT_EQ(server().waitingForPairing(), std::vector<std::string>{cutName});
    EXPECT_TRUE(h.logged("ペアリング待ち: " + cutName));

    pad->send(TestPad::pair(server().pairing().code()));
    pad->expect(Kind::paired);
    ASSERT_EQ(server().pairing().devices().size(), 1u);
    EXPECT_EQ(server().pairing().devices()[0].id, std::string(255, 'd'));
    EXPECT_EQ(server().pairing().devices()[0].name, cutName);
}

TEST_F(PadServerLimits, HellosWithHugeNamesFromManyHostsLeaveTheHeapAndTheRefusalMemoryBounded)
{
    startWithHosts();
    const std::size_t before = liveHeapBytes();
    const std::string longName(60'000, 'n');
    // 2,000 refused hellos (a protocol from the future) with 60,000-character names and no
    // device id, so each is remembered under its name; from 200 hosts, sixteen at a time.
    int sent = 0;
    while (sent < 2000) {
        std::vector<std::unique_ptr<TestPad>> pads;
        for (int i = 0; i < 16; ++i, ++sent) {
            pads.push_back(from(2 + sent % 200));
            pads.back()->sendLine(R"({"kind":"hello","protocolVersion":3,"name":")" + std::to_string(sent) + longName
                                  + R"("})");
        }
        for (auto& pad : pads)
            ASSERT_TRUE(pad->waitClosed()) << "connection " << sent;
    }
    ASSERT_TRUE(sessionsReach(0));
    EXPECT_EQ(inside().refusalsRemembered(), PadServer::kMaxRefusalsRemembered);
    const std::size_t after = liveHeapBytes();
    EXPECT_LT(after, before + 20'000'000) << "live heap grew by " << (after - before) << " bytes";
}

TEST_F(PadServerLimits, IdleSocketsFromOtherHostsDoNotKeepPadsOut)
{
    startWithHosts();
    // Sixteen idle sockets from four hosts fill every slot for connections not yet authorised.
    std::vector<std::unique_ptr<TestPad>> idle;
    for (int hostNumber = 2; hostNumber <= 5; ++hostNumber)
        for (int i = 0; i < 4; ++i)
            idle.push_back(from(hostNumber));
    ASSERT_TRUE(sessionsReach(16));

    // A pad on this computer does not count against them.
    auto local = localPad("Local");
    EXPECT_EQ(server().clients(), std::vector<std::string>{"Local"});

    // A fresh pad on the network: the oldest idle socket makes room.
    auto fresh = from(9);
    EXPECT_TRUE(idle[0]->waitClosed());
    fresh->send(TestPad::hello("Fresh", 2, "dev-fresh"));
    EXPECT_EQ(fresh->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    fresh->send(TestPad::pair(server().pairing().code()));
    fresh->expect(Kind::paired);

    // A fifth socket from a host that holds four: its own oldest idle one goes.
    auto fifth = from(3);
    EXPECT_TRUE(idle[4]->waitClosed());
    EXPECT_FALSE(idle[5]->closed());
    EXPECT_FALSE(idle[1]->closed());
}

TEST_F(PadServerLimits, WhenEveryHeldConnectionHasSaidHelloTheNewcomerIsTurnedAway)
{
    startWithHosts();
    std::vector<std::unique_ptr<TestPad>> waiting;
    for (int hostNumber = 2; hostNumber <= 5; ++hostNumber)
        for (int i = 0; i < 4; ++i) {
            waiting.push_back(from(hostNumber));
            waiting.back()->send(TestPad::hello("W" + std::to_string(waiting.size()), 2, "dev"));
            EXPECT_EQ(waiting.back()->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
        }
    auto late = from(9);
    EXPECT_TRUE(late->waitClosed());
    auto sameHost = from(2);
    EXPECT_TRUE(sameHost->waitClosed());
    for (auto& pad : waiting)
        EXPECT_FALSE(pad->closed());
    EXPECT_EQ(server().waitingForPairing().size(), 16u);
}

TEST_F(PadServerLimits, TwelveThousandCharactersAreTypedFromAQueueWhileAnotherPadIsAnswered)
{
    startWithHosts();
    auto a = localPad("A");
    auto b = localPad("B");
    const std::string kanji[] = {"日", "本", "語", "漢", "字"};
    std::string text;
    for (int i = 0; i < 12'000; ++i)
        text += kanji[i % 5];
    PadEvent typing = TestPad::ofKind(PadEvent::Kind::text);
    typing.text = text;
    a->send(typing);
    a->sync();

    // The other pad's ping is answered while the text is still being typed.
    b->send(TestPad::ofKind(PadEvent::Kind::ping));
    b->expect(Kind::pong);
    EXPECT_TRUE(server().injector().typing());
    EXPECT_TRUE(h.logged("A: 文字（12000 文字）"));
    EXPECT_TRUE(h.logged("A: " + PadServer::textDroppedLine(7904)));

    while (server().injector().typing())
        h.time.advance(0ms);
    std::string typed;
    for (const auto& e : h.input.take())
        if (e.rfind("text ", 0) == 0)
            typed += e.substr(5);
    EXPECT_EQ(typed, text.substr(0, 4096 * 3));

    // What is still queued for a pad that leaves is dropped.
    a->send(typing);
    a->sync();
    ASSERT_TRUE(server().injector().typing());
    a.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server().injector().typing(); }, 10'000));
}

TEST_F(PadServerLimits, APadSendingALongLineAsFastAsItCanIsReadAShareAtATime)
{
    startWithHosts();
    auto a = localPad("A");
    auto b = localPad("B");

    // Full chunks read from each socket since the event loop last came round.
    std::map<std::intptr_t, int> inTurn;
    int most = 0;
    h.padSockets.onReceive = [&](std::intptr_t descriptor, std::size_t bytes) {
        if (bytes == static_cast<std::size_t>(PadServer::kReadChunk))
            most = std::max(most, ++inTurn[descriptor]);
    };
    auto turn = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                 [&] { inTurn.clear(); });

    // 8 MB of one line, written from another thread as fast as the socket takes it.
    std::string line = R"({"kind":"ping","pad":")" + std::string(8 << 20, 'x') + "\"}\n";
    const int fd = ::dup(static_cast<int>(a->socket().socketDescriptor()));
    ASSERT_GE(fd, 0);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < line.size()) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::send(fd, line.data() + at, line.size() - at, MSG_NOSIGNAL);
            if (n > 0)
                at += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
        }
        written = true;
    });
    const bool done = QTest::qWaitFor([&] { return written.load(); }, 60'000);
    writer.join();
    ::close(fd);
    ASSERT_TRUE(done);
    QObject::disconnect(turn);
    h.padSockets.onReceive = nullptr;

    EXPECT_GT(most, 0);
    EXPECT_LE(most, PadServer::kReadChunksPerTurn);
    // Both pads are still served.
    b->send(TestPad::ofKind(PadEvent::Kind::ping));
    b->expect(Kind::pong);
    a->sync(20s);
    EXPECT_FALSE(a->closed());
}

TEST_F(PadServerLimits, AFloodOfWrongCodesWritesTheCappedNumberOfLinesAndOneCount)
{
    startWithHosts();
    const std::size_t before = h.logLines().size();
    // 1,250 connections from 200 hosts, each saying hello and sending five wrong codes: 10,000
    // lines of wrong codes, with those of hellos, waiting and disconnects, all in one window.
    const int connections = 1250;
    int made = 0;
    while (made < connections) {
        std::vector<std::unique_ptr<TestPad>> pads;
        for (int i = 0; i < 16 && made < connections; ++i, ++made) {
            pads.push_back(from(2 + made % 200));
            std::string lines = helloLine("P" + std::to_string(made), "dev-" + std::to_string(made), 2) + "\n";
            for (int k = 0; k < 5; ++k)
                lines += json::dumpCompact(TestPad::pair("99999").encode()) + "\n";
            pads.back()->sendRaw(lines);
        }
        for (auto& pad : pads)
            ASSERT_TRUE(pad->waitClosed()) << "connection " << made;
    }
    ASSERT_TRUE(sessionsReach(0));
    const auto written = linesSince(before);
    EXPECT_EQ(written.size(), std::size_t(ActivityLog::kPeerLinesInAll));
    EXPECT_LE(std::count_if(written.begin(), written.end(), [](const auto& l) { return l.rfind("ペアリング失敗: ", 0) == 0; }),
              ActivityLog::kPeerLinesInAll);
    // Every connection gives eight lines: connected, waiting, five wrong codes, disconnected.
    h.time.advance(ActivityLog::kPeerWindow);
    EXPECT_EQ(h.logLines().back(), ActivityLog::heldBackText(connections * 8 - ActivityLog::kPeerLinesInAll));
    EXPECT_EQ(server().recent().size(), ActivityLog::kRecentLines);
}
