// The pad server over real loopback sockets, with a manual clock driving its tick.
#include "support/PadServerHarness.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// A pad's end of a connection.
class Pad {
public:
    explicit Pad(std::uint16_t port, const QHostAddress& from = QHostAddress())
    {
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket.waitForConnected(5000));
    }

    // True once the receiver has closed the connection (everything it sent was read first).
    bool closed(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }

    // True once `count` lines have come. A slow machine (a sanitizer) may take long for a large
    // line: it fails only when nothing more came for 10 s.
    bool receivedLines(std::size_t count)
    {
        auto whole = [&] {
            received += socket.readAll();
            return static_cast<std::size_t>(received.count('\n')) >= count;
        };
        for (;;) {
            const auto before = received.size();
            if (!QTest::qWaitFor([&] { return whole() || received.size() > before; }, 10000))
                return false;
            if (whole())
                return true;
        }
    }

    // The lines received so far.
    std::vector<std::string> lines()
    {
        received += socket.readAll();
        std::vector<std::string> out;
        for (const QByteArray& line : received.split('\n'))
            if (!line.isEmpty())
                out.push_back(line.toStdString());
        return out;
    }

    QTcpSocket socket;
    QByteArray received;
};

struct PadServerTest : ::testing::Test {
    test::PadServerHarness h;

    // The session of the n-th connection, once the server has accepted it.
    std::shared_ptr<PadServer::Session> session(std::size_t count = 1)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().size() >= count; }, 5000));
        if (h.inside().sessions().size() < count)
            return nullptr;
        return std::prev(h.inside().sessions().end())->second;
    }

    // Lets queued connection ends and socket events run.
    static void settle() { QTest::qWait(30); }

    static void authorise(PadServer::Session& s, const std::string& name, std::int64_t version)
    {
        s.helloDone = true;
        s.authorized = true;
        s.version = version;
        s.name = name;
    }
};

} // namespace

TEST_F(PadServerTest, APadThatNeverPairsIsClosedAfterThirtySeconds)
{
    auto& server = h.start();
    Pad pad(server.port());
    auto s = session();
    ASSERT_TRUE(s);

    h.time.advance(30s); // not more than 30 s yet
    settle();
    EXPECT_EQ(pad.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(h.logged("ペアリングしないままなので切りました: iPhone"));

    h.time.advance(1s);
    ASSERT_TRUE(pad.closed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
    auto lines = h.logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ペアリングしないままなので切りました: iPhone");
    EXPECT_EQ(lines.back(), "切断: iPhone");

    // Further ticks log nothing more about it.
    h.time.advance(5s);
    settle();
    EXPECT_EQ(h.logLines().size(), lines.size());
}

TEST_F(PadServerTest, ASilentProtocolTwoPadHasItsKeysReleasedThenIsClosed)
{
    auto& server = h.start();
    Pad pad(server.port());
    auto s = session();
    ASSERT_TRUE(s);
    authorise(*s, "Pad", 2);
    h.inside().refreshClients();
    EXPECT_EQ(server.clients(), std::vector<std::string>{"Pad"});
    server.injector().keyDown(56, {}, s->id); // shift held by this pad

    const std::string releaseLine = "応答が途切れたので押しっぱなしを離しました: Pad";
    auto countLine = [&](const std::string& line) {
        auto lines = h.logLines();
        return std::count(lines.begin(), lines.end(), line);
    };

    h.time.advance(3s); // silent for exactly 3 s: nothing yet
    EXPECT_EQ(countLine(releaseLine), 0);
    EXPECT_FALSE(server.injector().heldModifiers().at(s->id).empty());

    h.time.advance(1s);
    EXPECT_EQ(countLine(releaseLine), 1);
    EXPECT_TRUE(server.injector().heldModifiers().count(s->id) == 0 || server.injector().heldModifiers().at(s->id).empty());
    EXPECT_TRUE(s->silent);
    h.time.advance(3s);
    EXPECT_EQ(countLine(releaseLine), 1); // once per silence

    // The pad speaks again, holds shift again and falls silent again: released again.
    pad.socket.write("\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->silent; }, 5000));
    server.injector().keyDown(56, {}, s->id);
    h.time.advance(4s);
    EXPECT_EQ(countLine(releaseLine), 2);
    EXPECT_EQ(pad.socket.state(), QAbstractSocket::ConnectedState);

    h.time.advance(12s); // now silent for 16 s
    ASSERT_TRUE(pad.closed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
    auto lines = h.logLines();
    EXPECT_EQ(lines[lines.size() - 2], "応答が無いので切りました: Pad");
    EXPECT_EQ(lines.back(), "切断: Pad");
    EXPECT_TRUE(server.clients().empty());
}

TEST_F(PadServerTest, HeldNotesOfAPadAreLetGoWhenItFallsSilentAndWhenItLeaves)
{
    auto& server = h.start();
    PadConfig::Action note;
    note.kind = PadConfig::ActionKind::midiCC;
    note.midi = PadConfig::MidiCC{1, 60, 100, true, std::nullopt};
    PadConfig::Control control("N");
    control.kind = PadConfig::ControlKind::button;
    control.action = note;
    const auto& sent = h.midiSystem.source(h.midi.portName()).sent;
    const MidiBytes noteOff{0x80, 60, 0x00};

    for (bool silent : {true, false}) {
        Pad pad(server.port());
        auto s = session();
        ASSERT_TRUE(s);
        authorise(*s, "Pad", 2);
        server.runner().press(control, s->id);
        ASSERT_EQ(sent.back(), (MidiBytes{0x90, 60, 100}));
        if (silent) {
            h.time.advance(4s);
        } else {
            pad.socket.disconnectFromHost();
            ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
        }
        EXPECT_EQ(sent.back(), noteOff) << (silent ? "silent" : "left");
        if (silent) {
            pad.socket.abort();
            ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
        }
    }
}

TEST_F(PadServerTest, ProtocolOnePadsAreNeverWatchedForSilence)
{
    auto& server = h.start();
    Pad pad(server.port());
    auto s = session();
    ASSERT_TRUE(s);
    authorise(*s, "Old", 1);
    server.injector().keyDown(56, {}, s->id);
    h.time.advance(10min);
    settle();
    EXPECT_EQ(pad.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(server.injector().heldModifiers().at(s->id).empty());
    EXPECT_FALSE(s->silent);
}

TEST_F(PadServerTest, AnOverflowingLineClosesTheConnection)
{
    auto& server = h.start();
    Pad pad(server.port());
    ASSERT_TRUE(session());
    // 65,536 waiting bytes are allowed before authorisation; one more is not.
    pad.socket.write(QByteArray(65'536, 'x'));
    settle();
    EXPECT_EQ(pad.socket.state(), QAbstractSocket::ConnectedState);
    pad.socket.write("x");
    ASSERT_TRUE(pad.closed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
    auto lines = h.logLines();
    EXPECT_EQ(lines[lines.size() - 2], "大きすぎるデータが来たので切りました: iPhone");
    EXPECT_EQ(lines.back(), "切断: iPhone");
}

TEST_F(PadServerTest, TheEndOfAConnectionReleasesItsKeysAndWritesItsLine)
{
    auto& server = h.start();
    auto pad = std::make_unique<Pad>(server.port());
    auto s = session();
    ASSERT_TRUE(s);
    authorise(*s, "Pad", 2);
    server.injector().keyDown(0, {}, s->id); // "a" held
    h.input.events.clear();
    pad.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
    EXPECT_EQ(h.logLines().back(), "切断: Pad");
    ASSERT_FALSE(h.input.events.empty());
    EXPECT_EQ(h.input.events.front().rfind("key 0 up", 0), 0u) << h.input.events.front();

    // A refused connection ends without a line.
    Pad refused(server.port());
    auto r = session();
    ASSERT_TRUE(r);
    r->refused = true;
    r->helloDone = true;
    const auto before = h.logLines().size();
    h.inside().cancel(*r);
    ASSERT_TRUE(refused.closed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
    EXPECT_EQ(h.logLines().size(), before);
}

TEST_F(PadServerTest, AcceptedSocketsAreTuned)
{
    auto& server = h.start();
    Pad pad(server.port());
    auto s = session();
    ASSERT_TRUE(s);
    // What the options do to a socket is the backend's test.
    EXPECT_EQ(h.padSockets.tuned, std::vector<std::intptr_t>{s->connection->descriptor()});
    EXPECT_EQ(s->remoteHost(), "127.0.0.1");
    EXPECT_TRUE(s->isLocal());
}

// Short lines go to an idle socket directly; what it does not take goes through the connection's
// queue, and while anything waits there every later line queues behind it. A pad reads them whole
// and in order.
TEST_F(PadServerTest, LinesASocketTakesInPartsOrLaterArriveWholeAndInOrder)
{
    auto& server = h.start();
    Pad pad(server.port());
    auto s = session();
    ASSERT_TRUE(s);
    authorise(*s, "Slow", 2);
    auto message = [](std::string text) {
        HostMessage m;
        m.kind = HostMessage::Kind::editRejected;
        m.message = std::move(text);
        return m;
    };
    h.padSockets.takeAtMost = 7;
    for (int i = 0; i < 3; ++i)
        h.inside().send(*s, message("short " + std::to_string(i) + std::string(40, 'x')));
    h.padSockets.takeAtMost = static_cast<std::size_t>(-1);
    // More than the socket holds while the pad is not reading: the rest waits in the queue.
    h.inside().send(*s, message(std::string(8 << 20, 'y')));
    ASSERT_GT(s->connection->bytesToWrite(), 0);
    const int sendsBefore = h.padSockets.sends;
    h.inside().send(*s, message("after"));
    EXPECT_EQ(h.padSockets.sends, sendsBefore);

    ASSERT_TRUE(pad.receivedLines(5));
    const auto lines = pad.lines();
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i], R"({"kind":"editRejected","message":"short )" + std::to_string(i) + std::string(40, 'x') + "\"}");
    EXPECT_EQ(lines[3].size(), lines[4].size() - 5 + (8u << 20));
    EXPECT_EQ(lines[4], R"({"kind":"editRejected","message":"after"})");
    // With the queue empty again, a line goes straight out.
    ASSERT_EQ(s->connection->bytesToWrite(), 0);
    const int sendsAfterQueue = h.padSockets.sends;
    h.inside().send(*s, message("again"));
    EXPECT_EQ(h.padSockets.sends, sendsAfterQueue + 1);
    ASSERT_TRUE(pad.receivedLines(6));
    EXPECT_EQ(pad.lines()[5], R"({"kind":"editRejected","message":"again"})");
}

// A read that gets no answer is acknowledged at once; an answered one leaves the acknowledgement
// to ride on its answer.
TEST_F(PadServerTest, OnlyUnansweredReadsAreAcknowledgedAtOnce)
{
    auto& server = h.start();
    Pad pad(server.port());
    auto s = session();
    ASSERT_TRUE(s);
    authorise(*s, "Pad", 2);
    const auto fd = s->connection->descriptor();

    pad.socket.write(R"({"kind":"ping"})" "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pad.lines().size() >= 1; }, 5000));
    settle();
    EXPECT_TRUE(h.padSockets.acknowledged.empty());

    // Released without having been pressed: nothing to say back.
    pad.socket.write(R"({"kind":"controlUp","controlId":"nowhere"})" "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.padSockets.acknowledged.empty(); }, 5000));
    EXPECT_EQ(h.padSockets.acknowledged, std::vector<std::intptr_t>{fd});

    // A ping in the same read as an unanswered line: the pong carries the acknowledgement.
    pad.socket.write(R"({"kind":"controlUp","controlId":"nowhere"})" "\n" R"({"kind":"ping"})" "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pad.lines().size() >= 2; }, 5000));
    settle();
    EXPECT_EQ(h.padSockets.acknowledged.size(), 1u);
}

TEST_F(PadServerTest, ThePreferredPortTakenGivesAListenerOnAnotherPortThreeSecondsLater)
{
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
    const auto taken = blocker.serverPort();

    h.input.isTrusted = false;
    auto& server = h.start(taken);
    EXPECT_FALSE(server.listening());
    EXPECT_EQ(server.port(), 0);
    EXPECT_FALSE(h.advertiser.current);
    auto lines = h.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("待ち受け失敗: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("待ち受け失敗: ").size()); // with the reason

    h.time.advance(2999ms);
    EXPECT_FALSE(server.listening());
    h.time.advance(1ms);
    ASSERT_TRUE(server.listening());
    EXPECT_NE(server.port(), taken);
    EXPECT_NE(server.port(), 0);
    lines = h.logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "待ち受け開始（ポート " + std::to_string(server.port()) + "）");
    EXPECT_EQ(lines.back(), "キーを出す許可: なし（X ディスプレイがありません）");
    ASSERT_TRUE(h.advertiser.current);
    EXPECT_EQ(h.advertiser.current->port, server.port());

    Pad pad(server.port());
    EXPECT_TRUE(session());
}

TEST_F(PadServerTest, AListenerThatCannotBeMadeIsSaidOnceAndNotTriedAgain)
{
    // No file descriptor left: the listening socket cannot even be made. (The log file cannot be
    // opened either; the lines stay in memory.)
    // One server made and gone first: the sanitizer's type checks need a pipe the first time they
    // meet a type, and none can be made once the descriptors run out.
    h.start();
    h.server.reset();
    h.advertiser.current.reset();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    auto& server = h.start();
    setrlimit(RLIMIT_NOFILE, &saved);

    auto said = [&](const std::string& start) {
        return std::count_if(server.recent().begin(), server.recent().end(),
            [&](const std::string& line) { return line.find(" " + start) == 8; });
    };
    EXPECT_FALSE(server.listening());
    EXPECT_EQ(server.port(), 0);
    EXPECT_EQ(said("待ち受けを作れません: "), 1);
    for (const auto& line : server.recent()) {
        if (line.find(" 待ち受けを作れません: ") == 8) {
            EXPECT_GT(line.size(), std::string("00:00:00 待ち受けを作れません: ").size()) << "with the reason";
        }
    }
    h.time.advance(10s);
    EXPECT_FALSE(server.listening());
    EXPECT_FALSE(h.advertiser.current);
    EXPECT_EQ(said("待ち受けを作れません: "), 1);
    EXPECT_EQ(said("待ち受け失敗: "), 0);
}

// In a Wayland session, input reaches only X11 windows: the granted permission says so; a missing
// one says only what keeps it away.
TEST_F(PadServerTest, InAWaylandSessionThePermissionNamesTheX11OnlyReach)
{
    h.input.isTrusted = true;
    h.defaults.set(OBSClient::kEnabledKey, false);
    PadServer::Setup setup = h.setup();
    setup.x11WindowsOnly = true;
    h.server = std::make_unique<PadServer>(setup);
    const std::string reach = "キーを出す許可: あり（X11 のウインドウだけ。Wayland のウインドウには届きません）";
    auto lines = h.logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], reach);
    EXPECT_EQ(h.server->permissionLine(), reach);

    h.input.isTrusted = false;
    h.input.blockedBy = InputSink::Obstacle::noXTest;
    h.time.advance(2s);
    EXPECT_EQ(h.logLines().back(), "キーを出す許可: なし（XTEST がありません）");
}

TEST_F(PadServerTest, TheReadyLinesTellThePermissionWithoutChangingTheState)
{
    h.input.isTrusted = true;
    auto& server = h.start();
    EXPECT_TRUE(server.trusted());
    auto lines = h.logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "待ち受け開始（ポート " + std::to_string(server.port()) + "）");
    EXPECT_EQ(lines[1], "キーを出す許可: あり");

    // A change of the permission is picked up by the tick, once, with what keeps it away.
    const auto before = lines.size();
    h.input.isTrusted = false;
    h.input.blockedBy = InputSink::Obstacle::noXTest;
    h.time.advance(2s);
    EXPECT_FALSE(server.trusted());
    lines = h.logLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "キーを出す許可: なし（XTEST がありません）");
    EXPECT_EQ(server.permissionLine(), "キーを出す許可: なし（XTEST がありません）");

    // A backend that cannot tell why says only that there is none.
    h.input.isTrusted = true;
    h.time.advance(1s);
    h.input.isTrusted = false;
    h.input.blockedBy = std::nullopt;
    h.time.advance(1s);
    EXPECT_EQ(h.logLines().back(), "キーを出す許可: なし");
}

TEST_F(PadServerTest, HostIdentityIsMadeOnceAndAdvertised)
{
    h.start();
    const std::string id = h.server->hostId();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(h.defaults.stringValue("hostId"), id);
    ASSERT_TRUE(h.advertiser.current);
    EXPECT_EQ(h.advertiser.current->name, "Studio PC");
    EXPECT_EQ(h.advertiser.current->type, "_corvane._tcp");
    EXPECT_EQ(h.advertiser.current->txt, (std::vector<std::pair<std::string, std::string>>{{"id", id}}));

    // The next launch keeps it; a host without a name is called "Mac".
    h.server.reset();
    h.hostInfo.name.reset();
    h.start();
    EXPECT_EQ(h.server->hostId(), id);
    EXPECT_EQ(h.advertiser.current->name, "Mac");
    EXPECT_EQ(h.server->hostName(), "Mac");
}

TEST_F(PadServerTest, FrontApplicationSwitchesReachAuthorisedPadsInTheirForm)
{
    h.frontApps.front = RunningApp{"org.gnome.Nautilus", "ファイル"};
    auto& server = h.start();
    EXPECT_EQ(server.frontApp(), "ファイル");
    EXPECT_EQ(server.frontBundleID(), "org.gnome.Nautilus");

    Pad v2(server.port());
    auto s2 = session(1);
    Pad v1(server.port());
    auto s1 = session(2);
    Pad waiting(server.port());
    auto s0 = session(3);
    ASSERT_TRUE(s2 && s1 && s0);
    authorise(*s2, "New", 2);
    authorise(*s1, "Old", 1);
    s0->helloDone = true;

    h.frontApps.activate(RunningApp{"firefox-esr", std::nullopt});
    EXPECT_EQ(server.frontApp(), "");
    EXPECT_EQ(server.frontBundleID(), "firefox-esr");
    // The receiver's own windows never replace the application before them.
    h.frontApps.activate(RunningApp{test::PadServerHarness::kAppIdentifier, "Corvane"});
    EXPECT_EQ(server.frontBundleID(), "firefox-esr");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !v2.lines().empty() && !v1.lines().empty(); }, 5000));
    settle();
    auto json = [](const std::string& line) { return *json::parse(line); };
    ASSERT_EQ(v2.lines().size(), 1u);
    EXPECT_EQ(json(v2.lines()[0]), json(R"({"kind":"frontApp","name":"","bundleId":"firefox-esr"})"));
    ASSERT_EQ(v1.lines().size(), 1u);
    EXPECT_EQ(json(v1.lines()[0]), json(R"({"kind":"frontApp","name":"","bundleId":"firefox-esr"})"));
    EXPECT_TRUE(waiting.lines().empty());
}

TEST_F(PadServerTest, OBSChangesReachAuthorisedPadsInTheirForm)
{
    auto& server = h.start();
    Pad v2(server.port());
    auto s2 = session(1);
    Pad v1(server.port());
    auto s1 = session(2);
    ASSERT_TRUE(s2 && s1);
    authorise(*s2, "New", 2);
    authorise(*s1, "Old", 1);

    OBSStatus status;
    status.connected = true;
    status.recording = true;
    ASSERT_TRUE(server.obs().onChange);
    server.obs().onChange(status); // as the OBS client reports a change

    ASSERT_TRUE(QTest::qWaitFor([&] { return !v2.lines().empty() && !v1.lines().empty(); }, 5000));
    auto v2Message = json::decodeText<HostMessage>(v2.lines()[0]);
    ASSERT_TRUE(v2Message);
    EXPECT_EQ(v2Message->kind, HostMessage::Kind::obsStatus);
    EXPECT_EQ(v2Message->obs, status);
    auto v1Event = json::decodeText<HostEvent>(v1.lines()[0]);
    ASSERT_TRUE(v1Event);
    EXPECT_EQ(v1Event->kind, HostEvent::Kind::obsStatus);
    EXPECT_EQ(v1Event->obs, status);
}

TEST_F(PadServerTest, ListsAreSortedAndPairingWaitIsAnnouncedOnce)
{
    auto& server = h.start();
    int waits = 0;
    server.onPairingWait = [&] { ++waits; };
    Pad a(server.port());
    auto sa = session(1);
    Pad b(server.port());
    auto sb = session(2);
    Pad c(server.port());
    auto sc = session(3);
    ASSERT_TRUE(sa && sb && sc);

    sa->helloDone = true;
    sa->name = "Zeta";
    h.inside().refreshClients();
    sb->helloDone = true;
    sb->name = "Alpha";
    h.inside().refreshClients();
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(server.waitingForPairing(), (std::vector<std::string>{"Alpha", "Zeta"}));

    authorise(*sc, "Mid", 2);
    sc->device = PadConfig::DeviceClass::padLandscape;
    authorise(*sa, "Zeta", 2);
    sb->authorized = true;
    h.inside().refreshClients();
    EXPECT_TRUE(server.waitingForPairing().empty());
    EXPECT_EQ(server.clients(), (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
    EXPECT_EQ(server.connectedDevices(),
        (std::vector<PadServer::ConnectedDevice>{
            {"Alpha", std::nullopt}, {"Mid", PadConfig::DeviceClass::padLandscape}, {"Zeta", std::nullopt}}));

    // Waiting again after the list was empty announces again.
    Pad d(server.port());
    auto sd = session(4);
    ASSERT_TRUE(sd);
    sd->helloDone = true;
    h.inside().refreshClients();
    EXPECT_EQ(waits, 2);
}

TEST_F(PadServerTest, UnauthorisedConnectionsAreBoundedPerHostAndInTotal)
{
    auto& server = h.start();
    // Other loopback addresses stand for hosts on the network here.
    server.countsAsLocal = [](const PadServer::Session& s) { return s.remoteHost() == "127.0.0.1"; };
    std::vector<std::unique_ptr<Pad>> pads;
    // Pads on this computer never count: twenty idle ones all stay.
    for (int i = 0; i < 20; ++i)
        pads.push_back(std::make_unique<Pad>(server.port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().size() == 20; }, 5000));

    // Four from one host, each saying hello; a fifth from it is closed at once.
    std::vector<std::unique_ptr<Pad>> hosted;
    for (int i = 0; i < 5; ++i) {
        hosted.push_back(std::make_unique<Pad>(server.port(), QHostAddress("127.0.0.2")));
        hosted.back()->socket.write(R"({"kind":"hello","protocolVersion":2,"name":"P"})" "\n");
        if (i < 4) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingForPairing().size() == std::size_t(i + 1); }, 5000));
        }
    }
    ASSERT_TRUE(hosted[4]->closed());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(hosted[i]->socket.state(), QAbstractSocket::ConnectedState);

    // An authorised pad no longer counts: its host may open another.
    auto first = std::find_if(h.inside().sessions().begin(), h.inside().sessions().end(),
        [](const auto& entry) { return entry.second->remoteHost() == "127.0.0.2"; });
    authorise(*first->second, "Pad", 2);
    Pad another(server.port(), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().size() == 25; }, 5000));
}

TEST_F(PadServerTest, OutputAPadDoesNotReadIsBounded)
{
    auto& server = h.start();
    Pad pad(server.port());
    auto s = session();
    ASSERT_TRUE(s);
    authorise(*s, "Deaf", 2);
    // The pad reads nothing; one megabyte per message.
    HostMessage big;
    big.kind = HostMessage::Kind::editRejected;
    big.message = std::string(1 << 20, 'x');
    for (int i = 0; i < 40 && !s->closing; ++i)
        h.inside().send(*s, big);
    EXPECT_TRUE(s->closing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.inside().sessions().empty(); }, 5000));
    EXPECT_EQ(h.logLines().back(), "切断: Deaf");
}

TEST_F(PadServerTest, RemovingAPairedDeviceClosesItsConnections)
{
    auto& server = h.start();
    Pad pad(server.port());
    Pad other(server.port());
    auto s = session(2);
    ASSERT_TRUE(s);
    auto first = h.inside().sessions().begin()->second;
    auto token = server.pairing().pair("dev-1", "Pad", server.pairing().code(), "192.168.1.5");
    ASSERT_TRUE(token.ok);
    authorise(*first, "Pad", 2);
    first->deviceId = "dev-1";
    authorise(*s, "Other", 2);
    s->deviceId = "dev-2";

    server.removePairedDevice("dev-1");
    EXPECT_TRUE(server.pairing().devices().empty());
    EXPECT_FALSE(server.pairing().verify("dev-1", token.text));
    ASSERT_TRUE(pad.closed());
    settle();
    EXPECT_EQ(other.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server.clients(), std::vector<std::string>{"Other"});
}

TEST(PadServerQueries, PeerAddresses)
{
    struct Case {
        const char* address;
        const char* host;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.5.6.7", "127.5.6.7", true},
        {"::1", "::1", true},
        {"::ffff:127.0.0.1", "127.0.0.1", true},
        {"192.168.1.5", "192.168.1.5", false},
        {"::ffff:192.168.1.5", "192.168.1.5", false},
        {"fe80::1", "fe80::1", false},
    };
    for (const auto& c : cases) {
        QHostAddress address(QString::fromLatin1(c.address));
        EXPECT_EQ(PadServer::Session::hostText(address), c.host) << c.address;
        EXPECT_EQ(PadServer::Session::isLoopback(address), c.local) << c.address;
    }
    EXPECT_EQ(PadServer::Session::hostText(QHostAddress()), "?");
}

TEST(PadServerQueries, LocalIPv4AddressesOfEthernetAndWifiInterfaces)
{
    using F = InterfaceAddress::Family;
    const std::vector<InterfaceAddress> list = {
        {"lo", F::ipv4, true, true, "127.0.0.1"},
        {"enp3s0", F::ipv4, true, false, "192.168.1.20"},
        {"enp3s0", F::ipv6, true, false, "fe80::1"},
        {"wlp2s0", F::ipv4, true, false, "10.0.0.7"},
        {"wlp2s0", F::ipv4, true, false, "10.0.0.8"},
        {"eth0", F::ipv4, true, false, "172.16.0.2"},
        {"eth1", F::ipv4, false, false, "172.16.1.2"}, // down
        {"tun0", F::ipv4, true, false, "10.8.0.1"},
        {"docker0", F::ipv4, true, false, "172.17.0.1"},
    };
    EXPECT_EQ(localIPv4Addresses(list),
        (std::vector<std::string>{"192.168.1.20", "10.0.0.7", "10.0.0.8", "172.16.0.2"}));

    test::PadServerHarness h;
    h.interfaces.list = list;
    h.start();
    EXPECT_EQ(h.server->localIPv4Addresses().size(), 4u);
    h.interfaces.fails = true;
    EXPECT_TRUE(h.server->localIPv4Addresses().empty());
}
