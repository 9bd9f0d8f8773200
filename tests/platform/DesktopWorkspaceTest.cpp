// Starts only a harmless test script (and a copy of sleep) from desktop entries in temporary
// folders; web addresses and files go through xdg-open to those entries, never to a browser.
#include "platform/linux/DesktopWorkspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>

#include <map>

using namespace corvane;

namespace {

// Runs DesktopWorkspace against desktop entries, default applications and environment variables
// that belong to a single test, and judges it by the processes that really start or end. SetUp
// points the XDG folders into a temporary one before a test writes entries. Started scripts report
// their pid, arguments and SIGTERM in a shared log, which the tests poll; the sleep copy writes
// nothing and is looked up in /proc. Environment remembers each variable's earlier value and puts
// it back when the fixture is destroyed, after TearDown has ended the processes.
class Environment {
public:
    void set(const char* name, const QByteArray& value)
    {
        // Only the first call for a name saves the value, so setting PATH twice still restores the
        // PATH from before the test.
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        // A null QByteArray removes the variable, while an empty but non-null one sets it to an
        // empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Environment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    // nullopt means the variable was not set at all, which the destructor must tell apart from set
    // but empty.
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// Members are destroyed in reverse order: the workspace goes first, then env restores the
// variables, and the folder is removed last. The workspace is built before SetUp changes the
// variables, so entries are found only if the folders are looked up at the time of a call.
struct Desktop : ::testing::Test {
    QTemporaryDir dir;
    Environment env;
    DesktopWorkspace workspace;
    QString log;
    QString app;      // the test script every entry runs
    QString sleeper;  // a copy of sleep: a program that is not a script
    std::vector<qint64> started;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("data/applications");
        QDir(dir.path()).mkpath("system/applications");
        QDir(dir.path()).mkpath("config");
        // These replace the usual data folders, so entries installed on the computer can neither
        // be found nor started.
        env.set("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        env.set("XDG_DATA_DIRS", dir.filePath("system").toUtf8());
        env.set("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        log = dir.filePath("log");
        // "$*" joins the arguments with spaces, so the log shows their text but not where one ends
        // and the next begins. The shell runs its trap only once the current sleep returns;
        // sleeping in steps of 0.1 s keeps the answer to SIGTERM quick.
        app = dir.filePath("app.sh");
        // Records how it was started and when it is asked to end; ends by itself after 60 s.
        write(app, "#!/bin/sh\n"
                   "echo \"start $$ $*\" >> '" + log.toUtf8() + "'\n"
                   "trap 'echo \"term $$\" >> \"" + log.toUtf8() + "\"; exit 0' TERM\n"
                   "i=0; while [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n");
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        sleeper = dir.filePath("sleeper");
        // A copy has its own path in /proc/<pid>/exe, so the sleeps of the script or of other
        // programs are not counted.
        ASSERT_TRUE(QFile::copy(QFileInfo("/bin/sleep").canonicalFilePath(), sleeper));
        QFile::setPermissions(sleeper, QFile::ReadOwner | QFile::ExeOwner);
    }

    // Ends whatever the test started, and waits for it, before the folder goes.
    void TearDown() override
    {
        std::vector<pid_t> scripts;
        for (const auto& line : logLines())
            if (line.startsWith("start "))
                scripts.push_back(line.section(' ', 1, 1).toInt());
        for (auto pid : scripts)
            ::kill(pid, SIGTERM);
        for (auto pid : processesOf(sleeper))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        QElapsedTimer t;
        t.start();
        // In "412 (a) b) Z 1" the program name itself holds a parenthesis, so the state is read
        // after the last one: "Z". A zombie counts as ended, since it keeps its /proc entry until
        // its parent collects it.
        auto running = [](pid_t pid) {
            QFile stat("/proc/" + QString::number(pid) + "/stat");
            return stat.open(QIODevice::ReadOnly) && !stat.readAll().split(')').last().trimmed().startsWith('Z');
        };
        // The timer is shared: 5 s for all scripts together, not for each.
        for (auto pid : scripts)
            while (running(pid) && t.elapsed() < 5'000)
                QTest::qWait(20);
        waitForProcesses(sleeper, 0);
    }

    // Returns void because ASSERT_TRUE needs it; a failure leaves only this function and the
    // caller goes on. The file is closed on return, so the content is complete for whoever reads
    // it next.
    static void write(const QString& file, const QByteArray& content)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The id becomes the file name: "vim" is written to data/applications/vim.desktop. Passing
    // "system" puts the entry in the system-wide folder instead.
    void entry(const QString& id, const QByteArray& body, const char* folder = "data")
    {
        write(dir.filePath(QString(folder) + "/applications/" + id + ".desktop"), "[Desktop Entry]\nType=Application\n" + body);
    }

    QStringList logLines() const
    {
        QFile f(log);
        // No log yet means that nothing has started, which is an ordinary state while polling.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Waits (at most 10 s) until the log holds `count` lines starting with `prefix`.
    QStringList waitForLines(const QString& prefix, int count = 1) const
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            QStringList found;
            for (const auto& line : logLines())
                if (line.startsWith(prefix))
                    found << line;
            // May return more lines than asked for, or fewer after the timeout, so callers check
            // the size themselves. The log is never cleared within a test: a second start is
            // awaited with a count of 2.
            if (found.size() >= count || t.elapsed() > 10'000)
                return found;
            QTest::qWait(20);
        }
    }
    // Without the pid: "start <pid> args" becomes "args".
    static QString argsOf(const QString& startLine) { return startLine.section(' ', 2); }

    // Live (not ended) processes running `program`.
    static std::vector<qint64> processesOf(const QString& program)
    {
        std::vector<qint64> out;
        // For a script, /proc/<pid>/exe names its interpreter, so this finds the sleep copies but
        // not app.sh, which is tracked through the log.
        QString wanted = QFileInfo(program).canonicalFilePath();
        for (const auto& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool ok = false;
            qint64 pid = name.toLongLong(&ok);
            // Names that are not numbers, such as "self", are no processes and are skipped.
            if (!ok || QFileInfo(QFile::symLinkTarget("/proc/" + name + "/exe")).canonicalFilePath() != wanted)
                continue;
            QFile stat("/proc/" + name + "/stat");
            if (stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').last().trimmed().startsWith('Z'))
                continue;
            out.push_back(pid);
        }
        return out;
    }
    std::vector<qint64> waitForProcesses(const QString& program, std::size_t count) const
    {
        QElapsedTimer t;
        t.start();
        auto found = processesOf(program);
        // Waits for exactly this count, so it serves both for programs starting and, with a lower
        // number, for programs ending.
        while (found.size() != count && t.elapsed() < 10'000) {
            QTest::qWait(20);
            found = processesOf(program);
        }
        return found;
    }
};

} // namespace

TEST_F(Desktop, AnEntryFromTheUsersDataFolderStartsItsProgram)
{
    // %c becomes the entry's name and %U disappears, as no address is passed.
    entry("org.corvane.Test", "Name=Corvane Test\nIcon=corvane\nExec=" + app.toUtf8() +
                                  " --greeting \"hello world\" %c %U\n");
    EXPECT_TRUE(workspace.hasApplication("org.corvane.Test"));
    EXPECT_TRUE(workspace.openApplication("org.corvane.Test"));
    auto lines = waitForLines("start ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(argsOf(lines[0]), "--greeting hello world Corvane Test");

    EXPECT_FALSE(workspace.hasApplication("org.corvane.Missing"));
    EXPECT_FALSE(workspace.openApplication("org.corvane.Missing"));
    EXPECT_FALSE(workspace.openApplication("../data/applications/org.corvane.Test"));
}

TEST_F(Desktop, ApplicationsOpenByIdNameTranslatedNameOrProgram)
{
    entry("org.corvane.Viewer", "Name=Picture Viewer\nName[ja]=画像ビューア\nExec=" + app.toUtf8() + " viewer\n");
    entry("org.corvane.Other", "Name=Other\nExec=" + app.toUtf8() + " other\n", "system");
    entry("hidden-one", "Name=Hidden One\nHidden=true\nExec=" + app.toUtf8() + " hidden\n");
    const std::pair<std::string, QString> cases[] = {
        {"picture viewer", "viewer"},
        {"画像ビューア", "viewer"},
        {"ORG.CORVANE.OTHER", "other"},
    };
    // Counts the starts so far: round two waits for two lines and checks the last.
    int n = 0;
    for (const auto& [name, args] : cases) {
        EXPECT_TRUE(workspace.openApplicationNamed(name)) << name;
        auto lines = waitForLines("start ", ++n);
        ASSERT_EQ(lines.size(), n) << name;
        EXPECT_EQ(argsOf(lines.last()), args) << name;
    }
    EXPECT_FALSE(workspace.openApplicationNamed("Hidden One"));
    EXPECT_FALSE(workspace.openApplicationNamed("No Such App"));
    EXPECT_FALSE(workspace.openApplicationNamed(""));

    // By the program's file name.
    entry("org.corvane.Sleeper", "Name=Sleeper\nExec=" + sleeper.toUtf8() + " 30\n");
    EXPECT_TRUE(workspace.openApplicationNamed("sleeper"));
    EXPECT_EQ(waitForProcesses(sleeper, 1).size(), 1u);

    // A program started through env is found by its own name, never by "env".
    const QString dozer = dir.filePath("dozer");
    ASSERT_TRUE(QFile::copy(sleeper, dozer));
    entry("org.corvane.Dozer", "Name=Dozer\nExec=env CORVANE_MODE=1 " + dozer.toUtf8() + " 30\n");
    EXPECT_FALSE(workspace.openApplicationNamed("env"));
    EXPECT_TRUE(workspace.openApplicationNamed("dozer"));
    auto dozing = waitForProcesses(dozer, 1);
    EXPECT_EQ(dozing.size(), 1u);
    // TearDown knows only the sleeper's path, so this copy has to be ended here.
    for (auto pid : dozing)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST_F(Desktop, QuittingAsksEveryInstanceOfExactlyThatApplication)
{
    entry("org.corvane.Script", "Name=Script\nExec=" + app.toUtf8() + " --instance %U\n");
    entry("org.corvane.Sleeper", "Name=Sleeper\nExec=" + sleeper.toUtf8() + " 30\n");
    ASSERT_TRUE(workspace.openApplication("org.corvane.Script"));
    ASSERT_TRUE(workspace.openApplication("org.corvane.Script"));
    ASSERT_TRUE(workspace.openApplication("org.corvane.Sleeper"));
    // Same programs, other arguments: other applications as far as quitting goes.
    qint64 otherScript = 0, otherSleeper = 0;
    ASSERT_TRUE(QProcess::startDetached(app, {"--different"}, {}, &otherScript));
    ASSERT_TRUE(QProcess::startDetached(sleeper, {"31"}, {}, &otherSleeper));
    // All five processes must be running before the first quit, or a late one would escape it
    // unnoticed.
    ASSERT_EQ(waitForLines("start ", 3).size(), 3);
    ASSERT_EQ(waitForProcesses(sleeper, 2).size(), 2u);

    workspace.quitApplication("org.corvane.Script");
    auto terms = waitForLines("term ", 2);
    ASSERT_EQ(terms.size(), 2);
    QStringList ended;
    for (const auto& t : terms)
        ended << t.section(' ', 1, 1);
    QStringList expected;
    for (const auto& s : waitForLines("start "))
        if (argsOf(s) == "--instance")
            expected << s.section(' ', 1, 1);
    // Instances may log their end in another order than they started.
    ended.sort();
    expected.sort();
    EXPECT_EQ(ended, expected);

    workspace.quitApplication("org.corvane.Sleeper");
    EXPECT_EQ(waitForProcesses(sleeper, 1), std::vector<qint64>{otherSleeper});

    workspace.quitApplication("org.corvane.Missing");
    workspace.quitApplication("../../" + dir.filePath("data/applications/org.corvane.Script").toStdString());
    // Gives a wrongly sent SIGTERM time to reach the log; the script answers within about 0.1 s.
    QTest::qWait(200);
    EXPECT_EQ(waitForLines("term ").size(), 2);
    // Signal 0 sends nothing and only checks that the process still exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(otherScript), 0), 0);
}

TEST_F(Desktop, AddressesAndFilesGoToTheUsersDefaultApplications)
{
    entry("corvane-test-browser", "Name=Test Browser\nExec=" + app.toUtf8() + " --browser %u\n"
                                  "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    entry("corvane-test-viewer", "Name=Test Viewer\nExec=" + app.toUtf8() + " --viewer %f\nMimeType=text/plain;\n");
    write(dir.filePath("config/mimeapps.list"), "[Default Applications]\n"
                                                "x-scheme-handler/https=corvane-test-browser.desktop\n"
                                                "x-scheme-handler/http=corvane-test-browser.desktop\n"
                                                "text/plain=corvane-test-viewer.desktop\n");
    // xdg-open's generic path (no desktop detected); anything it falls back to is the script.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "WAYLAND_DISPLAY", "XDG_SESSION_DESKTOP"})
        env.set(name, QByteArray());
    env.set("DISPLAY", ":corvane-test");
    // If the lookup of the default application failed, the log would show "--fallback" and the
    // comparison below would fail.
    env.set("BROWSER", (app + " --fallback").toUtf8());

    QString note = dir.filePath("note.txt");
    write(note, "plain text\n");
    EXPECT_TRUE(workspace.open("https://example.com/page?x=1&y=2"));
    auto lines = waitForLines("start ");
    ASSERT_EQ(lines.size(), 1);
    // The "&" must arrive intact: a shell reading the address unquoted would cut it off after
    // "x=1".
    EXPECT_EQ(argsOf(lines[0]), "--browser https://example.com/page?x=1&y=2");

    EXPECT_TRUE(workspace.open(note.toStdString()));
    lines = waitForLines("start ", 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(argsOf(lines[1]), "--viewer " + note);

    // xdg-open would take this for an option of its own rather than something to open.
    EXPECT_FALSE(workspace.open("--help"));
    EXPECT_FALSE(workspace.open(""));
}

TEST_F(Desktop, ATerminalEntryOpensInTheDesktopsTerminalOrNotAtAll)
{
    // Only this folder on PATH: which terminals exist is up to the test.
    const QString bin = dir.filePath("bin");
    QDir(dir.path()).mkpath("bin");
    // Without it the script's 600 rounds would fail at once instead of lasting a minute.
    ASSERT_TRUE(QFile::link(QFileInfo("/bin/sleep").canonicalFilePath(), bin + "/sleep")); // the script's own
    env.set("PATH", bin.toUtf8());
    entry("vim", "Name=Vim\nExec=" + app.toUtf8() + " --edit %F\nTerminal=true\n");
    std::vector<std::string> lines;
    workspace.log = [&](const std::string& line) { lines.push_back(line); };

    // No terminal at all: nothing starts (its screen would go nowhere), and the log says why.
    EXPECT_FALSE(workspace.openApplication("vim"));
    EXPECT_EQ(lines, std::vector<std::string>{"端末が見つからないので開けません: Vim"});

    // A desktop's own terminal runs it, each as it takes a command; the system's choice first.
    struct Case {
        const char* terminal;
        QString args;
    };
    // The order matters: earlier links stay in place, so gnome-terminal must win over xterm, and
    // x-terminal-emulator over both.
    const Case cases[] = {
        {"xterm", "-e " + app + " --edit"},
        {"gnome-terminal", "-- " + app + " --edit"},
        {"x-terminal-emulator", "-e " + app + " --edit"},
    };
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal);
        // The terminal is the test script under another name: it logs the command line it was
        // given and does not run it, so each round adds exactly one start.
        ASSERT_TRUE(QFile::link(app, bin + "/" + c.terminal));
        EXPECT_TRUE(workspace.openApplication("vim"));
        auto started = waitForLines("start ", ++count);
        ASSERT_EQ(started.size(), count);
        EXPECT_EQ(argsOf(started.back()), c.args);
    }
    EXPECT_EQ(lines.size(), 1u);
}
