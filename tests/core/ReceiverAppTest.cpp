/*
 * Exercises the menu texts, the Dock preference, the single-instance lock and the application
 * object that connects them to a running receiver. The menutext cases are plain calls from values
 * to strings, while the Dock cases watch stored values and signals. Time stands still in the Dock
 * tests until a test advances it, so deferred work can be caught before and after it runs. In the
 * last fixture real pads connect to the receiver, and opening the settings window is replaced by a
 * counter.
 */
#include "core/ReceiverApp.h"

#include "support/ReceiverHarness.h"
#include "support/TestPad.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

using Strings = std::vector<std::string>;

// Names take priority over the listening flag: "Solo" is shown even with listening false. The flag
// only chooses between the two texts for an empty client list.
TEST(MenuText, PadsRowOverClientsAndListening)
{
    struct Case {
        Strings clients;
        bool listening;
        std::string shown;
    };
    const std::vector<Case> cases{
        {{}, false, "準備中…"},
        {{}, true, "待っています（同じ Wi\u2011Fi で iPhone のアプリを開く）"},
        {{"Anna の iPad", "Ben"}, true, "Anna の iPad、Ben"},
        {{"Solo"}, false, "Solo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menutext::padsRow(c.clients, c.listening), c.shown) << c.listening;
    // U+2011, the non-breaking hyphen, not an ASCII one.
    EXPECT_NE(menutext::padsRow({}, true).find("Wi\xE2\x80\x91" "Fi"), std::string::npos);
}

// Port 47800 is left out and any other port tried here is appended to every address, one address
// per line. Port 0 gets no special treatment and appears as ":0".
TEST(MenuText, AddressRowCarriesThePortUnlessItIsTheUsualOne)
{
    const Strings two{"192.168.1.5", "10.0.0.2"};
    EXPECT_EQ(menutext::addressRow(two, 47800), "192.168.1.5\n10.0.0.2");
    EXPECT_EQ(menutext::addressRow(two, 5000), "192.168.1.5:5000\n10.0.0.2:5000");
    EXPECT_EQ(menutext::addressRow(two, 0), "192.168.1.5:0\n10.0.0.2:0"); // before listening
    EXPECT_EQ(menutext::valueOrDash(menutext::addressRow({}, 47800)), "—");
    EXPECT_EQ(menutext::valueOrDash(""), "—");
}

// While disconnected, a message replaces the default text. Once connected, the parts follow a
// fixed order: recording, streaming, then scene, each present only when it applies.
TEST(MenuText, ObsSummary)
{
    OBSStatus off;
    EXPECT_EQ(menutext::obsSummary(off), "未接続");
    OBSStatus refused;
    refused.message = "OBS に接続できません";
    EXPECT_EQ(menutext::obsSummary(refused), "OBS に接続できません");
    OBSStatus idle;
    idle.connected = true;
    EXPECT_EQ(menutext::obsSummary(idle), "接続中");
    OBSStatus scene = idle;
    scene.scene = "Main";
    EXPECT_EQ(menutext::obsSummary(scene), "接続中・シーン: Main");
    OBSStatus busy = scene;
    busy.recording = true;
    busy.streaming = true;
    EXPECT_EQ(menutext::obsSummary(busy), "接続中・録画中・配信中・シーン: Main");
    // recording is still true here. Pausing changes the wording of the recording part instead of
    // adding another part, and clearing streaming removes that part from the middle without
    // leaving a double separator.
    busy.recordPaused = true;
    busy.streaming = false;
    EXPECT_EQ(menutext::obsSummary(busy), "接続中・録画 一時停止中・シーン: Main");
}

TEST(MenuText, WaitingSettingsAndRecent)
{
    EXPECT_EQ(menutext::waitingText({}), "");
    EXPECT_EQ(menutext::waitingText({"Tab"}), "「Tab」が番号を待っています。iPhone に上の 4 桁を入れてください。");
    EXPECT_EQ(menutext::waitingText({"A", "B"}), "「A、B」が番号を待っています。iPhone に上の 4 桁を入れてください。");

    // The row counts profiles, not pages or controls: two profiles without a single page still
    // give 2.
    PadConfig empty;
    EXPECT_EQ(menutext::settingsRow(empty), "0 シーン・版 0");
    PadConfig two;
    two.profiles = {PadConfig::Profile("P1"), PadConfig::Profile("P2")};
    two.revision = 12;
    EXPECT_EQ(menutext::settingsRow(two), "2 シーン・版 12");

    // An empty history becomes one row holding a dash, so the caller has something to show.
    EXPECT_EQ(menutext::recentShown({}), Strings{"—"});
    // Built newest first, from 12 down to 1. Keeping the first eight leaves 12 to 5, so the cut
    // must fall on the old end of the list.
    Strings twelve;
    for (int i = 12; i >= 1; --i)
        twelve.push_back("line " + std::to_string(i));
    const Strings shown = menutext::recentShown(twelve);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown.front(), "line 12");
    EXPECT_EQ(shown.back(), "line 5");
}

// The code travels as text, which keeps the leading zero of "0427". The pads share a single row
// however many there are, so the row positions do not shift.
TEST(MenuText, DockMenuWithNoneAndTwoPads)
{
    const auto none = menutext::dockMenu("0427", {});
    // Fatal on purpose: the checks below index up to none[3], which would read past the end of a
    // shorter list.
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(none[0].text, "ペアリングの番号：0427");
    EXPECT_FALSE(none[0].enabled);
    EXPECT_EQ(none[1].text, "iPhone/iPad：待っています");
    EXPECT_FALSE(none[1].enabled);
    EXPECT_TRUE(none[2].separator);
    EXPECT_EQ(none[3].text, "設定を開く…");
    EXPECT_TRUE(none[3].enabled);

    const auto two = menutext::dockMenu("9100", {"Anna", "Ben"});
    EXPECT_EQ(two[0].text, "ペアリングの番号：9100");
    EXPECT_EQ(two[1].text, "つながっている：Anna、Ben");
}

// The function sees only the names it is given. That a pad still waiting to pair does not light
// the icon depends on the receiver leaving it out of clients(), which ReceiverAppTest checks with
// live pads.
TEST(MenuText, IconFollowsAuthorisedPadsOnly)
{
    EXPECT_EQ(menutext::iconResource({}), ":/MenuBarOff");
    EXPECT_EQ(menutext::iconResource({"Pad"}), ":/MenuBarOn");
}

// Each test builds its DockSetting as a local, so it is destroyed before the defaults and the
// clock it works with.
struct DockSettingTest : ::testing::Test {
    MemoryUserDefaults defaults;
    ManualTime time;
};

// A missing key reads as on, and reading must not write it. Once set, both off and on are stored
// explicitly.
TEST_F(DockSettingTest, AbsentIsOnAndOffIsStored)
{
    DockSetting dock(defaults, time);
    EXPECT_TRUE(dock.showInDock());
    EXPECT_FALSE(defaults.contains(DockSetting::kKey));
    QSignalSpy changed(&dock, &DockSetting::changed);
    QSignalSpy applied(&dock, &DockSetting::policyApplied);
    dock.setShow(false);
    EXPECT_EQ(defaults.boolValue(DockSetting::kKey), false);
    EXPECT_FALSE(dock.showInDock());
    ASSERT_EQ(changed.count(), 1);
    ASSERT_EQ(applied.count(), 1);
    // The signal carries the new value as its argument: false for the first change, true for the
    // second.
    EXPECT_FALSE(applied.at(0).at(0).toBool());
    dock.setShow(true);
    EXPECT_EQ(defaults.boolValue(DockSetting::kKey), true);
    EXPECT_TRUE(applied.at(1).at(0).toBool());
}

// Hiding from the Dock asks for activation through a deferred task instead of directly. Advancing
// by 0 ms is enough to run it, and another 1000 ms shows that it does not repeat.
TEST_F(DockSettingTest, ActivationOnlyAfterTheLoopTurnsAndOnce)
{
    DockSetting dock(defaults, time);
    QSignalSpy activate(&dock, &DockSetting::activateRequested);
    dock.setShow(false);
    EXPECT_EQ(activate.count(), 0); // never within the call
    time.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(activate.count(), 1);
    time.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(activate.count(), 1);

    dock.setShow(true); // on: nothing to bring forward
    time.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(activate.count(), 1);
}

// A start first asks whether someone answers on the path, and listens there only if nobody does.
TEST(SingleInstance, SecondStartAsksTheFirstAndAStaleSocketIsReplaced)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("receiver.socket").toStdString();

    SingleInstance nobody(path);
    EXPECT_FALSE(nobody.askRunningToReopen());

    // A socket file a crashed run left behind: nobody answers, and listening replaces it.
    {
        QLocalServer stale;
        ASSERT_TRUE(stale.listen(QString::fromStdString(path)));
        stale.setMaxPendingConnections(0);
        stale.close();
        QFile leftover(QString::fromStdString(path));
        // Whichever branch is taken, the path is occupied by something that does not answer, which
        // is the state listen() has to cope with.
        if (!leftover.exists()) { // close() removed it: make a plain file in its place
            ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
            leftover.close();
        }
    }
    SingleInstance first(path);
    EXPECT_FALSE(first.askRunningToReopen());
    ASSERT_TRUE(first.listen());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    // The second start runs in another process; here a thread stands for it.
    std::atomic<int> answer{-1};
    // The answer starts at -1, meaning undecided, and the thread sets it to 1 or 0. It is atomic
    // because this thread polls it meanwhile.
    std::thread second([&] {
        SingleInstance other(path);
        answer = other.askRunningToReopen() ? 1 : 0;
    });
    // Events must keep running here while the other thread asks. Joining straight away would block
    // the thread that has to handle the request.
    while (answer < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstance, OnlyOneClaimHoldsAtATimeAndItEndsWithItsHolder)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("receiver.socket").toStdString();
    // Starts at the same moment: exactly one wins.
    for (int round = 0; round < 20; ++round) {
        // The objects live until the round ends, so a winner keeps its lock while the others try.
        // Their destruction then frees the path for the next round.
        std::vector<std::unique_ptr<SingleInstance>> starts;
        for (int i = 0; i < 4; ++i)
            starts.push_back(std::make_unique<SingleInstance>(path));
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        // Capturing a reference to the element is valid because the vector no longer grows once
        // the threads start.
        for (auto& start : starts)
            threads.emplace_back([&winners, &start] {
                if (start->claim())
                    ++winners;
            });
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(winners, 1) << "round " << round;
    }
    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_TRUE(first->claim());
    EXPECT_TRUE(first->claim()) << "claiming again keeps the lock";
    // The lock belongs to the object, not to the process: a second object in the same process is
    // refused, and the same object succeeds once the holder is destroyed.
    SingleInstance second(path);
    EXPECT_FALSE(second.claim());
    first.reset();
    EXPECT_TRUE(second.claim());

    // Without a folder to hold the lock, nothing can be enforced and the start goes on.
    SingleInstance nowhere(dir.filePath("missing/receiver.socket").toStdString());
    EXPECT_TRUE(nowhere.claim());
}

// Members are destroyed in reverse order, so app goes before the dock setting it refers to, and
// both go before the harness.
struct ReceiverAppTest : ::testing::Test {
    ReceiverHarness h;
    std::unique_ptr<DockSetting> dock;
    std::unique_ptr<ReceiverApp> app;
    int shown = 0;

    Receiver& start()
    {
        Receiver& receiver = h.start();
        // The pads connect from this very machine. Treating none of them as local forces each
        // through pairing.
        receiver.serverForTests().countsAsLocal = [](const PadServer::Session&) { return false; };
        dock = std::make_unique<DockSetting>(h.defaults, h.time);
        app = std::make_unique<ReceiverApp>(receiver, *dock);
        app->showSettingsWindow = [this] { ++shown; };
        return receiver;
    }
};

TEST_F(ReceiverAppTest, WaitingPadsAskOnceForTheSettingsWindow)
{
    Receiver& receiver = start();
    EXPECT_EQ(menutext::iconResource(receiver.clients()), ":/MenuBarOff");

    TestPad first(receiver.port());
    ASSERT_TRUE(first.waitConnected());
    first.send(TestPad::hello("Tab", 2, "dev-a"));
    EXPECT_EQ(first.kinds(2), (Strings{"hello", "pairingRequired"}));
    TestPad second(receiver.port());
    ASSERT_TRUE(second.waitConnected());
    second.send(TestPad::hello("Phone", 2, "dev-b"));
    EXPECT_EQ(second.kinds(2), (Strings{"hello", "pairingRequired"}));
    // One prompt covers everyone waiting: the count went from 0 to 1 with the first pad and stays
    // there.
    EXPECT_EQ(shown, 1); // the second waiting pad asks no more
    EXPECT_EQ(menutext::iconResource(receiver.clients()), ":/MenuBarOff");

    // Only the first pad pairs. The second is still waiting, so one authorised pad is enough to
    // switch the icon.
    first.send(TestPad::pair(receiver.pairingCode()));
    first.expect(HostMessage::Kind::paired);
    first.sync();
    EXPECT_EQ(menutext::iconResource(receiver.clients()), ":/MenuBarOn");

    // An explicit reopen shows the window regardless of the earlier prompt, taking the count from
    // 1 to 2.
    app->reopen();
    EXPECT_EQ(shown, 2);
}

TEST_F(ReceiverAppTest, FirstTurnAppliesTheDockPolicyAndQuitFlushes)
{
    start();
    // Attached after start(), so only what finishLaunching() applies is counted. With no stored
    // choice the policy is true.
    QSignalSpy applied(dock.get(), &DockSetting::policyApplied);
    app->finishLaunching();
    ASSERT_EQ(applied.count(), 1);
    EXPECT_TRUE(applied.at(0).at(0).toBool());

    int flushed = 0;
    app->flushPendingSave = [&] {
        ++flushed;
        return true;
    };
    app->aboutToQuit();
    EXPECT_EQ(flushed, 1);
}

} // namespace
