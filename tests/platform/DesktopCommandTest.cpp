#include "platform/linux/DesktopCommand.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace corvane;
using Args = std::vector<std::string>;

namespace {

DesktopEntry entryWithExec(const std::string& exec)
{
    DesktopEntry e;
    e.name = "Corvane Test";
    e.icon = "corvane";
    e.path = "/apps/corvane.desktop";
    e.exec = exec;
    return e;
}

} // namespace

TEST(DesktopCommand, ExecIsSplitByItsQuotingAndFieldCodesAreFilledIn)
{
    struct Case {
        std::string exec; // as written in the file
        std::optional<Args> argv;
        std::size_t fixed;
    };
    const Case cases[] = {
        {R"(prog --a "b c" %U)", Args{"prog", "--a", "b c"}, 3},
        {R"("/opt/My App/run" %f --x)", Args{"/opt/My App/run", "--x"}, 1},
        {R"(sh -c "echo \\"hi\\" \\$HOME")", Args{"sh", "-c", "echo \"hi\" $HOME"}, 3},
        {R"(sh -c "echo \"hi\"")", Args{"sh", "-c", "echo \"hi\""}, 3}, // one backslash, as often written
        {R"(prog a\sb)", Args{"prog", "a", "b"}, 3},
        {"prog %i %c %k 100%%", Args{"prog", "--icon", "corvane", "Corvane Test", "/apps/corvane.desktop", "100%"}, 6},
        {"prog --file=%f --then", Args{"prog", "--file=", "--then"}, 1},
        {"prog  %d %n\t--x", Args{"prog", "", "", "--x"}, 4},
        {R"(prog "unterminated)", std::nullopt, 0},
        {"", std::nullopt, 0},
        {"   ", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto cmd = DesktopCommand::of(entryWithExec(c.exec));
        ASSERT_EQ(cmd.has_value(), c.argv.has_value()) << c.exec;
        if (!cmd)
            continue;
        EXPECT_EQ(cmd->argv, *c.argv) << c.exec;
        EXPECT_EQ(cmd->fixed, c.fixed) << c.exec;
    }
}

TEST(DesktopCommand, OnlyEntriesWhoseProgramsExistCanBeStarted)
{
    auto entry = [](const std::string& exec, const std::string& tryExec = {}) {
        auto e = entryWithExec(exec);
        e.tryExec = tryExec;
        return e;
    };
    EXPECT_TRUE(launchable(entry("/bin/true --x")));
    EXPECT_TRUE(launchable(entry("true %U")));      // found on PATH
    EXPECT_TRUE(launchable(entry("true", "true")));
    EXPECT_FALSE(launchable(entry("true", "/nonexistent/prog")));
    EXPECT_FALSE(launchable(entry("/nonexistent/prog")));
    EXPECT_FALSE(launchable(entry("bin/true")));    // relative to wherever we run: no
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_FALSE(launchable(entry(plain.fileName().toStdString()))); // not a program
    EXPECT_FALSE(launchable(entry("\"broken")));

    EXPECT_EQ(findProgram("true"), std::optional<std::string>("/usr/bin/true"));
    EXPECT_EQ(findProgram(""), std::nullopt);
}

TEST(DesktopCommand, TheEntryKeepsWhatStartingItNeeds)
{
    auto e = parseDesktopEntry("[Desktop Entry]\nType=Application\nName=Viewer\nName[ja]=ビューア\nName[de]=Betrachter\n"
                               "Icon=viewer\nTryExec=viewer-bin\nPath=/srv/work\nTerminal=true\n"
                               "Exec=viewer-bin --open %F\n",
                               "org.example.Viewer", {"de"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Betrachter");
    EXPECT_EQ(e->names, (Args{"Viewer", "ビューア", "Betrachter"}));
    EXPECT_EQ(e->icon, "viewer");
    EXPECT_EQ(e->tryExec, "viewer-bin");
    EXPECT_EQ(e->workingDirectory, "/srv/work");
    EXPECT_TRUE(e->terminal);
    EXPECT_EQ(DesktopCommand::of(*e)->argv, (Args{"viewer-bin", "--open"}));
}
