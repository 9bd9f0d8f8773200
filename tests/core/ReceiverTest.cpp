/*
 * Runs a whole Receiver inside a harness and checks it from both sides: the messages its pads get,
 * and the state, signals, files and log lines it leaves behind. A test calls start() first, which
 * stores a configuration of revision 7 and launches the receiver; the pad helpers need that
 * running receiver. Each helper reads the greeting messages to the end, so whatever a test
 * collects afterwards was caused by its own action. Network interfaces, secrets, audio and time
 * come from the harness, where a test can set them and count their use.
 */
#include "core/Receiver.h"

#include "support/FakeOBSServer.h"
#include "support/ReceiverHarness.h"
#include "support/TestPad.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

struct ReceiverTest : ::testing::Test {
    static constexpr std::int64_t kRevision = 7;
    ReceiverHarness h;

    // The smallest configuration with something at every level: one profile, one page, one button.
    // It is built from the inside out because each part is copied into its parent.
    static PadConfig stored()
    {
        PadConfig::Control button("B1");
        button.title = "Rec";
        PadConfig::Page page("G1");
        page.controls = {button};
        PadConfig::Profile profile("P1");
        profile.name = "Scene";
        profile.pages = {page};
        PadConfig config;
        config.revision = kRevision;
        config.profiles = {profile};
        return config;
    }

    // The configuration has to be stored before the launch, since that is when the receiver picks
    // it up. By default the server's own test for local pads stays in place, and pads from this
    // computer need no pairing.
    Receiver& start(bool padsAreLocal = true)
    {
        h.store(stored());
        Receiver& receiver = h.start();
        if (!padsAreLocal) // every pad must pair, as one on the network does
            receiver.serverForTests().countsAsLocal = [](const PadServer::Session&) { return false; };
        return receiver;
    }

    // A protocol-2 pad on this computer that holds the stored configuration.
    std::unique_ptr<TestPad> localPad(const std::string& name)
    {
        auto pad = std::make_unique<TestPad>(h.receiver->port());
        EXPECT_TRUE(pad->waitConnected());
        // Announcing the receiver's current revision is what keeps "config" out of the reply. A
        // test that saves later can therefore count config messages from zero.
        pad->send(TestPad::hello(name, 2, "dev-" + name, std::nullopt, h.receiver->config().revision));
        EXPECT_EQ(pad->kinds(4), (std::vector<std::string>{"hello", "frontApp", "obsStatus", "status"}));
        return pad;
    }

    // A pad that pairs with the code shown.
    std::unique_ptr<TestPad> pairedPad(const std::string& name, const std::string& deviceId)
    {
        // Needs start(false); a local pad would not be asked to pair. This hello names no
        // revision, so the greeting ends with a full config, unlike in localPad.
        auto pad = std::make_unique<TestPad>(h.receiver->port());
        EXPECT_TRUE(pad->waitConnected());
        pad->send(TestPad::hello(name, 2, deviceId));
        EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
        // The code is read at the last moment because a completed pairing replaces it.
        pad->send(TestPad::pair(h.receiver->pairingCode()));
        pad->expect(HostMessage::Kind::paired);
        EXPECT_EQ(pad->kinds(4), (std::vector<std::string>{"frontApp", "obsStatus", "status", "config"}));
        return pad;
    }

    // Keeps the order of arrival and drops other kinds of message, as well as a config message
    // that has no content.
    static std::vector<PadConfig> configsOf(const std::vector<HostMessage>& messages)
    {
        std::vector<PadConfig> out;
        for (const auto& m : messages)
            if (m.kind == HostMessage::Kind::config && m.config)
                out.push_back(*m.config);
        return out;
    }

    // A file that cannot be read or decoded gives an empty PadConfig, so the caller's comparison
    // fails instead of the test crashing.
    PadConfig onDisk() const
    {
        QFile file(QString::fromStdString(h.configFile()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return json::decodeText<PadConfig>(file.readAll().toStdString()).value_or(PadConfig{});
    }
};

} // namespace

// Saving ignores the draft's own number: 100 goes in and 8 comes out, one more than the stored 7.
// The pad, the file and the receiver must then all hold the same configuration.
TEST_F(ReceiverTest, ADraftSavedReachesPadsAsTheNextRevisionAndIsInTheFile)
{
    Receiver& receiver = start();
    auto pad = localPad("A");
    QSignalSpy configs(&receiver, &Receiver::configChanged);

    PadConfig draft = receiver.config();
    draft.profiles[0].name = "Edited";
    draft.revision = 100; // the store, not the draft, numbers revisions
    const auto outcome = receiver.saveDraft(draft);

    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.reason, "");
    // sync() hands over what the pad received since its greeting, so exactly one config means the
    // save was sent once.
    const auto sent = configsOf(pad->sync());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].revision, kRevision + 1);
    EXPECT_EQ(sent[0].profiles[0].name, "Edited");
    EXPECT_EQ(onDisk(), sent[0]);
    EXPECT_EQ(receiver.config(), sent[0]);
    EXPECT_EQ(configs.count(), 1);
    EXPECT_EQ(h.logLines().back(), "設定画面で保存しました（版 8）");
    // The activity list has its newest entry at the front, the log at the back. Each activity line
    // starts with nine bytes of its own, which are cut off before comparing.
    EXPECT_EQ(receiver.recentActivity().front().substr(9), "設定画面で保存しました（版 8）");
}

TEST_F(ReceiverTest, AFailedWriteGivesItsReasonAndAnnouncesNothing)
{
    Receiver& receiver = start();
    auto pad = localPad("A");
    // A file where the configuration folder belongs: nothing can be written below it.
    const QString folder = QString::fromStdString(h.configFile()).section('/', 0, -2);
    // The folder must go first, because a file cannot take a name that is in use. Dropping the
    // last path section turns "/a/b/c.json" into "/a/b", the name to block.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));

    PadConfig draft = receiver.config();
    draft.profiles[0].name = "Lost";
    const auto outcome = receiver.saveDraft(draft);

    EXPECT_FALSE(outcome.saved);
    // The system's reason, in the line and for the editor's notice.
    const std::string prefix = "（設定ファイルに書き込めません: ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(outcome.reason.rfind(prefix, 0), 0u) << outcome.reason;
    // The text between the brackets comes from the system and varies, so only its presence is
    // checked: the whole must be longer than prefix and closing bracket together.
    EXPECT_GT(outcome.reason.size(), prefix.size() + std::string("）").size()) << outcome.reason;
    EXPECT_TRUE(outcome.reason.ends_with("）"));
    // The write comes before the announcement. After a failure no pad may hold a revision that the
    // file lacks.
    EXPECT_TRUE(configsOf(pad->sync()).empty());
    EXPECT_EQ(h.logLines().back(), PadServer::kSettingsNotStored + outcome.reason);
}

TEST_F(ReceiverTest, TwoObserversOfThePairingHearACodeChangeAndARemoval)
{
    Receiver& receiver = start(false);
    // Two spies on the store and one on the receiver must count alike, which shows that no
    // observer takes a signal away from another and that the receiver passes each one on.
    QSignalSpy first(&receiver.pairing(), &PairingStore::changed);
    QSignalSpy second(&receiver.pairing(), &PairingStore::changed);
    QSignalSpy viaReceiver(&receiver, &Receiver::pairingChanged);

    const std::string before = receiver.pairingCode();
    // Makes the next code certain to differ. If "0042" is showing, 43 is drawn, otherwise 42; a
    // chance repeat would make the inequality below fail.
    h.random.nextCode(before == "0042" ? 43 : 42); // the code a pairing draws next
    auto pad = pairedPad("Pad", "dev-1");
    EXPECT_NE(receiver.pairingCode(), before);
    ASSERT_EQ(receiver.pairedDevices().size(), 1u);
    // A pairing may signal more than once, so its count becomes the baseline. The removal must
    // then add exactly one.
    const int afterPairing = first.count();
    EXPECT_GE(afterPairing, 1);
    EXPECT_EQ(second.count(), afterPairing);
    EXPECT_EQ(viaReceiver.count(), afterPairing);

    receiver.removePairedDevice("dev-1");
    EXPECT_TRUE(receiver.pairedDevices().empty());
    EXPECT_EQ(first.count(), afterPairing + 1);
    EXPECT_EQ(second.count(), afterPairing + 1);
    EXPECT_EQ(viaReceiver.count(), afterPairing + 1);
    // The removed device's live pad is closed, and it is gone from the stored list too.
    EXPECT_TRUE(pad->waitClosed());
    // Searches the raw stored bytes for the identifier, so the check does not depend on their
    // format. A missing entry counts as removed too.
    const auto kept = h.defaults.bytesValue(PairingStore::kKey).value_or(UserDefaults::Bytes{});
    EXPECT_EQ(std::string(kept.begin(), kept.end()).find("dev-1"), std::string::npos);
}

// A pad is in one list at a time: "Tablet" is waiting after its hello, and moves to the clients
// once it has paired.
TEST_F(ReceiverTest, ViewsSeePadsWaitingAndConnected)
{
    Receiver& receiver = start(false);
    QSignalSpy waits(&receiver, &Receiver::pairingWaitStarted);

    auto pad = std::make_unique<TestPad>(receiver.port());
    ASSERT_TRUE(pad->waitConnected());
    pad->send(TestPad::hello("Tablet", 2, "dev-t"));
    EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    EXPECT_EQ(receiver.waitingForPairing(), std::vector<std::string>{"Tablet"});
    EXPECT_TRUE(receiver.clients().empty());
    EXPECT_EQ(waits.count(), 1);

    pad->send(TestPad::pair(receiver.pairingCode()));
    pad->expect(HostMessage::Kind::paired);
    pad->sync();
    EXPECT_TRUE(receiver.waitingForPairing().empty());
    EXPECT_EQ(receiver.clients(), std::vector<std::string>{"Tablet"});
    EXPECT_EQ(receiver.connectedDevices().size(), 1u);
    EXPECT_TRUE(receiver.listening());
}

TEST_F(ReceiverTest, OBSSettingsAreStoredAndLinkedAnewOnlyWhenChanged)
{
    Receiver& receiver = start();
    QSignalSpy settings(&receiver, &Receiver::obsSettingsChanged);
    EXPECT_FALSE(receiver.obsSettings().enabled);

    // The link stays disabled, so this covers storage alone: the port goes to the defaults and the
    // password to the secret store.
    Receiver::OBSSettings wanted{false, 4460, "secret"};
    receiver.setOBSSettings(wanted);
    EXPECT_EQ(receiver.obsSettings(), wanted);
    EXPECT_EQ(h.defaults.intValue(OBSClient::kPortKey), 4460);
    const MemorySecretStore::Item item{OBSClient::kKeychainService, OBSClient::kKeychainAccount};
    EXPECT_EQ(h.secrets.items[item], "secret");
    // One call may signal several times, so the exact number is left open. Repeating the same
    // settings must add none.
    const int changes = settings.count();
    EXPECT_GE(changes, 1);

    receiver.setOBSSettings(wanted);
    EXPECT_EQ(settings.count(), changes);
}

TEST_F(ReceiverTest, OnlyTheOBSSwitchLinksAnew)
{
    FakeOBSServer obs;
    // Set before the launch so that the receiver connects to the fake server by itself.
    h.defaults.set(OBSClient::kEnabledKey, true);
    h.defaults.set(OBSClient::kPortKey, static_cast<std::int64_t>(obs.port()));
    Receiver& receiver = start();
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return obs.connectionCount() == 1 && obs.isIdentified(0); }));

    // The password and the port are kept for the next connection; the open one stays.
    const int writes = h.secrets.writes;
    auto settings = receiver.obsSettings();
    // Grows the password as typing would. Each step is stored, giving three secret writes, while
    // the open connection is left alone.
    for (const char* password : {"s", "se", "sec"}) {
        settings.password = password;
        receiver.setOBSSettings(settings);
    }
    // Moves the port away and back. Neither call touches the secret store, because the password is
    // unchanged; hence the total of three writes below.
    settings.port = obs.port() + 1;
    receiver.setOBSSettings(settings);
    settings.port = obs.port();
    receiver.setOBSSettings(settings);
    // Proving that nothing happens takes time: events run for 200 ms, so that a reconnect would
    // show up before the counts are read.
    QTest::qWait(200);
    EXPECT_EQ(obs.connectionCount(), 1);
    EXPECT_TRUE(obs.isOpen(0));
    EXPECT_EQ(h.secrets.writes, writes + 3);

    // Off closes the link and on opens another. The server counts connections made so far, not
    // those open now, so the second brings it to 2.
    settings.enabled = false;
    receiver.setOBSSettings(settings);
    EXPECT_TRUE(FakeOBSServer::waitFor([&] { return !obs.isOpen(0); }));
    settings.enabled = true;
    receiver.setOBSSettings(settings);
    EXPECT_TRUE(FakeOBSServer::waitFor([&] { return obs.connectionCount() == 2; }));
}

TEST_F(ReceiverTest, AddressesAreReadAgainOnlyWhenTheNetworkChanges)
{
    h.interfaces.list = {{"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.2"}};
    Receiver& receiver = start();
    QSignalSpy changed(&receiver, &Receiver::addressesChanged);
    EXPECT_TRUE(receiver.addressesFollowed());
    EXPECT_EQ(receiver.localAddresses(), std::vector<std::string>{"10.0.0.2"});
    // The new interface is added silently. Even a minute later the old list is served without
    // another read, because only an announced change causes one.
    const int reads = h.interfaces.reads;
    h.interfaces.list.push_back({"wlan0", InterfaceAddress::Family::ipv4, true, false, "192.168.1.5"});
    h.time.advance(std::chrono::minutes(1));
    EXPECT_EQ(receiver.localAddresses().size(), 1u);
    EXPECT_EQ(h.interfaces.reads, reads);

    h.interfaces.change();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(receiver.localAddresses(), (std::vector<std::string>{"10.0.0.2", "192.168.1.5"}));
    // An announcement alone is not enough for a signal; the addresses must differ from those
    // already known.
    h.interfaces.change(); // nothing new: no signal
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ReceiverTest, WhereChangesCannotBeHeardAddressesAreReadEveryFewSecondsAtMost)
{
    h.interfaces.watchable = false;
    h.interfaces.list = {{"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.2"}};
    Receiver& receiver = start();
    EXPECT_FALSE(receiver.addressesFollowed());
    EXPECT_EQ(receiver.localAddresses().size(), 1u);
    const int reads = h.interfaces.reads;
    // With the list emptied, any fresh read would return nothing. Ten calls that still give one
    // address prove they use the remembered list.
    h.interfaces.list.clear();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(receiver.localAddresses().size(), 1u);
    EXPECT_EQ(h.interfaces.reads, reads);
    // Reaching the interval exactly is enough for the next call to read again, and it reads once.
    h.time.advance(Receiver::kAddressRecheck);
    EXPECT_TRUE(receiver.localAddresses().empty());
    EXPECT_EQ(h.interfaces.reads, reads + 1);
}

TEST_F(ReceiverTest, APadOpensAnApplicationByNameThroughTheSystemControl)
{
    start();
    auto pad = localPad("A");
    pad->sendLine(R"({"kind":"openApp","name":"Calculator"})");
    // An empty name is dropped. The full call list is compared after both lines are handled, so a
    // second entry would be noticed.
    pad->sendLine(R"({"kind":"openApp","name":""})");
    pad->sync();
    EXPECT_EQ(h.workspace.calls, std::vector<std::string>{"openNamed Calculator"});
}

TEST_F(ReceiverTest, StateForTheWindows)
{
    // Set before the launch. 0.25 has an exact float representation, so comparing for equality is
    // sound.
    h.audio.level = 0.25f;
    h.audio.isMuted = true;
    Receiver& receiver = start();
    EXPECT_EQ(receiver.systemVolume(), 0.25f);
    EXPECT_EQ(receiver.systemMuted(), true);
    EXPECT_EQ(receiver.midiPortName(), MIDIOut::portNameFor(ReceiverHarness::kAppIdentifier));
    EXPECT_EQ(receiver.mackiePortName(), MackieControl::portNameFor(ReceiverHarness::kAppIdentifier));
    EXPECT_EQ(receiver.permissionLine(), "キーを出す許可: あり");
    EXPECT_EQ(receiver.config().revision, kRevision);
    // Starting up by itself already leaves at least one line of activity.
    EXPECT_FALSE(receiver.recentActivity().empty());
}
