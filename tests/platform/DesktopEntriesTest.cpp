#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

void writeFile(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), qint64(text.size()));
}

} // namespace

TEST(DesktopEntries, NamesFollowThePreferredLanguages)
{
    const std::string text = "# comment\n"
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Text Editor\n"
                             "Name[ja]=テキストエディター\n"
                             "Name[pt_BR]=Editor de texto\n"
                             "Exec=gnome-text-editor %U\n"
                             "StartupWMClass=Gnome-text-editor\n"
                             "[Desktop Action new-window]\n"
                             "Name=New Window\n"
                             "Exec=other\n";
    struct Case {
        std::vector<std::string> languages;
        std::string name;
    };
    const Case cases[] = {
        {{"ja-JP", "en-US"}, "テキストエディター"},
        {{"ja_JP.UTF-8"}, "テキストエディター"},
        {{"pt-BR"}, "Editor de texto"},
        {{"pt-PT", "ja"}, "テキストエディター"}, // pt_PT and pt are absent; the next language has one
        {{"fr"}, "Text Editor"},
        {{}, "Text Editor"},
    };
    for (const auto& c : cases) {
        auto entry = parseDesktopEntry(text, "org.gnome.TextEditor", c.languages);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->exec, "gnome-text-editor %U"); // the action group does not leak in
        EXPECT_EQ(entry->startupWMClass, "Gnome-text-editor");
    }
}

TEST(DesktopEntries, TranslationsFollowTheLocaleMatchingOrder)
{
    struct Case {
        std::string keys; // the translations the entry has
        std::vector<std::string> languages;
        std::string name;
    };
    const Case cases[] = {
        {"Name[sr]=sr\nName[sr@latin]=sr@latin\n", {"sr-RS@latin"}, "sr@latin"},
        {"Name[sr@latin]=sr@latin\nName[sr_RS@latin]=sr_RS@latin\n", {"sr-RS@latin"}, "sr_RS@latin"},
        {"Name[sr@latin]=sr@latin\nName[sr_RS]=sr_RS\n", {"sr-RS@latin"}, "sr_RS"}, // lang_COUNTRY first
        {"Name[sr@latin]=sr@latin\nName[sr]=sr\n", {"sr-RS"}, "sr"},      // no modifier asked: none taken
        {"Name[sr@latin]=sr@latin\n", {"sr"}, "Plain"},
        {"Name[de]=de\nName[de_DE]=de_DE\n", {"de-DE@euro"}, "de_DE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto entry = parseDesktopEntry("[Desktop Entry]\nType=Application\nName=Plain\n" + c.keys, "x", c.languages);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
    }
}

TEST(DesktopEntries, OnlyShowInAndNotShowInFollowTheCurrentDesktops)
{
    DesktopEntry gnomeOnly, notGnome, everywhere;
    gnomeOnly.onlyShowIn = {"GNOME", "Unity"};
    notGnome.notShowIn = {"GNOME"};
    using Desktops = std::vector<std::string>;
    struct Case {
        Desktops desktops;
        bool gnomeOnly, notGnome;
    };
    const Case cases[] = {
        {{"GNOME"}, true, false},
        {{"KDE"}, false, true},
        {{"ubuntu", "GNOME"}, true, false},
        {{}, false, true},       // no desktop named: OnlyShowIn lists nowhere
        {{"gnome"}, false, true}, // desktop names are matched exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.desktops));
        EXPECT_EQ(shownIn(gnomeOnly, c.desktops), c.gnomeOnly);
        EXPECT_EQ(shownIn(notGnome, c.desktops), c.notGnome);
        EXPECT_TRUE(shownIn(everywhere, c.desktops));
    }
    // The first desktop named in either list decides.
    DesktopEntry both;
    both.onlyShowIn = {"XFCE"};
    both.notShowIn = {"GNOME"};
    EXPECT_TRUE(shownIn(both, {"XFCE", "GNOME"}));
    EXPECT_FALSE(shownIn(both, {"GNOME", "XFCE"}));

    auto entry = parseDesktopEntry(
        "[Desktop Entry]\nType=Application\nName=x\nOnlyShowIn=GNOME;X-Cinnamon;\nNotShowIn=KDE\n", "x", {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->onlyShowIn, (Desktops{"GNOME", "X-Cinnamon"}));
    EXPECT_EQ(entry->notShowIn, Desktops{"KDE"});
}

TEST(DesktopEntries, OnlyVisibleApplications)
{
    // Name is required: an entry without one (or with an empty one) would be a blank row.
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nExec=x\n", "x", {}));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName[ja]=x\nExec=x\n", "x", {"ja"}));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=\nExec=x\n", "x", {}));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Link\nName=x\nURL=http://x\n", "x", {}));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=x\nHidden=true\n", "x", {}));
    EXPECT_FALSE(parseDesktopEntry("Type=Application\nName=x\n", "x", {}));
    auto entry = parseDesktopEntry("[Desktop Entry]\r\nType=Application\r\nName=A\\sB\r\nNoDisplay=true\r\n", "x", {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "A B");
    EXPECT_TRUE(entry->noDisplay); // still an application to open, only not listed
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=x\nNoDisplay=false\n", "x", {})->noDisplay);
}

TEST(DesktopEntries, ExecProgramIsTheFileNameOfTheFirstWord)
{
    EXPECT_EQ(execProgram("/usr/lib/firefox-esr/firefox-esr %u"), "firefox-esr");
    EXPECT_EQ(execProgram("\"/opt/My App/bin/my app\" --new"), "my app");
    EXPECT_EQ(execProgram("env GDK_BACKEND=x11 LANG=C obs"), "obs");
    EXPECT_EQ(execProgram("code --unity-launch %F"), "code");
    EXPECT_EQ(execProgram(""), "");
    // The same escapes and quoting as a start of the entry: none for quotes left open.
    EXPECT_EQ(execProgram("\"/opt/bin/my\\sapp\" --x"), "my app");
    EXPECT_EQ(execProgram("\"/opt/bin/app --x"), "");
}

TEST(DesktopEntries, TheProgramWordFollowsEnvAndItsAssignments)
{
    using Words = std::vector<std::string>;
    const std::vector<std::pair<Words, std::size_t>> cases = {
        {{"obs", "A=1"}, 0},
        {{"env", "A=1", "B=2", "obs"}, 3},
        {{"/usr/bin/env", "A=1", "obs"}, 2},
        {{"env", "-i", "A=1", "obs"}, 1}, // options end what we can follow
        {{"env", "A=1"}, 2},
        {{}, 0},
    };
    for (const auto& [words, expected] : cases)
        EXPECT_EQ(programWord(words), expected) << ::testing::PrintToString(words);
}

TEST(DesktopEntries, IdsComeFromPathsAndEarlierFoldersWin)
{
    QTemporaryDir home, system;
    const std::string app = "[Desktop Entry]\nType=Application\nName=";
    writeFile(home.path() + "/applications/firefox-esr.desktop", app + "Mine\nExec=firefox-esr\n");
    writeFile(home.path() + "/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=G\nHidden=true\n");
    writeFile(system.path() + "/applications/firefox-esr.desktop", app + "System\nExec=firefox-esr\n");
    writeFile(system.path() + "/applications/gone.desktop", app + "Gone\nExec=gone\n");
    writeFile(system.path() + "/applications/kde4/kate.desktop", app + "Kate\nExec=kate\n");
    writeFile(system.path() + "/applications/readme.txt", "not an entry");
    writeFile(system.path() + "/applications/SHOUT.DESKTOP", app + "Shout\nExec=shout\n"); // not ".desktop"

    auto entries = readDesktopEntries(
        {(home.path() + "/applications").toStdString(), (system.path() + "/applications").toStdString(), "/nonexistent"},
        {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "firefox-esr");
    EXPECT_EQ(entries[0].name, "Mine");
    EXPECT_EQ(entries[1].id, "kde4-kate");
}

TEST(DesktopEntries, AnEntryClaimsAWindowOnlyByItsOwnNames)
{
    auto entry = [](std::string id, std::string exec, std::string wmClass = {}, bool noDisplay = false) {
        DesktopEntry e;
        e.id = std::move(id);
        e.name = e.id;
        e.exec = std::move(exec);
        e.startupWMClass = std::move(wmClass);
        e.noDisplay = noDisplay;
        return e;
    };
    const std::vector<DesktopEntry> entries = {
        // Debian's own entry for the interpreter: hidden, run in a terminal.
        entry("python3.11", "/usr/bin/python3.11", {}, true),
        entry("code", "/usr/share/code/code --unity-launch %F", "Code"),
        entry("org.gnome.Nautilus", "nautilus --new-window %U"),
        entry("firefox-esr", "/usr/lib/firefox-esr/firefox-esr %u"),
        entry("obs", "env QT_QPA_PLATFORM=xcb obs"),
        entry("gimp", "gimp-2.10 %U"),
        entry("pytool", "/usr/bin/python3 /opt/pytool/main.py", "PyTool"),
        entry("idle", "env PYTHONPATH=/opt python3 -m idlelib"),
        entry("winegame", "env WINEPREFIX=/home/u/.wine wine game.exe"),
        entry("helper", "helper-bin", "Helper", true),
    };
    struct Case {
        WindowIdentity window;
        std::string id; // empty: no entry claims it
    };
    const Case cases[] = {
        {{"code", "Code", "code"}, "code"},                                  // StartupWMClass
        {{"org.gnome.Nautilus", "Org.gnome.Nautilus", ""}, "org.gnome.Nautilus"}, // the id
        {{"nautilus", "Nautilus", ""}, "org.gnome.Nautilus"},                // the id's last part
        {{"Navigator", "firefox-esr", ""}, "firefox-esr"},                   // the id, letter case ignored
        {{"obs", "obs", ""}, "obs"},
        {{"gimp-2.10", "Gimp-2.10", "gimp-2.10"}, "gimp"},                   // the Exec program's name
        {{"pytool", "PyTool", "python3.11"}, "pytool"},
        // A program's process tells nothing: an interpreter runs many applications.
        {{"mytool", "MyTool", "python3.11"}, ""},
        {{"zzz", "Zzz", "gimp-2.10"}, ""},
        // Nor does the interpreter's own name, nor an entry that menus do not show.
        {{"python3", "python3", "python3.11"}, ""},
        {{"python3.11", "Python3.11", "python3.11"}, ""},
        {{"wine", "Wine", "wine64-preloader"}, ""},
        {{"helper", "Helper", "helper-bin"}, ""},
        {{"xterm", "XTerm", "xterm"}, ""},
        {{"", "", ""}, ""},
    };
    for (const auto& c : cases) {
        const DesktopEntry* found = matchDesktopEntry(entries, c.window);
        EXPECT_EQ(found ? found->id : std::string(), c.id) << c.window.className;
    }
    for (const char* runner : {"python3", "python3.11", "/usr/bin/perl", "sh", "env", "java", "wine", "wine64", "Python"})
        EXPECT_TRUE(isInterpreter(runner)) << runner;
    for (const char* program : {"gimp-2.10", "firefox-esr", "shotwell", "javaws-viewer", "", "3"})
        EXPECT_FALSE(isInterpreter(program)) << program;
}
