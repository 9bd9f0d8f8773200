// What authorised pads' messages do, and the configuration edits, end to end over loopback.
#include "support/PadServerPads.h"

#include "model/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using Kind = HostMessage::Kind;
using EK = PadEvent::Kind;

namespace {

struct Dispatch : ::testing::Test, PadServerPads {
    // The kinds of messages among `messages`.
    static std::vector<std::string> kindsOf(const std::vector<HostMessage>& messages)
    {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.emplace_back(rawValue(m.kind));
        return out;
    }

    // The configuration messages among `messages`.
    static std::vector<PadConfig> configsOf(const std::vector<HostMessage>& messages)
    {
        std::vector<PadConfig> out;
        for (const auto& m : messages)
            if (m.kind == Kind::config && m.config)
                out.push_back(*m.config);
        return out;
    }

    PadEvent edit(std::optional<std::int64_t> revision, bool withConfig = true)
    {
        PadEvent e;
        e.kind = EK::configEdit;
        e.revision = revision;
        if (withConfig) {
            PadConfig config = server().configStore().config();
            config.profiles[0].name = "Edited";
            config.schemaVersion = 9;
            config.revision = 999;
            e.config = config;
        }
        return e;
    }

    // An edit of 3,000 controls, long enough to be decoded away from the event loop.
    PadEvent largeEdit(std::int64_t revision)
    {
        PadEvent big = edit(revision);
        auto& controls = big.config->profiles[0].pages[0].controls;
        for (int i = 0; controls.size() < 3000; ++i) {
            PadConfig::Control c("X" + std::to_string(i));
            c.title = std::string(120, 'x');
            controls.push_back(c);
        }
        return big;
    }

    // Makes the configuration file's folder impossible to write into.
    void breakConfigFolder()
    {
        const QString folder = QString::fromStdString(h.configFile()).section('/', 0, -2);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
};

} // namespace

TEST_F(Dispatch, ControlEventsRunTheControlAndWriteTheirLines)
{
    start();
    auto pad = localPad("Pad");
    h.input.events.clear();
    std::size_t from = h.logLines().size();

    // A press of a shortcut button taps it, writes its line and sends nothing back.
    pad->send(TestPad::control(EK::controlDown, "B1"));
    EXPECT_TRUE(pad->sync().empty());
    EXPECT_EQ(h.input.take(), (std::vector<std::string>{"mod 55 down 100000", "key 8 down 100000",
                                                        "key 8 up 100000", "mod 55 up 0"}));
    pad->send(TestPad::control(EK::controlUp, "B1"));
    PadEvent step = TestPad::control(EK::controlStep, "B1");
    step.steps = -2;
    pad->send(step);
    pad->send(TestPad::control(EK::controlStep, "B1"));
    pad->send(TestPad::control(EK::controlDown, kUntitledId));
    pad->send(TestPad::control(EK::controlDown, "F1")); // inside the folder
    pad->send(TestPad::control(EK::controlValue, "B1"));
    // Nothing for an unknown control or a control event without one.
    pad->send(TestPad::control(EK::controlDown, "nope"));
    pad->send(TestPad::ofKind(EK::controlDown));
    pad->sync();
    EXPECT_EQ(linesSince(from), (std::vector<std::string>{
                                    "Pad: ↓ Rec",
                                    "Pad: ↑ Rec",
                                    "Pad: 回す -2 Rec",
                                    "Pad: 回す 0 Rec",
                                    "Pad: ↓ 0A1B2C3D",
                                    "Pad: ↓ Vol",
                                }));
    EXPECT_FLOAT_EQ(h.audio.level, 0.3f); // the folder's preset ran
}

TEST_F(Dispatch, RawInputGoesToTheInjectorWithItsSummary)
{
    start();
    auto pad = localPad("Pad");
    h.input.events.clear();
    std::size_t from = h.logLines().size();

    PadEvent tap = TestPad::ofKind(EK::keyTap);
    tap.keyCode = 8;
    tap.modifiers = std::vector<PadModifier>{PadModifier::command};
    pad->send(tap);
    PadEvent text = TestPad::ofKind(EK::text);
    text.text = "secret";
    pad->send(text);
    PadEvent media = TestPad::ofKind(EK::media);
    media.media = MediaKey::volumeUp;
    pad->send(media);
    PadEvent scroll = TestPad::ofKind(EK::scroll);
    scroll.dy = 3;
    pad->send(scroll);
    PadEvent down = TestPad::ofKind(EK::keyDown);
    down.keyCode = 56; // shift, held by this pad
    pad->send(down);
    pad->send(TestPad::ofKind(EK::releaseAll));
    pad->sendLine(R"({"kind":"wave"})");
    pad->send(TestPad::ofKind(EK::obs)); // no command: only its line
    PadEvent obs = TestPad::ofKind(EK::obs);
    obs.obs = OBSCommand{OBSCommand::Op::setScene, "Main"};
    pad->send(obs);
    EXPECT_TRUE(pad->sync().empty());

    EXPECT_EQ(linesSince(from), (std::vector<std::string>{
                                    "Pad: ⌘C",
                                    "Pad: 文字（6 文字）", // what was typed never reaches the log
                                    "Pad: 音量 +",
                                    "Pad: ↓⇧",
                                    "Pad: 全部離す",
                                    "Pad: 知らない指示",
                                    "Pad: OBS: ",
                                    "Pad: OBS: シーン切り替え Main",
                                }));
    auto events = h.input.take();
    EXPECT_NE(std::find(events.begin(), events.end(), "text secret"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "mod 56 up 0"), events.end()); // released
    // The volume key is the program's own: the output a step louder, no key to the desktop.
    EXPECT_FLOAT_EQ(h.audio.level, 0.55f);
    EXPECT_EQ(std::find(events.begin(), events.end(), "sys 0 down"), events.end());
    EXPECT_TRUE(server().injector().heldModifiers().empty() ||
                server().injector().heldModifiers().begin()->second.empty());
    for (const auto& line : h.logLines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(Dispatch, PingGetsPongAndNoLineOnlyOnceLetIn)
{
    start();
    auto waiting = connect(true);
    waiting->send(TestPad::hello("Waiting", 2, "dev-w"));
    EXPECT_EQ(waiting->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
    waiting->send(TestPad::ofKind(EK::ping));
    auto legacy = legacyPad("Legacy");
    const std::size_t before = h.logLines().size();

    EXPECT_TRUE(legacy->sync().empty()); // protocol 1 gets its pong in the protocol-2 form
    waiting->send(TestPad::pair(server().pairing().code()));
    // The ping before the pairing was dropped: the pairing reply is the next line.
    EXPECT_EQ(waiting->expect(Kind::paired).kind, Kind::paired);
    EXPECT_EQ(linesSince(before), std::vector<std::string>{"ペアリングしました: Waiting"});
}

TEST_F(Dispatch, ConfigurationEditsFollowTheRevisionRule)
{
    start();
    auto a = localPad("A");
    auto b = pairedPad("B", "dev-b");
    auto c = legacyPad("C");

    // On the stored revision: stored as the next one and sent to every protocol-2 pad.
    a->send(edit(kRevision));
    auto toA = a->sync();
    ASSERT_EQ(configsOf(toA).size(), 1u);
    const PadConfig stored = server().configStore().config();
    EXPECT_EQ(stored.revision, kRevision + 1);
    EXPECT_EQ(stored.schemaVersion, 1);
    EXPECT_EQ(stored.profiles[0].name, "Edited");
    EXPECT_EQ(configsOf(toA)[0], stored);
    EXPECT_EQ(configsOf(b->sync()), std::vector<PadConfig>{stored});
    EXPECT_TRUE(c->sync().empty());
    EXPECT_TRUE(h.logged("A: 設定の直し（版 41 から）"));

    // On any other revision, or without one or without a configuration: refused, and the sender
    // alone gets the stored configuration.
    struct Case {
        const char* what;
        PadEvent event;
        const char* summary;
    };
    const Case cases[] = {
        {"old revision", edit(kRevision), "A: 設定の直し（版 41 から）"},
        {"no revision", edit(std::nullopt), "A: 設定の直し（版 0 から）"},
        {"no configuration", edit(kRevision + 1, false), "A: 設定の直し（版 42 から）"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::size_t from = h.logLines().size();
        a->send(test.event);
        auto answer = a->sync();
        ASSERT_EQ(kindsOf(answer), (std::vector<std::string>{"editRejected", "config"}));
        EXPECT_EQ(answer[0].message, "ほかの端末で設定が変わっていたので、Mac の設定を優先しました");
        EXPECT_EQ(*answer[1].config, stored);
        EXPECT_TRUE(b->sync().empty());
        EXPECT_EQ(linesSince(from),
                  (std::vector<std::string>{"A の直しは古い版からなので、PC の設定を送り直しました", test.summary}));
    }
    EXPECT_EQ(server().configStore().config(), stored);

    // A protocol-1 pad's refused edit: the rejection, and no configuration.
    c->send(edit(1));
    EXPECT_EQ(kindsOf(c->sync()), std::vector<std::string>{"editRejected"});

    // An upload request is answered with the stored configuration, which stays as it is.
    b->send(TestPad::ofKind(EK::configUpload));
    EXPECT_EQ(configsOf(b->sync()), std::vector<PadConfig>{stored});
    EXPECT_TRUE(a->sync().empty());
    EXPECT_TRUE(h.logged("B: 設定を受け取る"));
    EXPECT_EQ(server().configStore().config(), stored);
}

TEST_F(Dispatch, AnEditThatCannotBeWrittenIsNeitherStoredNorAnnounced)
{
    start();
    auto a = localPad("A");
    auto b = localPad("B");
    breakConfigFolder();

    // Each road that stores a configuration, with the file out of reach.
    struct Case {
        const char* what;
        std::function<void()> store;
        std::string line;
    };
    const Case cases[] = {
        {"pad edit", [&] { a->send(edit(kRevision)); }, "A の直しを保存できませんでした"},
        {"settings window", [&] { EXPECT_FALSE(server().saveFromSettings(PadServerPads::configuration())); },
         "設定画面の内容を保存できませんでした"},
        {"remembered preset", [&] { inside().remember("F1", 10); }, "音量プリセットの変更を保存できませんでした"},
    };
    for (const auto& c : cases) {
        const std::size_t from = h.logLines().size();
        c.store();
        auto toA = a->sync();
        // Only the pad whose edit it was hears of it: editRejected and the stored configuration.
        if (std::string(c.what) == "pad edit") {
            EXPECT_EQ(kindsOf(toA), (std::vector<std::string>{"editRejected", "config"}));
            EXPECT_EQ(toA[0].message, "Mac に設定を保存できなかったので、元の設定に戻しました");
            ASSERT_EQ(configsOf(toA).size(), 1u);
            EXPECT_EQ(configsOf(toA)[0].revision, kRevision);
        } else {
            EXPECT_TRUE(toA.empty()) << c.what;
        }
        EXPECT_TRUE(b->sync().empty()) << c.what;
        EXPECT_EQ(server().configStore().config().revision, kRevision) << c.what;
        // The line gives the reason.
        auto lines = linesSince(from);
        EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(c.line + "（設定フォルダに書き込めません: ") && line.ends_with("）");
        }), lines.end()) << c.what;
    }
    for (const auto& line : h.logLines())
        EXPECT_EQ(line.find("設定画面で保存しました"), std::string::npos);

    // Neither a new pad nor an upload ever sees a revision that is not on disk.
    auto c = connect();
    c->send(TestPad::hello("C", 2, "dev-C"));
    EXPECT_EQ(c->kinds(5), (std::vector<std::string>{"hello", "frontApp", "obsStatus", "status", "config"}));
    a->send(TestPad::ofKind(EK::configUpload));
    auto upload = configsOf(a->sync());
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(upload[0], PadConfig(server().configStore().config()));
    EXPECT_EQ(upload[0].revision, kRevision);
}

TEST_F(Dispatch, ReleasingAControlEditedAwayWhileHeldLetsGoOfItsKeys)
{
    // H holds Shift+X while down; D is a dial whose increase holds Control+Z on every step.
    PadConfig config = PadServerPads::configuration();
    PadConfig::Control held("H");
    held.title = "Hold";
    held.action = PadConfig::Action{};
    held.action->kind = PadConfig::ActionKind::hold;
    held.action->keys = PadConfig::KeyStroke{7, {PadModifier::shift}};
    PadConfig::Control dial("D");
    dial.kind = PadConfig::ControlKind::dial;
    dial.title = "Dial";
    dial.increase = PadConfig::Action{};
    dial.increase->kind = PadConfig::ActionKind::hold;
    dial.increase->keys = PadConfig::KeyStroke{6, {PadModifier::control}};
    config.profiles[0].pages[0].controls.push_back(held);
    config.profiles[0].pages[0].controls.push_back(dial);
    start(config);
    auto a = localPad("A");

    a->send(TestPad::control(EK::controlDown, "H"));
    PadEvent step = TestPad::control(EK::controlStep, "D");
    step.steps = 1;
    a->send(step);
    a->sync();
    EXPECT_EQ(h.input.take(), (std::vector<std::string>{"mod 56 down 20000", "key 7 down 20000",
                                                        "mod 59 down 60000", "key 6 down 60000"}));

    // An edit takes both controls out of the configuration while they are down.
    PadEvent e = edit(kRevision);
    e.config = PadServerPads::configuration();
    a->send(e);
    a->sync();
    ASSERT_EQ(server().configStore().config().findControl("H"), nullptr);

    a->send(TestPad::control(EK::controlUp, "H"));
    a->send(TestPad::control(EK::controlUp, "D"));
    a->sync();
    EXPECT_EQ(h.input.take(), (std::vector<std::string>{"key 7 up 60000", "mod 56 up 40000",
                                                        "key 6 up 40000", "mod 59 up 0"}));
    EXPECT_TRUE(server().injector().heldKeys().at(inside().sessions().begin()->first).empty());
}

TEST_F(Dispatch, ARevisionWithoutASuccessorIsNeverOverrun)
{
    PadConfig last = PadServerPads::configuration();
    last.revision = std::numeric_limits<std::int64_t>::max();
    start(last);
    auto a = localPad("A");

    a->send(edit(last.revision));
    EXPECT_EQ(kindsOf(a->sync()), (std::vector<std::string>{"editRejected", "config"}));
    EXPECT_FALSE(server().saveFromSettings(PadServerPads::configuration()));
    inside().remember("F1", 10);
    EXPECT_TRUE(a->sync().empty());
    EXPECT_EQ(server().configStore().config(), last);
    EXPECT_TRUE(h.logged("設定画面の内容を保存できませんでした（版の番号がもう増やせません）"));
    EXPECT_TRUE(h.logged("音量プリセットの変更を保存できませんでした（版の番号がもう増やせません）"));
}

TEST_F(Dispatch, SettingsSaveStoresTheNextRevisionAndNeverRefuses)
{
    start();
    auto a = localPad("A");
    auto c = legacyPad("C");

    // A pad's edit is accepted first; the settings window's draft still wins after it.
    a->send(edit(kRevision));
    a->sync();
    PadConfig draft = PadServerPads::configuration();
    draft.schemaVersion = 9;
    draft.revision = 99;
    draft.autoSwitch = true;
    draft.profiles[0].name = "From settings";
    EXPECT_TRUE(server().saveFromSettings(draft));

    const PadConfig stored = server().configStore().config();
    EXPECT_EQ(stored.schemaVersion, 1);
    EXPECT_EQ(stored.revision, kRevision + 2);
    EXPECT_TRUE(stored.autoSwitch);
    EXPECT_EQ(stored.profiles[0].name, "From settings");
    EXPECT_EQ(h.logLines().back(), "設定画面で保存しました（版 43）");
    EXPECT_EQ(configsOf(a->sync()), std::vector<PadConfig>{stored});
    EXPECT_TRUE(c->sync().empty());

    // What was stored is on disk.
    QFile file(QString::fromStdString(h.configFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(json::decodeText<PadConfig>(file.readAll().toStdString()), stored);
}

TEST_F(Dispatch, AHeldVolumePresetIsRememberedInsideItsFolder)
{
    start();
    auto a = localPad("A");
    h.audio.level = 0.55f;

    // Held long enough, the preset takes the volume it found as its new percent.
    a->send(TestPad::control(EK::controlDown, "F1"));
    a->sync();
    h.time.advance(1s);
    const std::size_t from = h.logLines().size();
    a->send(TestPad::control(EK::controlUp, "F1"));
    auto configs = configsOf(a->sync());
    const PadConfig stored = server().configStore().config();
    ASSERT_EQ(configs, std::vector<PadConfig>{stored});
    EXPECT_EQ(stored.revision, kRevision + 1);
    const PadConfig::Control* f1 = stored.findControl("F1");
    ASSERT_TRUE(f1);
    EXPECT_EQ(f1->action->percent, 55);
    EXPECT_EQ(f1->offAction->percent, 5); // only the action
    EXPECT_EQ(stored.findControl("F2")->action->percent, 70);
    // The runner's own line and the control line; the server writes none for the remember.
    EXPECT_EQ(linesSince(from), (std::vector<std::string>{"プリVol「Vol」を 55% に覚え直しました", "A: ↑ Vol"}));

    // An id that matches nothing still stores the next revision and sends it.
    inside().remember("nope", 10);
    EXPECT_EQ(server().configStore().config().revision, kRevision + 2);
    EXPECT_EQ(configsOf(a->sync()).size(), 1u);
}

TEST_F(Dispatch, RememberWalksFoldersAndOnlyVolumePresets)
{
    PadConfig config = PadServerPads::configuration();
    // A shortcut with the same id deeper down is not a preset and stays as it is.
    PadConfig::Control deep("F1");
    deep.action = PadConfig::Action{};
    deep.action->percent = 1;
    PadConfig::Control inner("F3");
    inner.kind = PadConfig::ControlKind::folder;
    inner.children = std::vector<PadConfig::Control>{deep};
    config.profiles[0].pages[0].controls[3].children->push_back(inner);

    PadServer::rememberInProfiles(config.profiles, "F1", 42);
    const auto& folder = *config.profiles[0].pages[0].controls[3].children;
    EXPECT_EQ(folder[0].action->percent, 42);
    EXPECT_EQ(folder[1].action->percent, 70);
    EXPECT_EQ((*folder[2].children)[0].action->percent, 1);
}

TEST_F(Dispatch, NothingRunsAfterARefusalInTheSameWrite)
{
    start();
    auto pad = connect();
    pad->sendRaw(json::dumpCompact(TestPad::hello("Pad", 3).encode()) + "\n" +
                 json::dumpCompact(TestPad::hello("Pad", 2).encode()) + "\n" + R"({"kind":"keyTap","keyCode":8})" "\n");
    EXPECT_EQ(pad->kinds(2), std::vector<std::string>{"updateRequired"});
    EXPECT_TRUE(pad->waitClosed());
    EXPECT_TRUE(h.input.events.empty());
    EXPECT_FALSE(h.logged("接続: Pad（版 2）"));
}

// An edit long enough to be decoded away from the event loop: the sender's next lines wait for
// it (an edit based on the revision it makes is accepted), and a stale one is still refused.
TEST_F(Dispatch, ALongEditKeepsTheOrderOfTheSendersLines)
{
    start();
    auto a = localPad("A");
    auto b = localPad("B");

    PadEvent big = largeEdit(kRevision);
    const std::string bigLine = json::dumpCompact(big.encode()) + "\n";
    ASSERT_GE(bigLine.size(), PadServer::kOffThreadLine);
    PadEvent next = edit(kRevision + 1);
    next.config->profiles[0].name = "Second";
    const std::size_t from = h.logLines().size();
    a->sendRaw(bigLine + json::dumpCompact(next.encode()) + "\n");

    auto toA = a->sync();
    EXPECT_EQ(kindsOf(toA), (std::vector<std::string>{"config", "config"}));
    const auto stored = server().configStore().config();
    EXPECT_EQ(stored.revision, kRevision + 2);
    EXPECT_EQ(stored.profiles[0].name, "Second");
    ASSERT_EQ(configsOf(toA).size(), 2u);
    EXPECT_EQ(configsOf(toA)[0].profiles[0].pages[0].controls.size(), 3000u);
    EXPECT_EQ(configsOf(toA)[1], stored);
    EXPECT_EQ(configsOf(b->sync()).size(), 2u);
    EXPECT_EQ(linesSince(from), (std::vector<std::string>{"A: 設定の直し（版 41 から）", "A: 設定の直し（版 42 から）"}));

    // Based on a revision that has gone by: refused like a short one.
    a->sendRaw(bigLine);
    EXPECT_EQ(kindsOf(a->sync()), (std::vector<std::string>{"editRejected", "config"}));
    EXPECT_EQ(server().configStore().config(), stored);

    // The file holds what was stored, and nothing written ahead for the edits is left over once
    // the worker has let go of the replaced files.
    EXPECT_EQ(json::decodeText<PadConfig>(readWholeFile(h.configFile()).value_or("")), stored);
    inside().settleWorker();
    const QString folder = QString::fromStdString(h.configFile()).section('/', 0, -2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"config.json"});
}

// A user keeps the file in their dotfiles, private to them, and links it in: a pad's large edit,
// made ready on the worker, is written where the link leads and keeps the mode.
TEST_F(Dispatch, APadsLargeEditWritesThroughTheLinkAndKeepsTheMode)
{
    namespace fs = std::filesystem;
    start();
    auto a = localPad("A");
    const fs::path link = h.configFile();
    const fs::path dotfiles = link.parent_path().parent_path() / "dotfiles";
    const fs::path target = dotfiles / "corvane.json";
    fs::create_directories(dotfiles);
    fs::rename(link, target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    fs::create_symlink("../dotfiles/corvane.json", link);

    PadEvent big = largeEdit(kRevision);
    const std::string bigLine = json::dumpCompact(big.encode()) + "\n";
    ASSERT_GE(bigLine.size(), PadServer::kOffThreadLine);
    a->sendRaw(bigLine);
    EXPECT_EQ(kindsOf(a->sync()), (std::vector<std::string>{"config"}));
    const auto stored = server().configStore().config();
    ASSERT_EQ(stored.revision, kRevision + 1);

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(json::decodeText<PadConfig>(readWholeFile(target.string()).value_or("")), stored);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    inside().settleWorker();
    EXPECT_EQ(QDir(QString::fromStdString(dotfiles.string())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"corvane.json"});
}

// The settings window's save is retried on a timer while the file cannot be written: its failure
// is said once per streak, a pad's lost edit each time, and the first write that succeeds again
// says so once.
TEST_F(Dispatch, WriteFailuresAreSaidOncePerStreakAndTheirEndOnce)
{
    start();
    auto a = localPad("A");
    const std::size_t from = h.logLines().size();
    auto failures = [&] {
        std::vector<std::string> out;
        for (const auto& line : linesSince(from))
            if (line.find("保存できませんでした") != std::string::npos || line.starts_with(PadServer::kWrittenAgain))
                out.push_back(line.substr(0, line.find("（")));
        return out;
    };
    breakConfigFolder();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(server().saveFromSettings(PadServerPads::configuration()));
    a->send(edit(kRevision));
    a->sync();
    EXPECT_FALSE(server().saveFromSettings(PadServerPads::configuration()));
    EXPECT_EQ(failures(), (std::vector<std::string>{PadServer::kSettingsNotStored, "A" + PadServer::kEditNotStored}));

    const QString folder = QString::fromStdString(h.configFile()).section('/', 0, -2);
    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(server().saveFromSettings(PadServerPads::configuration()));
    EXPECT_TRUE(server().saveFromSettings(PadServerPads::configuration()));
    EXPECT_EQ(failures(), (std::vector<std::string>{PadServer::kSettingsNotStored, "A" + PadServer::kEditNotStored,
                                                    PadServer::kWrittenAgain + h.configFile()}));

    // A new streak is said again.
    breakConfigFolder();
    EXPECT_FALSE(server().saveFromSettings(PadServerPads::configuration()));
    EXPECT_FALSE(server().saveFromSettings(PadServerPads::configuration()));
    EXPECT_EQ(failures().size(), 4u);
    EXPECT_EQ(failures().back(), PadServer::kSettingsNotStored);
}
