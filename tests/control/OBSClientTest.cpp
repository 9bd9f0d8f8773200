/*
 * Drives an OBSClient over local sockets against a fake OBS server, while settings, keyring and
 * clock are in-memory objects that the test controls. A test first arranges the fixture's
 * defaults, secrets and server, then calls make() and usually connect(). Network progress is
 * awaited with waitFor(), whereas timeouts and retries run when the test advances the manual
 * clock. Published snapshots collect in one vector, and the client's requests are read back from
 * the server's log for that connection. To show that something did not happen, the tests send a
 * further request and rely on messages keeping their order on one connection.
 */
#include "control/OBSClient.h"
#include "support/FakeOBSServer.h"
#include "support/ManualTime.h"
#include "support/MemorySecretStore.h"
#include "support/MemoryUserDefaults.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using Op = OBSCommand::Op;

namespace {

// Key under which the tests seed and look up the password. It has to equal the key the client
// uses, or a seeded password would not be found and the keyring checks would look at the wrong
// item.
const MemorySecretStore::Item kPasswordItem{"CorvaneReceiver", "obsPassword"};

// The other fields keep their defaults, so comparing a status with this snapshot also demands that
// connection flags, scenes and mutes left from an earlier connection are gone.
OBSStatus withMessage(const char* message)
{
    OBSStatus s;
    s.message = message;
    return s;
}

// The state right after identification, before an answer to the initial requests has been merged
// in.
OBSStatus connectedSnapshot()
{
    OBSStatus s;
    s.connected = true;
    return s;
}

class OBSClientTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the client goes before the defaults, secrets and
    // clock it was built with and still uses.
    MemoryUserDefaults defaults;
    MemorySecretStore secrets;
    ManualTime time;
    FakeOBSServer server;
    std::unique_ptr<OBSClient> client;
    std::vector<OBSStatus> changes;

    // Stored as a 64-bit integer on purpose: a value of another type counts as absent, and the
    // client would then try its default port 4455 instead of the fake server.
    void SetUp() override { defaults.values["obsPort"] = std::int64_t(server.port()); }

    // Replaces an earlier client, if there is one. The callback is attached after construction, so
    // recording starts with the first snapshot published after that. The vector is not cleared
    // here: snapshots of successive clients add up unless the test clears it.
    OBSClient& make()
    {
        client = std::make_unique<OBSClient>(defaults, secrets, time);
        client->onChange = [this](const OBSStatus& s) {
            EXPECT_EQ(s, client->status()); // called after the change
            changes.push_back(s);
        };
        return *client;
    }

    static bool waitFor(const std::function<bool()>& condition) { return FakeOBSServer::waitFor(condition); }

    // OBS with scenes listed out of order, two audio inputs and a camera without audio.
    void fillServer()
    {
        // The sorted result C, B, A differs from this list order, so a client that merely copied
        // the list would be noticed.
        server.scenes = {{"A", 0}, {"C", 2}, {"B", 1}};
        server.currentScene = "C";
        // The third field is the mute state; the fourth, where given, says whether the input has
        // audio. Only Mic starts muted.
        server.inputs = {{"Mic", "pulse_input_capture", true},
                         {"Desktop", "pulse_output_capture", false},
                         {"Cam", "v4l2_input", false, false}};
        // These flags differ from the defaults of a fresh status, so a state request that was not
        // sent or not read shows up as a wrong value.
        server.recording = true;
        server.recordPaused = true;
        server.streaming = true;
    }

    // Connects and waits until the initial state has been read.
    void connectSettled()
    {
        fillServer();
        make().connect();
        // A muted microphone marks the end of the initial reading: once the input list arrives
        // every input first reads as not muted, so true can only come from Mic's own mute answer.
        // Desktop and Cam are queried after Mic, but their final value false equals that first
        // value, so the snapshot is already complete.
        ASSERT_TRUE(waitFor([&] { return client->status().connected && client->status().micMuted == true; }));
    }

    // Returns once the client has handled everything the server sent so far: the answer to a
    // request travels behind it on the same connection.
    void sync()
    {
        bool done = false;
        // The outcome of the request does not matter, because a failed request calls its handler
        // too. The server must be answering requests, so tests that turn answerRequests off turn
        // it on again before they come here.
        client->request("Sync", std::nullopt, [&](const Json&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    // Requests the client sent on a connection, as "requestType" and "requestData" (absent: null).
    std::vector<std::pair<std::string, Json>> sent(int connection)
    {
        std::vector<std::pair<std::string, Json>> out;
        for (const auto& d : server.requests(connection))
            out.emplace_back(d["requestType"].get<std::string>(), d.value("requestData", Json()));
        return out;
    }

    // Runs `action`, then a marker request, and returns what the server received in between.
    std::vector<std::pair<std::string, Json>> sentBy(const std::function<void()>& action)
    {
        // Requests sent earlier may still be on their way. Once this one is answered the server
        // has received them, so the count taken below includes them and they are not blamed on the
        // action.
        sync();
        int connection = server.lastConnection();
        std::size_t before = server.requests(connection).size();
        // Earlier calls on the same connection left markers in the log, so the wait is for one
        // more than before, not for a first one.
        std::size_t markers = server.requests(connection, "Marker").size();
        action();
        client->request("Marker");
        // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(waitFor([&] { return server.requests(connection, "Marker").size() > markers; }));
        auto all = sent(connection);
        // With 12 requests logged before and an action that sends two, the log grows to 15. The
        // slice from 12 on holds those two and the marker, and dropping the marker leaves the two.
        std::vector<std::pair<std::string, Json>> out(all.begin() + static_cast<long>(before), all.end());
        // The empty check protects back() when the wait above ran out and nothing arrived.
        if (out.empty() || out.back().first != "Marker")
            ADD_FAILURE() << "the marker did not come last";
        else
            out.pop_back();
        return out;
    }
};

TEST(OBSClientAuth, AuthenticationStringMatchesKnownVectors)
{
    // The second password lies outside ASCII, so it also pins down which bytes of the text go into
    // the hash.
    struct Case {
        const char* password;
        const char* expected;
    } cases[] = {
        {"supersecretpassword", "zZmJfngyVSee030cNS1uGtFH0WlrxyLN6Hvqko900Jp="},
        {"パス", "4/v78E1pxB5ZQ1znVni5T1aZ6P10wqDKrf2T+fVaCyc="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OBSClient::authenticationString(c.password, "PZVzEosHrSuh2MF9YVAzyQr6", "ztLArsvkrjiJWgAT2jaJcmRr"),
                  c.expected)
            << c.password;
}

TEST(OBSClientScenes, SortsByIndexHighestFirstAndStable)
{
    // In the second case z has index 2 and comes first, while x and y share index 1 and keep their
    // list order. In the third, 1.5 is not rounded and "3" is not parsed, so n, f and s tie at 0
    // behind m. In the fourth, the entry with index 5 has the highest index and is still dropped
    // for lack of a name.
    struct Case {
        const char* scenes;
        std::vector<std::string> expected;
    } cases[] = {
        {R"([{"sceneName":"a","sceneIndex":0},{"sceneName":"c","sceneIndex":2},{"sceneName":"b","sceneIndex":1}])",
         {"c", "b", "a"}},
        {R"([{"sceneName":"x","sceneIndex":1},{"sceneName":"y","sceneIndex":1},{"sceneName":"z","sceneIndex":2}])",
         {"z", "x", "y"}},
        // no index, or one that is not an integer, sorts as 0
        {R"([{"sceneName":"n"},{"sceneName":"m","sceneIndex":1},{"sceneName":"f","sceneIndex":1.5},{"sceneName":"s","sceneIndex":"3"}])",
         {"m", "n", "f", "s"}},
        // scenes without a text name are left out; non-objects too
        {R"([{"sceneIndex":5},{"sceneName":7,"sceneIndex":4},{"sceneName":"ok","sceneIndex":1},3,null])", {"ok"}},
        {R"({"sceneName":"not a list"})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OBSClient::sortScenesByIndex(*json::parse(c.scenes)), c.expected) << c.scenes;
}

TEST_F(OBSClientTest, CreationReadsSettingsAndOpensNothing)
{
    // Types are matched strictly: in the last row the integer 0 does not switch the client off and
    // the boolean true is no port, so both settings fall back to true and 4455.
    struct Case {
        std::optional<UserDefaults::Value> enabled;
        std::optional<UserDefaults::Value> port;
        bool expectedEnabled;
        std::int64_t expectedPort;
    } cases[] = {
        {std::nullopt, std::nullopt, true, 4455},
        {false, std::int64_t(4460), false, 4460},
        {std::string("no"), std::string("4460"), true, 4455}, // other types count as absent
        {std::int64_t(0), true, true, 4455},
    };
    for (const auto& c : cases) {
        // Also removes the port that SetUp() stored; without it the first row would not test an
        // absent port.
        defaults.values.clear();
        if (c.enabled)
            defaults.values["obsEnabled"] = *c.enabled;
        if (c.port)
            defaults.values["obsPort"] = *c.port;
        OBSClient& obs = make();
        EXPECT_EQ(obs.enabled(), c.expectedEnabled);
        EXPECT_EQ(obs.port(), c.expectedPort);
        EXPECT_EQ(obs.status(), OBSStatus());
    }
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(time.pending(), 0u);
    // Gives a connection that was started by mistake the chance to reach the server before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(OBSClientTest, IdentifiesWithPasswordAndReadsInitialState)
{
    server.password = "supersecretpassword";
    // The stored item and the server's password agree, so identification succeeds only if the
    // client read the keyring and computed the right string.
    secrets.items[kPasswordItem] = "supersecretpassword";
    connectSettled();

    ASSERT_EQ(server.connectionCount(), 1);
    // The string equals the first known vector of the authentication test, so the fake server's
    // Hello has to carry the same challenge and salt as that test.
    EXPECT_EQ(server.received(0).at(0),
              Json::parse(R"({"op":1,"d":{"rpcVersion":1,"authentication":"zZgWipvwSGrw748kHN4gNpBC1IaeiiWX3Hjkrm849Sc="}})"));

    OBSStatus expected = connectedSnapshot();
    expected.recording = true;
    expected.recordPaused = true;
    expected.streaming = true;
    expected.scene = "C";
    expected.scenes = {"C", "B", "A"};
    expected.muted = {{"Cam", false}, {"Desktop", false}, {"Mic", true}};
    expected.micMuted = true;
    expected.desktopMuted = false;
    EXPECT_EQ(client->status(), expected);

    ASSERT_GE(changes.size(), 2u);
    // Order matters here: searching is published before the connection stands, and the connected
    // snapshot goes out on its own, before the answers fill in recording, scenes and inputs.
    EXPECT_EQ(changes[0], withMessage(OBSClient::kSearching));
    EXPECT_EQ(changes[1], connectedSnapshot());
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_NE(changes[i], changes[i - 1]) << "an unchanged snapshot was published";

    // The five state requests go out back to back without data, then one mute query per input.
    auto requests = server.requests(0);
    std::vector<std::string> types;
    for (const auto& d : requests)
        types.push_back(d["requestType"]);
    // The mute queries can only come last, because the names they ask about arrive with the answer
    // to GetInputList.
    EXPECT_EQ(types, (std::vector<std::string>{"GetRecordStatus", "GetStreamStatus", "GetVirtualCamStatus",
                                               "GetSceneList", "GetInputList", "GetInputMute", "GetInputMute",
                                               "GetInputMute"}));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_FALSE(requests[i].contains("requestData")) << types[i];
    // The first query names Mic, the first input in the server's list, although Cam comes first in
    // the status map, which is ordered by name.
    EXPECT_EQ(requests[5]["requestData"], Json::parse(R"({"inputName":"Mic"})"));
    // Answers find their handler through the request id, so a repeated id would hand an answer to
    // the wrong handler. The set drops duplicates, and its size has to equal the number of
    // requests.
    std::set<std::string> ids;
    for (const auto& d : requests) {
        std::string id = d["requestId"];
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id, QString::fromStdString(id).toUpper().toStdString());
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), requests.size());
}

TEST_F(OBSClientTest, IdentifyWithoutAuthenticationCarriesNoAuthenticationString)
{
    secrets.items[kPasswordItem] = "secret";
    // None of these offers both a challenge and a salt as text: authentication is missing, lacks
    // the salt, has a number as salt, or is no object. The client then identifies without
    // authentication, although a password is stored.
    const char* hellos[] = {
        R"({"rpcVersion":1})",
        R"({"rpcVersion":1,"authentication":{"challenge":"c"}})",
        R"({"rpcVersion":1,"authentication":{"challenge":"c","salt":5}})",
        R"({"rpcVersion":1,"authentication":"yes"})",
    };
    make();
    for (const char* hello : hellos) {
        server.helloData = *json::parse(hello);
        client->connect();
        // Index that the new connection will get. It is read before waitFor() lets the server
        // accept it, while lastConnection() still refers to the previous one.
        int c = server.lastConnection() + 1;
        // The count is tested first, so received() is not asked about a connection that does not
        // exist yet.
        ASSERT_TRUE(waitFor([&] { return server.connectionCount() > c && !server.received(c).empty(); })) << hello;
        EXPECT_EQ(server.received(c)[0], Json::parse(R"({"op":1,"d":{"rpcVersion":1}})")) << hello;
        ASSERT_TRUE(waitFor([&] { return client->status().connected; })) << hello;
    }
}

TEST_F(OBSClientTest, EmptyPasswordSendsNoIdentifyAndRetriesEveryFiveSeconds)
{
    server.password = "secret";
    make().connect();
    ASSERT_TRUE(waitFor([&] { return client->status().message == std::string(OBSClient::kNeedsPassword); }));
    ASSERT_TRUE(waitFor([&] { return server.closeCode(0).has_value(); }));
    // 1001 is "going away" in the WebSocket standard, the code with which the client hangs up in
    // these tests.
    EXPECT_EQ(server.closeCode(0), 1001);
    EXPECT_TRUE(server.received(0).empty());
    // Exactly two snapshots: the closing of the socket that follows must not replace the password
    // message with kNotRunning.
    EXPECT_EQ(changes, (std::vector<OBSStatus>{withMessage(OBSClient::kSearching), withMessage(OBSClient::kNeedsPassword)}));

    // One millisecond short of the five seconds. The single pending timer is the retry, which also
    // shows that the handshake deadline was cancelled when the attempt ended.
    time.advance(4999ms);
    EXPECT_EQ(time.pending(), 1u);
    EXPECT_EQ(client->status(), withMessage(OBSClient::kNeedsPassword));
    time.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 2 && server.closeCode(1).has_value(); }));
    EXPECT_TRUE(server.received(1).empty());
    EXPECT_EQ(client->status(), withMessage(OBSClient::kNeedsPassword));

    // Entering the password makes the next attempt identify.
    client->setPassword("secret");
    // Setting a password does not connect by itself; the retry left by the second attempt does,
    // after another full five seconds.
    time.advance(5s);
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
}

TEST_F(OBSClientTest, WrongPasswordIsReportedAsSuchAndRetried)
{
    server.password = "right";
    secrets.items[kPasswordItem] = "wrong";
    make().connect();
    // A rejected Identify ends with the wrong-password message, not with kNotRunning, which is
    // what the close of an identified connection gives.
    ASSERT_TRUE(waitFor([&] { return client->status().message == std::string(OBSClient::kWrongPassword); }));
    EXPECT_EQ(client->status(), withMessage(OBSClient::kWrongPassword));
    EXPECT_EQ(time.pending(), 1u);
    time.advance(5s);
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 2; }));
}

TEST_F(OBSClientTest, ServerDownPublishesSearchingThenFailureAndRetries)
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe afterwards leaves a port number
    // on which nobody listens, so the connection attempt fails.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    defaults.values["obsPort"] = std::int64_t(probe.serverPort());
    probe.close();

    make().connect();
    ASSERT_TRUE(waitFor([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes, (std::vector<OBSStatus>{withMessage(OBSClient::kSearching), withMessage(OBSClient::kNotRunning)}));
    EXPECT_EQ(time.pending(), 1u);

    // Every failed attempt publishes twice.
    time.advance(5s);
    ASSERT_TRUE(waitFor([&] { return changes.size() == 4; }));
    EXPECT_EQ(changes[2], withMessage(OBSClient::kSearching));
    EXPECT_EQ(changes[3], withMessage(OBSClient::kNotRunning));

    // A connect while the searching snapshot already stands publishes nothing new.
    client->connect();
    client->connect();
    // The first of the two connects publishes searching as the fifth snapshot. The second finds
    // that same snapshot in place and adds nothing, and no events run in between that could report
    // a failure.
    EXPECT_EQ(changes.size(), 5u);
    EXPECT_EQ(time.pending(), 1u) << "connect cancels the pending retry; only the new socket's deadline waits";
}

TEST_F(OBSClientTest, SwitchOffClosesAndStaysOffSwitchOnReconnects)
{
    connectSettled();
    // Drops the snapshots of the connection phase, so that the comparison below sees what
    // switching off published.
    changes.clear();
    client->setEnabled(false);
    EXPECT_EQ(defaults.boolValue("obsEnabled"), false);
    EXPECT_EQ(client->status(), withMessage(OBSClient::kSwitchedOff));
    EXPECT_EQ(changes, std::vector<OBSStatus>{withMessage(OBSClient::kSwitchedOff)});
    ASSERT_TRUE(waitFor([&] { return server.closeCode(0).has_value(); }));
    EXPECT_EQ(server.closeCode(0), 1001);
    // Neither a retry nor a deadline may remain, or the client would come back although it is
    // switched off.
    EXPECT_EQ(time.pending(), 0u);
    // While switched off, connect() has no effect: the status keeps its message, and after events
    // have run the server still counts one connection.
    client->connect();
    EXPECT_EQ(client->status(), withMessage(OBSClient::kSwitchedOff));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connectionCount(), 1);

    client->setEnabled(true);
    EXPECT_EQ(defaults.boolValue("obsEnabled"), true);
    // Switching on connects by itself, without a call to connect(), and the status changes before
    // the call returns.
    EXPECT_EQ(client->status(), withMessage(OBSClient::kSearching));
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
    EXPECT_EQ(server.connectionCount(), 2);

    // Assigning the same value again still starts over.
    client->setEnabled(true);
    EXPECT_EQ(client->status(), withMessage(OBSClient::kSearching));
    // Connection 1 is the one opened by switching on. It gets closed and a third one opens, so the
    // setter must not return early when the value is unchanged.
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 3 && server.closeCode(1) == 1001; }));
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
}

TEST_F(OBSClientTest, PortAndPasswordChangesApplyAtTheNextConnect)
{
    connectSettled();
    // A second server with its own port and password: the client can get connected there only if
    // the next connect uses both new values.
    FakeOBSServer other;
    other.password = "new";
    client->setPort(other.port());
    client->setPassword("new");
    EXPECT_EQ(defaults.intValue("obsPort"), other.port());
    // If the setters had closed the connection, the close would have arrived by the end of this
    // round trip, so the open state checked next means something.
    ASSERT_TRUE(server.roundTrip(0));
    EXPECT_TRUE(server.isOpen(0));
    EXPECT_TRUE(client->status().connected);

    client->connect();
    // connect() sets the status back to searching at once, so connected can only refer to the new
    // connection. The counts below confirm which server took it.
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
    EXPECT_EQ(other.connectionCount(), 1);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(OBSClientTest, PortThatFormsNoAddressKeepsSearchingWithoutRetry)
{
    // -1 and 65536 lie just outside the range 0 to 65535. The low 32 bits of 1 << 40 are zero, so
    // narrowing it before the range check would turn it into port 0 and let it through.
    for (std::int64_t port : {std::int64_t(-1), std::int64_t(65536), std::int64_t(1) << 40}) {
        defaults.values["obsPort"] = port;
        make().connect();
        EXPECT_EQ(client->status(), withMessage(OBSClient::kSearching)) << port;
        // No socket was opened, so there is no deadline, and trying again with the same port could
        // not help, so there is no retry either.
        EXPECT_EQ(time.pending(), 0u) << port;
    }
}

TEST_F(OBSClientTest, MessagesOfAReplacedSocketAreIgnored)
{
    // Without a Hello the first connection stays at the stage before Identify, where a late Hello
    // would still have an effect.
    server.sendHello = false;
    make().connect();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 1; }));
    client->connect();
    // The first socket's server side still speaks; none of it may reach the client.
    server.sendJson(0, Json::parse(R"({"op":0,"d":{"rpcVersion":1}})"));
    // In the OBS protocol op 0 is Hello and op 2 is Identified. If the client listened to the old
    // socket, the first would draw an Identify and the second would make it report connected.
    server.sendJson(0, Json::parse(R"({"op":2,"d":{"negotiatedRpcVersion":1}})"));
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 2 && !server.isOpen(0); }));
    EXPECT_EQ(server.closeCode(0), 1001);
    EXPECT_TRUE(server.received(0).empty());
    EXPECT_EQ(client->status(), withMessage(OBSClient::kSearching));

    // The same Hello on the second socket is accepted, so the client ignored the earlier one
    // because of its socket and not because of its content.
    server.sendJson(1, Json::parse(R"({"op":0,"d":{"rpcVersion":1}})"));
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
}

TEST_F(OBSClientTest, MalformedMessagesAreIgnoredAndTheLoopGoesOn)
{
    server.sendHello = false;
    make().connect();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 1; }));
    // A valid Hello, but in a binary frame. If it were accepted, the count at the end would find
    // two Identify messages.
    server.sendBinary(0, R"({"op":0,"d":{"rpcVersion":1}})");
    // Each text fails at a different point: no JSON, no object, op of the wrong type, d that is no
    // object or is absent, a fractional op, an unknown op, a response nobody waits for, and an
    // event whose type is not text.
    for (const char* text : {"not json", "[1,2]", R"({"op":"0","d":{}})", R"({"op":0,"d":[]})", R"({"op":0})",
                             R"({"op":0.5,"d":{}})", R"({"op":9,"d":{}})", R"({"op":7,"d":{"requestId":"nobody"}})",
                             R"({"op":5,"d":{"eventType":7}})"})
        server.sendText(0, text);
    server.sendJson(0, Json::parse(R"({"op":0,"d":{"rpcVersion":1}})"));
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
    EXPECT_EQ(server.received(0).at(0), Json::parse(R"({"op":1,"d":{"rpcVersion":1}})"));
    // Ensures that a second Identify, had one been sent, is in the server's log before the count.
    sync();
    int identifies = 0;
    for (const auto& message : server.received(0))
        identifies += message.is_object() && message.value("op", Json()) == 1;
    EXPECT_EQ(identifies, 1) << "only the one Hello was answered";
}

TEST_F(OBSClientTest, RunSendsTheRequestOfEachOperation)
{
    connectSettled();
    server.inputs.push_back({"Mic 2", "alsa_input_capture", false});
    server.inputs.push_back({"Mac audio", "sck_audio_capture", false});
    // One event is enough for both new inputs, because the client reads the whole list again
    // instead of adding the named input. The size grows from 3 to 5.
    server.sendEvent("InputCreated", {{"inputName", "Mic 2"}});
    ASSERT_TRUE(waitFor([&] { return client->status().muted.size() == 5; }));

    using Sent = std::vector<std::pair<std::string, Json>>;
    // A null stands for a request without requestData, and an empty list means that nothing may be
    // sent. setScene and toggleMute do nothing without a target, whereas pauseRecord ignores the
    // one it gets. Cam belongs to neither the microphones nor the desktop inputs, so it is reached
    // by name only.
    struct Case {
        Op op;
        std::optional<std::string> target;
        Sent expected;
    } cases[] = {
        {Op::toggleRecord, std::nullopt, {{"ToggleRecord", nullptr}}},
        {Op::pauseRecord, "ignored", {{"ToggleRecordPause", nullptr}}},
        {Op::toggleStream, std::nullopt, {{"ToggleStream", nullptr}}},
        {Op::setScene, "B", {{"SetCurrentProgramScene", {{"sceneName", "B"}}}}},
        {Op::setScene, std::nullopt, {}},
        // every input of the class, each on its own
        {Op::toggleMic, std::nullopt, {{"ToggleInputMute", {{"inputName", "Mic"}}}, {"ToggleInputMute", {{"inputName", "Mic 2"}}}}},
        {Op::toggleDesktopAudio, std::nullopt,
         {{"ToggleInputMute", {{"inputName", "Desktop"}}}, {"ToggleInputMute", {{"inputName", "Mac audio"}}}}},
        {Op::toggleMute, "Cam", {{"ToggleInputMute", {{"inputName", "Cam"}}}}},
        {Op::toggleMute, std::nullopt, {}},
        {Op::saveReplay, std::nullopt, {{"SaveReplayBuffer", nullptr}}},
        {Op::toggleVirtualCam, std::nullopt, {{"ToggleVirtualCam", nullptr}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentBy([&] { client->run(c.op, c.target); }), c.expected) << rawValue(c.op);

    // 0.125 is a power of two and has an exact binary form, so comparing it with == after the trip
    // through JSON is reliable.
    EXPECT_EQ(sentBy([&] { client->setInputVolume("Mic", 0.125); }),
              (Sent{{"SetInputVolume", {{"inputName", "Mic"}, {"inputVolumeMul", 0.125}}}}));
}

TEST_F(OBSClientTest, ToggleMicWithoutMicrophoneSendsNothing)
{
    server.inputs = {{"Desktop", "pulse_output_capture", false}};
    make().connect();
    // A value for the desktop class shows that the input list has been read, so the missing
    // microphone value means there is none, not that the answer is still due.
    ASSERT_TRUE(waitFor([&] { return client->status().desktopMuted.has_value(); }));
    EXPECT_FALSE(client->status().micMuted.has_value());
    EXPECT_TRUE(sentBy([&] { client->run(Op::toggleMic, std::nullopt); }).empty());
}

TEST_F(OBSClientTest, OperationsAndVolumeDoNothingWhileDisconnected)
{
    fillServer();
    server.sendHello = false; // connected at the socket level, never identified
    make().connect();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 1; }));
    // Every operation gets a target, so none of them stays quiet merely because its target is
    // missing.
    for (Op op : allCases<Op>())
        client->run(op, std::string("C"));
    client->setInputVolume("Mic", 0.5);
    // Completing the handshake now would bring out requests that the client had queued instead of
    // dropped.
    server.sendJson(0, Json::parse(R"({"op":0,"d":{"rpcVersion":1}})"));
    ASSERT_TRUE(waitFor([&] { return client->status().micMuted.has_value(); }));
    for (const auto& [type, data] : sent(0))
        EXPECT_TRUE(type.rfind("Get", 0) == 0) << type;
}

TEST_F(OBSClientTest, OperationsComeBackThroughEvents)
{
    connectSettled();
    // Changing the server's fields tells the client nothing, so matching events follow. Both sides
    // have to agree that the outputs are off, because the steps below toggle them.
    server.recording = server.recordPaused = server.streaming = false;
    server.sendEvent("RecordStateChanged", {{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPED"}});
    server.sendEvent("StreamStateChanged", {{"outputActive", false}});
    ASSERT_TRUE(waitFor([&] { return !client->status().recording && !client->status().streaming; }));

    // The steps build on one another and cannot be reordered. Recording goes on, paused, resumed
    // and off. Mic starts muted and becomes unmuted; Desktop is muted through its class and then
    // unmuted by name.
    struct Step {
        Op op;
        std::optional<std::string> target;
        std::function<bool(const OBSStatus&)> reached;
    } steps[] = {
        {Op::toggleRecord, std::nullopt, [](const OBSStatus& s) { return s.recording && !s.recordPaused; }},
        {Op::pauseRecord, std::nullopt, [](const OBSStatus& s) { return s.recording && s.recordPaused; }},
        {Op::pauseRecord, std::nullopt, [](const OBSStatus& s) { return s.recording && !s.recordPaused; }},
        {Op::toggleRecord, std::nullopt, [](const OBSStatus& s) { return !s.recording; }},
        {Op::toggleStream, std::nullopt, [](const OBSStatus& s) { return s.streaming; }},
        {Op::toggleVirtualCam, std::nullopt, [](const OBSStatus& s) { return s.virtualCam; }},
        {Op::setScene, "A", [](const OBSStatus& s) { return s.scene == "A"; }},
        {Op::toggleMic, std::nullopt,
         [](const OBSStatus& s) { return s.micMuted == false && s.muted.at("Mic") == false; }},
        {Op::toggleDesktopAudio, std::nullopt,
         [](const OBSStatus& s) { return s.desktopMuted == true && s.muted.at("Desktop"); }},
        {Op::toggleMute, "Desktop", [](const OBSStatus& s) { return s.desktopMuted == false; }},
    };
    for (const auto& step : steps) {
        client->run(step.op, step.target);
        EXPECT_TRUE(waitFor([&] { return step.reached(client->status()); })) << rawValue(step.op);
    }
    server.replayBuffer = true;
    client->run(Op::saveReplay, std::nullopt);
    EXPECT_TRUE(waitFor([&] { return server.replaysSaved == 1; }));
}

TEST_F(OBSClientTest, RecordStateChangedSetsPauseOnlyOnItsSuffixes)
{
    connectSettled();
    // Each row starts from the state the row before left, beginning with recording and paused both
    // true. STARTED keeps the pause, RESUMED clears it, PAUSED sets it, STOPPING keeps it and
    // STOPPED clears it. "PAUSED" alone is enough because the end of the text decides, while the
    // text "yes" does not count as active. A state that is no text leaves the pause as it was.
    struct Case {
        Json data;
        bool recording;
        bool paused;
    } cases[] = {
        {{{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}}, true, true}, // kept
        {{{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_RESUMED"}}, true, false},
        {{{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_PAUSED"}}, true, true},
        {{{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPING"}}, false, true},
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPED"}}, false, false}, // outputActive missing
        {{{"outputActive", "yes"}, {"outputState", "PAUSED"}}, false, true},
        {{{"outputActive", true}, {"outputState", 3}}, true, true},
    };
    for (const auto& c : cases) {
        server.sendEvent("RecordStateChanged", c.data);
        // Some rows leave the status as it was, so there is no change to wait for; the round trip
        // shows that the event has been handled.
        sync();
        EXPECT_EQ(client->status().recording, c.recording) << c.data;
        EXPECT_EQ(client->status().recordPaused, c.paused) << c.data;
    }
}

TEST_F(OBSClientTest, EventsKeepTheStatusCurrent)
{
    connectSettled();
    // Rows run in order on one client, so several check that the value of an earlier row survives.
    // Event names are compared with case: "VirtualCamStateChanged" is ignored and the camera stays
    // on from the row before. A scene name that is no text clears the scene, and scenes that are
    // no list leave an empty list.
    struct Case {
        const char* type;
        Json data;
        std::function<bool(const OBSStatus&)> expect;
    } cases[] = {
        {"StreamStateChanged", {{"outputActive", false}}, [](const OBSStatus& s) { return !s.streaming; }},
        {"StreamStateChanged", {{"outputActive", true}}, [](const OBSStatus& s) { return s.streaming; }},
        {"StreamStateChanged", Json::object(), [](const OBSStatus& s) { return !s.streaming; }},
        {"VirtualcamStateChanged", {{"outputActive", true}}, [](const OBSStatus& s) { return s.virtualCam; }},
        {"VirtualCamStateChanged", {{"outputActive", false}}, [](const OBSStatus& s) { return s.virtualCam; }},
        {"CurrentProgramSceneChanged", {{"sceneName", "B"}}, [](const OBSStatus& s) { return s.scene == "B"; }},
        {"CurrentProgramSceneChanged", {{"sceneName", 4}}, [](const OBSStatus& s) { return !s.scene; }},
        {"SceneListChanged", Json::parse(R"({"scenes":[{"sceneName":"X","sceneIndex":0},{"sceneName":"Y","sceneIndex":1}]})"),
         [](const OBSStatus& s) { return s.scenes == std::vector<std::string>{"Y", "X"}; }},
        {"SceneListChanged", {{"scenes", "none"}}, [](const OBSStatus& s) { return s.scenes.empty(); }},
        {"InputMuteStateChanged", {{"inputName", "Mic"}, {"inputMuted", false}},
         [](const OBSStatus& s) { return s.micMuted == false && !s.muted.at("Mic"); }},
        // malformed, or about an unknown input: nothing changes
        {"InputMuteStateChanged", {{"inputName", "Mic"}, {"inputMuted", "true"}},
         [](const OBSStatus& s) { return s.micMuted == false; }},
        {"InputMuteStateChanged", {{"inputMuted", true}}, [](const OBSStatus& s) { return s.micMuted == false; }},
        {"InputMuteStateChanged", {{"inputName", "Ghost"}, {"inputMuted", true}},
         [](const OBSStatus& s) { return s.muted.size() == 3 && !s.muted.count("Ghost"); }},
        {"recordstatechanged", {{"outputActive", false}}, [](const OBSStatus& s) { return s.recording; }},
        {"ReplayBufferSaved", {{"savedReplayPath", "/x"}}, [](const OBSStatus& s) { return s.connected; }},
    };
    for (const auto& c : cases) {
        server.sendEvent(c.type, c.data);
        sync();
        EXPECT_TRUE(c.expect(client->status())) << c.type << " " << c.data;
    }
    EXPECT_TRUE(client->status().connected);
}

TEST_F(OBSClientTest, InputListChangesReadTheInputsAgain)
{
    connectSettled();
    server.inputs.push_back({"Aux", "pulse_input_capture", true});
    server.sendEvent("InputCreated", {{"inputName", "Aux"}});
    // count() comes first, because at() throws for a name that is not in the map yet.
    ASSERT_TRUE(waitFor([&] { return client->status().muted.count("Aux") && client->status().muted.at("Aux"); }));
    // Until the mute answers arrive, every input reads as not muted.
    auto reset = std::find_if(changes.begin(), changes.end(), [](const OBSStatus& s) { return s.muted.size() == 4; });
    // By now the mute answers have replaced this short-lived snapshot in status(), so it is looked
    // up among the recorded changes.
    ASSERT_NE(reset, changes.end());
    EXPECT_EQ(reset->muted, (std::map<std::string, bool>{{"Aux", false}, {"Cam", false}, {"Desktop", false}, {"Mic", false}}));
    EXPECT_EQ(reset->micMuted, false);
    // The camera has no audio: its mute query fails and it stays listed as not muted.
    EXPECT_EQ(client->status().muted.at("Cam"), false);
    EXPECT_EQ(client->status().micMuted, true) << "the first microphone by name speaks for the class";

    for (const char* event : {"InputRemoved", "InputNameChanged"}) {
        // The list is Mic, Desktop, Cam, Aux at this point. The first pass leaves three inputs and
        // the second leaves Cam and Aux, so the expected sizes are 3 and 2.
        server.inputs.erase(server.inputs.begin()); // Mic, then Desktop
        server.sendEvent(event, Json::object());
        ASSERT_TRUE(waitFor([&] { return client->status().muted.size() == server.inputs.size(); })) << event;
    }
    // The size already fits when the new list arrives, before its mute queries are answered. This
    // request goes out behind them, so afterwards Aux reads as muted again.
    sync();
    EXPECT_EQ(client->status().micMuted, true);
    EXPECT_FALSE(client->status().desktopMuted.has_value()) << "no desktop input left: absent, not false";
}

TEST_F(OBSClientTest, ResponsesWithUnknownOrStaleIdsChangeNothing)
{
    connectSettled();
    // Keeps the next request unanswered, so that its id and handler are still open when the
    // connection is replaced.
    server.answerRequests = false;
    int called = 0;
    client->request("GetRecordStatus", std::nullopt, [&](const Json&) { ++called; });
    // Two, because the initial reading already sent one GetRecordStatus on this connection; back()
    // is therefore the id of the request made here.
    ASSERT_TRUE(waitFor([&] { return server.requests(0, "GetRecordStatus").size() == 2; }));
    std::string staleId = server.requests(0, "GetRecordStatus").back()["requestId"];

    server.answerRequests = true;
    client->connect();
    // Starting over resets the status, so a muted microphone can only come from the answers on the
    // new connection.
    ASSERT_TRUE(waitFor([&] { return client->status().micMuted == true; }));
    sync();
    std::size_t published = changes.size();
    // Both responses report success and an inactive recording. If either were matched to a handler
    // that updates the status, recording would turn false and a further snapshot would be
    // published.
    for (const std::string& id : {staleId, std::string("unknown")})
        server.sendJson(1, {{"op", 7},
                            {"d", {{"requestType", "GetRecordStatus"}, {"requestId", id},
                                   {"requestStatus", {{"result", true}, {"code", 100}}},
                                   {"responseData", {{"outputActive", false}}}}}});
    sync();
    EXPECT_EQ(called, 0);
    EXPECT_EQ(changes.size(), published);
    EXPECT_TRUE(client->status().recording);

    // A handler is called once, with an empty object for a failed request.
    std::vector<Json> answers;
    // Shows that failure still reaches the caller: a handler that waited for success alone would
    // leave callers such as sync() waiting.
    client->request("NoSuchRequest", Json{{"x", 1}}, [&](const Json& data) { answers.push_back(data); });
    sync();
    EXPECT_EQ(answers, std::vector<Json>{Json::object()});
}

TEST_F(OBSClientTest, ExitStartedShowsThatOBSQuitAndRetries)
{
    connectSettled();
    server.sendEvent("ExitStarted");
    // The message has to survive the closing of the connection that follows, which would otherwise
    // read as kNotRunning.
    ASSERT_TRUE(waitFor([&] { return client->status() == withMessage(OBSClient::kExited); }));
    ASSERT_TRUE(waitFor([&] { return server.closeCode(0) == 1001; }));
    time.advance(5s);
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(OBSClientTest, ServerClosingTheConnectionIsAFailure)
{
    connectSettled();
    // 1000 is the normal closure code, yet the client treats it like any lost connection: it
    // reports kNotRunning and schedules a retry.
    server.close(0, 1000);
    ASSERT_TRUE(waitFor([&] { return client->status() == withMessage(OBSClient::kNotRunning); }));
    EXPECT_EQ(time.pending(), 1u);
}

TEST_F(OBSClientTest, ASilentServerIsDroppedAfterTenSecondsAndTriedAgain)
{
    // One server takes the TCP connection and never upgrades it; the other upgrades and never says
    // Hello.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    int muteConnections = 0;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] {
        while (mute.hasPendingConnections()) {
            // Taking the connection without writing to it leaves the WebSocket upgrade unanswered.
            // The socket belongs to the QTcpServer, so it stays open until that is destroyed.
            mute.nextPendingConnection();
            ++muteConnections;
        }
    });
    server.sendHello = false;
    struct Case {
        const char* name;
        std::int64_t port;
        std::function<int()> connections;
    };
    for (const Case& c : {Case{"no upgrade", mute.serverPort(), [&] { return muteConnections; }},
                          Case{"no Hello", server.port(), [&] { return server.connectionCount(); }}}) {
        SCOPED_TRACE(c.name);
        defaults.values["obsPort"] = c.port;
        changes.clear();
        make().connect();
        // The server has to have taken the connection first, so that the failure below comes from
        // its silence and not from a refused connection.
        ASSERT_TRUE(waitFor([&] { return c.connections() == 1; }));
        // The deadline is 10000 ms: nothing happens after 9999, and the last millisecond ends the
        // attempt. The retry then follows five seconds later, as after other failures.
        time.advance(9999ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(client->status(), withMessage(OBSClient::kSearching));
        time.advance(1ms);
        EXPECT_EQ(client->status(), withMessage(OBSClient::kNotRunning));
        EXPECT_EQ(time.pending(), 1u) << "only the retry waits";
        time.advance(5s);
        ASSERT_TRUE(waitFor([&] { return c.connections() == 2; }));
        EXPECT_EQ(client->status(), withMessage(OBSClient::kSearching));
        // The second attempt has a deadline running. Destroying the client must cancel it, or the
        // clock would later call into an object that is gone, here during the next case.
        client.reset();
        EXPECT_EQ(time.pending(), 0u);
    }
}

TEST_F(OBSClientTest, TheHandshakeDeadlineEndsWithIdentification)
{
    connectSettled();
    EXPECT_EQ(time.pending(), 0u);
    // Far beyond the ten-second deadline and the five-second retry; a timer left over from the
    // handshake would drop the connection.
    time.advance(60s);
    EXPECT_TRUE(client->status().connected);
    EXPECT_EQ(server.connectionCount(), 1);
}

// --- password ---------------------------------------------------------------------------------

TEST_F(OBSClientTest, LeftoverPasswordInUserDefaultsMovesIntoTheKeyring)
{
    // The leftover is deleted once it is no longer needed: after it was stored in the keyring,
    // when the keyring already has a password, or when it is empty. If it cannot be stored it
    // stays, so the next launch can try again, and the client uses it meanwhile.
    struct Case {
        const char* name;
        std::optional<std::string> keyring; // item before launch
        bool readable;                      // keyring answers reads
        bool writable;                      // keyring accepts writes
        std::optional<std::string> legacy;
        std::string expectedPassword;
        std::optional<std::string> expectedItem;
        bool legacyKept;
    } cases[] = {
        {"move", std::nullopt, true, true, "old", "old", "old", false},
        {"write fails", std::nullopt, true, false, "old", "old", std::nullopt, true},
        {"keyring unreachable", std::nullopt, false, false, "old", "old", std::nullopt, true},
        {"keyring wins, leftover goes", "kc", true, true, "old", "kc", "kc", false},
        {"keyring only", "kc", true, true, std::nullopt, "kc", "kc", false},
        {"nothing", std::nullopt, true, true, std::nullopt, "", std::nullopt, false},
        {"empty leftover", std::nullopt, true, true, "", "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        secrets = MemorySecretStore();
        defaults.values.erase("obsPassword");
        if (c.keyring)
            secrets.items[kPasswordItem] = *c.keyring;
        if (c.legacy)
            defaults.values["obsPassword"] = *c.legacy;
        secrets.available = c.readable;
        // Holds the read requested in make() open until completePending(). That allows `available`
        // to differ between the read and the write that follows it, which the "write fails" row
        // needs.
        secrets.deferred = true;
        make();
        secrets.available = c.writable;
        secrets.completePending(); // the read, then the move's write
        EXPECT_EQ(client->password(), c.expectedPassword) << c.name;
        auto item = secrets.items.find(kPasswordItem);
        // Turns a missing item into an empty optional, so that "no item" and "item with an empty
        // password" remain different results.
        EXPECT_EQ(item == secrets.items.end() ? std::nullopt : std::optional(item->second), c.expectedItem) << c.name;
        EXPECT_EQ(defaults.contains("obsPassword"), c.legacyKept) << c.name;
    }
}

TEST_F(OBSClientTest, PasswordIsKeptInTheKeyringOnly)
{
    make();
    client->setPassword("s3cret");
    EXPECT_EQ(secrets.items[kPasswordItem], "s3cret");
    EXPECT_EQ(client->password(), "s3cret");
    // Looks through all settings instead of one key, so a copy of the password under another name
    // would be found too.
    for (const auto& [key, value] : defaults.values)
        EXPECT_FALSE(std::holds_alternative<std::string>(value) && std::get<std::string>(value) == "s3cret") << key;

    client->setPassword("");
    EXPECT_FALSE(secrets.items.count(kPasswordItem)) << "an empty password leaves no item";

    // Without a keyring the password still works for this run.
    secrets.available = false;
    server.password = "memory only";
    client->setPassword("memory only");
    client->connect();
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
    // With the keyring gone, the password lives in the client's memory; it must not be written to
    // the user defaults as a fallback.
    EXPECT_TRUE(secrets.items.empty());
    EXPECT_FALSE(defaults.contains("obsPassword"));
}

TEST_F(OBSClientTest, HelloWaitsUntilTheKeyringAnswered)
{
    server.password = "kc";
    secrets.items[kPasswordItem] = "kc";
    secrets.deferred = true;
    make().connect();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 1; }));
    // The round trip ends behind the Hello on the same connection, so an Identify sent too early
    // would already be in the log.
    ASSERT_TRUE(server.roundTrip(0));
    EXPECT_TRUE(server.received(0).empty()) << "no Identify before the password is known";
    EXPECT_EQ(client->status(), withMessage(OBSClient::kSearching));
    // The answer from the keyring releases the Hello that was held back, and the client identifies
    // without the server sending it again.
    secrets.completePending();
    ASSERT_TRUE(waitFor([&] { return client->status().connected; }));
}

TEST_F(OBSClientTest, PasswordTypedWhileTheKeyringIsReadWins)
{
    secrets.items[kPasswordItem] = "stored";
    defaults.values["obsPassword"] = "leftover";
    secrets.deferred = true;
    make();
    client->setPassword("typed");
    // The read finishes after the user's input. Neither the stored item nor the leftover may
    // overwrite the typed password, in memory or in the keyring, and the leftover is removed as
    // well.
    secrets.completePending();
    EXPECT_EQ(client->password(), "typed");
    EXPECT_EQ(secrets.items[kPasswordItem], "typed");
    EXPECT_FALSE(defaults.contains("obsPassword"));
}

} // namespace
