#include "control/SystemControl.h"

#include "support/FakeBacklight.h"
#include "support/FakeSystemAudio.h"
#include "support/FakeWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

using namespace corvane;
using Calls = std::vector<std::string>;

namespace {

struct System : ::testing::Test {
    test::FakeSystemAudio audio;
    test::FakeBacklight backlight;
    test::FakeWorkspace workspace;
    SystemControl system{audio, backlight, workspace};
};

} // namespace

TEST_F(System, VolumeWritesAreClampedAndNothingHappensWithoutOutput)
{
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
    EXPECT_EQ(backlight.levels, (std::vector<float>{1.0f, 0.25f, 0.0f}));
    backlight.present = false;
    EXPECT_FALSE(system.brightnessAvailable());
    system.setDisplayBrightness(0.5f);
    EXPECT_EQ(backlight.levels.size(), 3u);
}

TEST_F(System, ApplicationsOpenByIdThenByNameAndQuitById)
{
    workspace.installed = {"org.gnome.gedit"};
    system.openAppById("org.gnome.gedit", std::string("Text Editor"));
    system.openAppById("com.example.missing", std::string("Text Editor"));
    system.openAppById("com.example.missing", std::nullopt);
    system.openAppById("com.example.missing", std::string());
    system.quitApp("org.gnome.gedit");
    EXPECT_EQ(workspace.calls, (Calls{"open org.gnome.gedit", "openNamed Text Editor", "quit org.gnome.gedit"}));
}

namespace {

// A folder of real files for the opening guard.
struct Files {
    QTemporaryDir dir;

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    std::string url(const char* name) const { return "file://" + path(name); }

    void write(const char* name, const QByteArray& content, bool executable = false)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ::chmod(f.fileName().toLocal8Bit().constData(), executable ? 0755 : 0644);
    }
    void link(const char* name, const char* target) { ASSERT_EQ(::symlink(path(target).c_str(), path(name).c_str()), 0); }
};

} // namespace

TEST_F(System, OpeningFilesAndAddressesIsGuarded)
{
    Files f;
    ASSERT_TRUE(f.dir.isValid());
    f.write("notes.txt", "hello\n");
    f.write("a b.txt", "spaced\n");
    f.write("x.SH", "echo hi\n");
    f.write("run.desktop", "[Desktop Entry]\nExec=true\n");
    f.write("readme", "# comment\n\n[Desktop Entry]\nType=Application\n");
    f.write("tool", "plain text but executable\n", true);
    f.write("script", "#!/bin/sh\necho hi\n");
    f.write("app.AppImage", "data");
    f.write("installer.deb", "data");
    ASSERT_TRUE(QFile::copy("/bin/true", f.dir.filePath("prog")));
    ::chmod(f.path("prog").c_str(), 0644);
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("folder"));
    f.link("doc", "notes.txt");
    f.link("innocent.txt", "script");
    f.link("dangling.txt", "missing.txt");
    ASSERT_EQ(::mkfifo(f.path("pipe").c_str(), 0644), 0);

    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> refusal; // absent: opened
        std::string opened;                  // what the desktop is asked to open
    };
    const std::string file = "開けないファイル: ";
    const std::string url = "開けない URL: ";
    const Case cases[] = {
        {std::nullopt, url, ""},
        {std::string("not a url"), url + "not a url", ""},
        {std::string(""), url, ""},
        {f.url("notes.txt"), std::nullopt, f.path("notes.txt")},
        {"file://" + QUrl::toPercentEncoding(QString::fromStdString(f.path("a b.txt")), "/").toStdString(),
         std::nullopt, f.path("a b.txt")},
        {f.url("folder"), std::nullopt, f.path("folder")},
        {f.url("doc"), std::nullopt, f.path("doc")},
        {f.url("x.SH"), file + f.path("x.SH"), ""},
        {f.url("missing.txt"), file + f.path("missing.txt"), ""},
        {f.url("run.desktop"), file + f.path("run.desktop"), ""},
        {f.url("readme"), file + f.path("readme"), ""},
        {f.url("tool"), file + f.path("tool"), ""},
        {f.url("script"), file + f.path("script"), ""},
        {f.url("prog"), file + f.path("prog"), ""},
        {f.url("app.AppImage"), file + f.path("app.AppImage"), ""},
        {f.url("installer.deb"), file + f.path("installer.deb"), ""},
        {f.url("innocent.txt"), file + f.path("innocent.txt"), ""},
        {f.url("dangling.txt"), file + f.path("dangling.txt"), ""},
        {f.url("pipe"), file + f.path("pipe"), ""},
        {"file://otherhost" + f.path("notes.txt"), file + f.path("notes.txt"), ""},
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
        Calls expected;
        if (!c.refusal)
            expected.push_back("open-target " + c.opened);
        EXPECT_EQ(workspace.calls, expected) << c.text.value_or("(absent)");
    }
}
