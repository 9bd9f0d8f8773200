#include "platform/linux/DesktopWorkspace.h"

#include "platform/linux/PreferredLanguages.h"
#include "platform/linux/DesktopCommand.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/ProcessImage.h"
#include "platform/linux/X11Windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace corvane {

namespace {

QStringList toQt(const std::vector<std::string>& v, std::size_t from = 0)
{
    QStringList out;
    for (std::size_t i = from; i < v.size(); ++i)
        out << QString::fromStdString(v[i]);
    return out;
}

// The entry with this id among `entries`, the one that wins among the folders; found by listing,
// never by building a path from the id, so an id cannot lead elsewhere.
const DesktopEntry* findEntry(const std::string& id, const std::vector<DesktopEntry>& entries)
{
    for (const auto& e : entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Whether the window belongs to the application of `entry`, matched as the front-application
// watcher matches windows. The receiver's own windows belong to no entry here.
bool windowOf(const X11Windows::Window& window, const DesktopEntry& entry, const std::vector<DesktopEntry>& entries)
{
    if (window.owner.pid == ::getpid())
        return false;
    const DesktopEntry* match = matchDesktopEntry(entries, window.owner.identity);
    return match && match->id == entry.id;
}

// The desktop's terminal with the arguments before the command it runs: the one the system
// chose (Debian's alternative, which takes "-e" and the command's words by policy), else the
// first of the terminals desktops bring, each as it takes a command.
std::optional<std::pair<std::string, QStringList>> findTerminal()
{
    static const std::pair<const char*, const char*> terminals[] = {
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"}, {"xfce4-terminal", "-x"},
        {"mate-terminal", "-x"}, {"terminator", "-x"}, {"alacritty", "-e"}, {"kitty", ""}, {"foot", ""},
        {"urxvt", "-e"}, {"xterm", "-e"},
    };
    for (const auto& [name, option] : terminals)
        if (auto path = findProgram(name))
            return std::make_pair(*path, *option ? QStringList{QString::fromLatin1(option)} : QStringList{});
    return std::nullopt;
}

bool launch(const DesktopEntry& entry, const std::function<void(const std::string&)>& log)
{
    if (!launchable(entry))
        return false;
    auto cmd = DesktopCommand::of(entry);
    auto program = findProgram(cmd->argv[0]);
    QStringList args = toQt(cmd->argv, 1);
    QString exe = QString::fromStdString(*program);
    if (entry.terminal) {
        // Started without one, its screen would go to our own output and its keys nowhere.
        auto terminal = findTerminal();
        if (!terminal) {
            if (log)
                log("端末が見つからないので開けません: " + entry.name);
            return false;
        }
        args = terminal->second + QStringList{exe} + args;
        exe = QString::fromStdString(terminal->first);
    }
    QString dir = QString::fromStdString(entry.workingDirectory);
    return QProcess::startDetached(exe, args, QFileInfo(dir).isDir() ? dir : QString());
}

// Brings the application's most recently used window forward through the window manager; starts
// the application only when it has no window (or there is no window manager to ask).
bool launchOrActivate(const DesktopEntry& entry, const std::vector<DesktopEntry>& entries,
    const std::function<void(const std::string&)>& log)
{
    X11Windows windows;
    if (windows.managerSupports("_NET_ACTIVE_WINDOW")) {
        auto all = windows.windows();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (windowOf(*it, entry, entries))
                return windows.activate(it->id);
    }
    return launch(entry, log);
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isScript(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "#!";
}

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    QString exe;
    std::vector<std::string> args;
};

// The current user's processes other than this one.
std::vector<Process> ownProcesses()
{
    std::vector<Process> out;
    const uid_t uid = ::getuid();
    const pid_t self = ::getpid();
    for (const auto& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid_t pid = name.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        std::string base = "/proc/" + name.toStdString();
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != uid)
            continue;
        Process p;
        p.pid = pid;
        ProcessImage image = processImage(pid);
        p.exe = QString::fromStdString(image.exe);
        p.args = std::move(image.args);
        std::ifstream stat(base + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        auto close = line.rfind(')');
        if (close != std::string::npos) {
            std::string state;
            long parent = 0;
            std::istringstream rest(line.substr(close + 1));
            if (rest >> state >> parent)
                p.parent = static_cast<pid_t>(parent);
            if (state == "Z")
                continue; // already ended
        }
        out.push_back(std::move(p));
    }
    return out;
}

bool argsFollow(const std::vector<std::string>& have, std::size_t at, const std::vector<std::string>& want)
{
    if (have.size() < at + want.size())
        return false;
    return std::equal(want.begin(), want.end(), have.begin() + static_cast<std::ptrdiff_t>(at));
}

// Whether process `p` runs `program` (canonical path) with the arguments `fixed` first, either
// directly or as a script run by its interpreter.
bool runs(const Process& p, const QString& program, bool script, const std::vector<std::string>& fixed)
{
    if (!p.exe.isEmpty() && canonical(p.exe) == program && argsFollow(p.args, 1, fixed))
        return true;
    if (!script)
        return false;
    // "#!/bin/sh" runs as [sh, script, ...]; "#!/usr/bin/env sh" as [sh, script, ...] too, and
    // one option on the "#!" line adds one more argument before the script.
    for (std::size_t i = 1; i <= 2 && i < p.args.size(); ++i)
        if (p.args[i].size() > 0 && p.args[i][0] == '/' && canonical(QString::fromStdString(p.args[i])) == program)
            return argsFollow(p.args, i + 1, fixed);
    return false;
}

std::string fileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The processes that show the window: the one it names or the X server knows, and those whose
// command line is the window's WM_COMMAND (a program may have been started by another name
// for its first word, "xmessage" for "/usr/bin/xmessage").
std::vector<pid_t> ownersOf(const WindowOwner& owner, const std::vector<Process>& processes)
{
    std::vector<pid_t> out;
    if (owner.pid > 0)
        out.push_back(owner.pid);
    const auto& command = owner.command;
    if (command.empty())
        return out;
    for (const auto& p : processes) {
        if (p.pid == owner.pid || p.args.size() != command.size() || fileNameOf(p.args[0]) != fileNameOf(command[0]))
            continue;
        if (std::equal(command.begin() + 1, command.end(), p.args.begin() + 1))
            out.push_back(p.pid);
    }
    return out;
}

} // namespace

DesktopWorkspace::DesktopWorkspace(std::vector<std::string> languages) : languages_(std::move(languages)) {}

DesktopWorkspace::DesktopWorkspace() : DesktopWorkspace(preferredLanguages()) {}

bool DesktopWorkspace::hasApplication(const std::string& id)
{
    auto entries = readDesktopEntries(applicationDirectories(), languages_);
    const DesktopEntry* entry = findEntry(id, entries);
    return entry && launchable(*entry);
}

bool DesktopWorkspace::openApplication(const std::string& id)
{
    auto entries = readDesktopEntries(applicationDirectories(), languages_);
    const DesktopEntry* entry = findEntry(id, entries);
    return entry && launchable(*entry) && launchOrActivate(*entry, entries, log);
}

bool DesktopWorkspace::openApplicationNamed(const std::string& name)
{
    if (name.empty())
        return false;
    QString wanted = QString::fromStdString(name);
    auto same = [&](const std::string& s) { return QString::fromStdString(s).compare(wanted, Qt::CaseInsensitive) == 0; };
    auto entries = readDesktopEntries(applicationDirectories(), languages_);
    std::vector<const DesktopEntry*> candidates;
    for (const auto& e : entries)
        if (launchable(e))
            candidates.push_back(&e);
    // Best first: the id, then a shown name in any language, then the program's file name.
    for (const DesktopEntry* e : candidates)
        if (same(e->id))
            return launchOrActivate(*e, entries, log);
    for (const DesktopEntry* e : candidates)
        if (std::any_of(e->names.begin(), e->names.end(), same))
            return launchOrActivate(*e, entries, log);
    for (const DesktopEntry* e : candidates)
        if (same(execProgram(e->exec)))
            return launchOrActivate(*e, entries, log);
    return false;
}

void DesktopWorkspace::quitApplication(const std::string& id)
{
    auto entries = readDesktopEntries(applicationDirectories(), languages_);
    const DesktopEntry* entry = findEntry(id, entries);
    if (!entry || !launchable(*entry))
        return;

    // Each window is asked to close, as its close button would: its program may ask about unsaved
    // work, and stays when the user says so.
    X11Windows windows;
    const auto shown = windows.windows();
    const auto processes = ownProcesses();
    std::set<pid_t> showing; // processes that show any window
    bool ownerUnknown = false; // a window of the application whose process cannot be told
    for (const auto& w : shown) {
        const std::vector<pid_t> owners = ownersOf(w.owner, processes);
        showing.insert(owners.begin(), owners.end());
        if (windowOf(w, *entry, entries)) {
            windows.close(w.id);
            ownerUnknown = ownerUnknown || owners.empty();
        }
    }
    // Any of the application's processes may be the one showing that window and asking about
    // unsaved work: none is signalled.
    if (ownerUnknown)
        return;

    auto cmd = DesktopCommand::of(*entry);
    std::vector<std::string> argv(cmd->argv.begin(), cmd->argv.begin() + static_cast<std::ptrdiff_t>(cmd->fixed));
    argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(programWord(argv)));
    if (argv.empty())
        return;
    auto path = findProgram(argv[0]);
    if (!path)
        return;
    QString program = canonical(QString::fromStdString(*path));
    bool script = isScript(program);
    std::vector<std::string> fixed(argv.begin() + 1, argv.end());

    std::map<pid_t, pid_t> parents;
    for (const auto& p : processes)
        parents[p.pid] = p.parent;
    // A process whose child shows a window (a launcher script waiting for its program) has one too.
    std::set<pid_t> windowed;
    for (pid_t pid : showing)
        for (pid_t at = pid; at > 1 && windowed.insert(at).second;) {
            auto up = parents.find(at);
            if (up == parents.end())
                break;
            at = up->second;
        }

    std::map<pid_t, pid_t> matched; // pid -> parent
    for (const auto& p : processes)
        if (runs(p, program, script, fixed))
            matched[p.pid] = p.parent;
    // Only a process without any window is asked to end by signal; its own children end with it.
    for (const auto& [pid, parent] : matched)
        if (!matched.count(parent) && !windowed.count(pid))
            ::kill(pid, SIGTERM);
}

bool DesktopWorkspace::open(const std::string& target)
{
    auto opener = findProgram("xdg-open");
    if (!opener || target.empty() || target[0] == '-')
        return false;
    return QProcess::startDetached(QString::fromStdString(*opener), {QString::fromStdString(target)});
}

} // namespace corvane
