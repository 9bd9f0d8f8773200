/*
 * Runs SystemControl against in-memory fakes for sound, backlight, desktop and files, and compares
 * what reached them with what was asked for. A test first steers a fake, by taking its device
 * away, setting a level or listing files, then calls SystemControl and reads the fake's counters,
 * levels or call list. Volume and brightness are expected to stay within 0 to 1, and a request
 * that cannot or must not be carried out is expected to leave no trace in the fakes. Because one
 * SystemControl often serves many steps, lists are cleared and counters noted before the step they
 * judge.
 */
#include "control/SystemControl.h"

#include "platform/InputSink.h"

#include "support/FakeBacklight.h"
#include "support/FakeLocalFiles.h"
#include "support/FakeSystemAudio.h"
#include "support/FakeWorkspace.h"

#include <QUrl>
#include <gtest/gtest.h>


#include <cmath>

using namespace corvane;
using Calls = std::vector<std::string>;

namespace {

struct System : ::testing::Test {
    test::FakeSystemAudio audio;
    test::FakeBacklight backlight;
    test::FakeWorkspace workspace;
    test::FakeLocalFiles files;
    // Stays below the fakes: members are built in declaration order and destroyed in reverse, so
    // the fakes exist before they are passed in and outlive this object. Tests change the fakes
    // afterwards and expect the change to be seen here.
    SystemControl system{audio, backlight, workspace, files};
};

} // namespace

TEST_F(System, VolumeWritesAreClampedAndNothingHappensWithoutOutput)
{
    // Not-a-number needs its own row because it compares false with both bounds, so a plain clamp
    // would let it through; it has to come out as silence.
    const std::pair<float, float> cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.45f, 0.45f}, {0.0f, 0.0f},
                                             {1.0f, 1.0f}, {std::nanf(""), 0.0f}};
    for (auto [in, out] : cases) {
        system.setSystemVolume(in);
        EXPECT_EQ(system.readSystemVolume(), out) << in;
    }
    system.setSystemMuted(true);
    EXPECT_EQ(system.readSystemMuted(), true);
    system.setSystemMuted(false);
    EXPECT_EQ(system.readSystemMuted(), false);

    audio.present = false;
    // Both counters are summed so that a stray write of either kind shows up. Reading back would
    // not reveal one, since without an output both reads give nullopt rather than 0 or false.
    int writes = audio.volumeWrites + audio.muteWrites;
    system.setSystemVolume(0.3f);
    system.setSystemMuted(true);
    EXPECT_EQ(audio.volumeWrites + audio.muteWrites, writes);
    EXPECT_EQ(system.readSystemVolume(), std::nullopt);
    EXPECT_EQ(system.readSystemMuted(), std::nullopt);
}

TEST_F(System, BrightnessIsClampedAndSkippedWhenUnavailable)
{
    system.setDisplayBrightness(1.5f);
    system.setDisplayBrightness(0.25f);
    system.setDisplayBrightness(-1.0f);
    // The recorded levels show that out-of-range requests are still carried out at the nearest
    // bound: 1.5 becomes 1 and -1 becomes 0. With the device gone, the count has to stay at three.
    EXPECT_EQ(backlight.levels, (std::vector<float>{1.0f, 0.25f, 0.0f}));
    backlight.present = false;
    EXPECT_FALSE(system.brightnessAvailable());
    system.setDisplayBrightness(0.5f);
    EXPECT_EQ(backlight.levels.size(), 3u);
}

TEST_F(System, BrightnessThatCannotBeSetIsLoggedOnce)
{
    using Fault = Backlight::Fault;
    struct Case {
        const char* name;
        bool present;
        // The fault the fake backlight reports when a level is set; nullopt lets the setting
        // succeed.
        std::optional<Fault> fails;
        Calls lines;
    };
    const Case cases[] = {
        {"no device", false, std::nullopt, {"明るさを変えられません: 画面のバックライトが見つかりません"}},
        {"no logind", true, Fault::noService, {"明るさを変えられません: systemd-logind に届きません"}},
        {"refused", true, Fault::refused, {"明るさを変えられません: systemd-logind に断られました"}},
        {"set", true, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeBacklight light;
        light.present = c.present;
        light.fails = c.fails;
        // A new control per row, because having already logged the failure is remembered across
        // calls; a shared one could stay silent in later rows.
        SystemControl control(audio, light, workspace, files);
        Calls lines;
        control.log = [&](const std::string& line) { lines.push_back(line); };
        // Three attempts against at most one expected line, so a message repeated on each attempt
        // fails the row.
        for (float level : {0.2f, 0.4f, 0.6f})
            control.setDisplayBrightness(level);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(System, VolumeAndBrightnessKeysAreCarriedOutHereAndOtherKeysAreNot)
{
    namespace key = systemKeyNumber;
    // The first three values after the key are the state before the press, the last three the
    // state after it. Rows for one device also state the other device's values, to show that they
    // do not move.
    struct Case {
        const char* name;
        int key;
        float volume;
        bool muted;
        float brightness;
        float volumeAfter;
        bool mutedAfter;
        float brightnessAfter;
    };
    // A step is 0.05: volume 0.5 goes to 0.55, while 0.98 would reach 1.03 and stops at 1. Volume
    // up also ends muting, but volume down leaves it on.
    const Case cases[] = {
        {"up a step, heard again", key::volumeUp, 0.5f, true, 0.5f, 0.55f, false, 0.5f},
        {"up stops at full", key::volumeUp, 0.98f, false, 0.5f, 1.0f, false, 0.5f},
        {"down keeps it muted", key::volumeDown, 0.5f, true, 0.5f, 0.45f, true, 0.5f},
        {"down stops at silence", key::volumeDown, 0.02f, false, 0.5f, 0.0f, false, 0.5f},
        {"mute on", key::mute, 0.5f, false, 0.5f, 0.5f, true, 0.5f},
        {"mute off", key::mute, 0.5f, true, 0.5f, 0.5f, false, 0.5f},
        {"brighter", key::brightnessUp, 0.5f, false, 0.97f, 0.5f, false, 1.0f},
        {"darker", key::brightnessDown, 0.5f, false, 0.3f, 0.5f, false, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the fakes, so a row does not depend on where the previous one left
        // the levels.
        audio.level = c.volume;
        audio.isMuted = c.muted;
        backlight.levels.clear();
        backlight.start = c.brightness;
        EXPECT_TRUE(system.systemKey(c.key));
        // Compared with a float tolerance, since adding or subtracting a step may not give exactly
        // the literal in the table.
        EXPECT_FLOAT_EQ(audio.level, c.volumeAfter);
        EXPECT_EQ(audio.isMuted, c.mutedAfter);
        EXPECT_FLOAT_EQ(*backlight.level(), c.brightnessAfter);
    }
    // Play, pause, next and previous are the focused program's; nothing is touched here.
    const int writes = audio.volumeWrites + audio.muteWrites;
    // False tells the caller that the key was not taken here; a number outside the named keys gets
    // the same answer.
    for (int other : {key::playPause, key::next, key::previous, 42})
        EXPECT_FALSE(system.systemKey(other)) << other;
    EXPECT_EQ(audio.volumeWrites + audio.muteWrites, writes);

    // Without an output or a backlight the keys do nothing, and are still not passed on.
    audio.present = false;
    backlight.present = false;
    Calls lines;
    system.log = [&](const std::string& line) { lines.push_back(line); };
    for (int k : {key::volumeUp, key::volumeDown, key::mute, key::brightnessUp, key::brightnessDown})
        EXPECT_TRUE(system.systemKey(k)) << k;
    EXPECT_EQ(audio.volumeWrites + audio.muteWrites, writes);
    // Two brightness keys failed but one line is expected, and the volume and mute keys add none
    // for the absent output.
    EXPECT_EQ(lines, Calls{"明るさを変えられません: 画面のバックライトが見つかりません"});
}

TEST_F(System, ApplicationsOpenByIdThenByNameAndQuitById)
{
    workspace.installed = {"org.gnome.gedit"};
    // Four open requests lead to two calls. An installed id wins and its name goes unused; an
    // unknown id falls back to the name; with no name, or an empty one, nothing is asked of the
    // desktop.
    system.openAppById("org.gnome.gedit", std::string("Text Editor"));
    system.openAppById("com.example.missing", std::string("Text Editor"));
    system.openAppById("com.example.missing", std::nullopt);
    system.openAppById("com.example.missing", std::string());
    system.quitApp("org.gnome.gedit");
    EXPECT_EQ(workspace.calls, (Calls{"open org.gnome.gedit", "openNamed Text Editor", "quit org.gnome.gedit"}));

    workspace.calls.clear();
    system.openAppNamed("");
    system.openAppNamed("Firefox ESR");
    EXPECT_EQ(workspace.calls, (Calls{"openNamed Firefox ESR"}));
}

TEST_F(System, OpeningFilesAndAddressesIsGuarded)
{
    // What the files are is the backend's to tell (tested there on real files); the guard decides
    // on its answer and on the extensions of the path and of where its links lead.
    const std::string d = "/home/u/";
    files.add(d + "notes.txt", FileKind::document);
    files.add(d + "a b.txt", FileKind::document);
    files.add(d + "folder", FileKind::folder);
    files.add(d + "doc", FileKind::document, d + "notes.txt");
    // Reported as a plain document, so the extension alone must cause the refusal, and the upper
    // case shows that letter case is ignored.
    files.add(d + "x.SH", FileKind::document);
    // The opposite case: no extension to go by, so the refusal rests on the reported kind.
    files.add(d + "tool", FileKind::runnable);
    files.add(d + "app.AppImage", FileKind::document);
    files.add(d + "installer.deb", FileKind::document);
    // Both its own extension and its kind are acceptable; it is refused for the script its link
    // leads to. The link "doc" above leads to a text file and is opened.
    files.add(d + "innocent.txt", FileKind::document, d + "script.sh");
    files.add(d + "pipe", FileKind::special);

    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> refusal; // absent: opened
        std::string opened;                  // what the desktop is asked to open
    };
    const std::string file = "開けないファイル: ";
    const std::string url = "開けない URL: ";
    // Does no percent-encoding, so it suits names without spaces. The folder starts with a slash,
    // which leaves the host part of the address empty.
    auto fileUrl = [&](const char* name) { return "file://" + d + name; };
    // A refused file is reported by its decoded path, another refused address by the text as
    // given, and an absent text by the bare prefix. The row with another host is refused although
    // the same path exists locally. Accepted web addresses reach the desktop normalised: HTTPS in
    // lower case, and 日本 as percent-encoded UTF-8. The row with a space keeps its slashes
    // unencoded and must be opened by the decoded path.
    const Case cases[] = {
        {std::nullopt, url, ""},
        {std::string("not a url"), url + "not a url", ""},
        {std::string(""), url, ""},
        {fileUrl("notes.txt"), std::nullopt, d + "notes.txt"},
        {"file://" + QUrl::toPercentEncoding(QString::fromStdString(d + "a b.txt"), "/").toStdString(), std::nullopt,
         d + "a b.txt"},
        {fileUrl("folder"), std::nullopt, d + "folder"},
        {fileUrl("doc"), std::nullopt, d + "doc"},
        {fileUrl("x.SH"), file + d + "x.SH", ""},
        {fileUrl("missing.txt"), file + d + "missing.txt", ""},
        {fileUrl("tool"), file + d + "tool", ""},
        {fileUrl("app.AppImage"), file + d + "app.AppImage", ""},
        {fileUrl("installer.deb"), file + d + "installer.deb", ""},
        {fileUrl("innocent.txt"), file + d + "innocent.txt", ""},
        {fileUrl("pipe"), file + d + "pipe", ""},
        {"file://otherhost" + d + "notes.txt", file + d + "notes.txt", ""},
        {std::string("HTTPS://example.com/a?b=1"), std::nullopt, "https://example.com/a?b=1"},
        {std::string("http://example.com/日本"), std::nullopt, "http://example.com/%E6%97%A5%E6%9C%AC"},
        {std::string("ftp://example.com/f"), url + "ftp://example.com/f", ""},
        {std::string("mailto:someone@example.com"), url + "mailto:someone@example.com", ""},
        {std::string("example.com"), url + "example.com", ""},
        {std::string("javascript:alert(1)"), url + "javascript:alert(1)", ""},
    };
    for (const auto& c : cases) {
        workspace.calls.clear();
        EXPECT_EQ(system.openURL(c.text), c.refusal) << c.text.value_or("(absent)");
        // Stays empty for a refused row, so a refusal that still reached the desktop would fail
        // here.
        Calls expected;
        if (!c.refusal)
            expected.push_back("open-target " + c.opened);
        EXPECT_EQ(workspace.calls, expected) << c.text.value_or("(absent)");
    }
}
