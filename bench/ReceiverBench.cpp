// The program as shipped: the real corvane-receiver executable, started as a user starts it, in a
// private home with a configuration written here, measured from outside over loopback, in each
// of the ways a desktop shows it:
//   headless  no display at all;
//   tray      an X server with a system tray (trayer), the tray window hidden;
//   window    an X server without a system tray: the tray window opens at start;
//   settings  as window, and the settings window brought forward by starting the program a
//             second time (so both windows are shown).
// The X modes run Xvfb with a window manager (evilwm), all started here on a free display and
// stopped at the end, as is the receiver; nothing outlives this program (children die with it).
// CPU figures are the process's threads' CPU time (/proc/PID/task/*/schedstat) over wall time.
//
// Every figure comes with its same-run baseline where one exists:
//   togglePress/MODE  a toggle tapped every 10 ms: press to status line, against a bare loopback
//                     echo, both as a thread of this program and as a process of its own
//                     (process_*), as the receiver is, and against the same echo in a process
//                     on Qt's event loop with nothing else in it (qt_*: the floor of any program
//                     built as the receiver is); and the program's CPU per tap against the echo
//                     thread's;
//   idle/MODE         the receiver's CPU share with no pad (absolute), and its resident memory;
//   largeEdit/MODE    a 16 MB configEdit from one pad reaching 8 pads, against a bare relay of the
//                     same line; meanwhile another pad's pings;
//   largeEdits/MODE   20 configEdits of 8 MB from one pad, one after the other: the resident memory
//                     after the first and after the last; the main thread's longest stretch away
//                     from its event loop in one edit (sampled from /proc), against another pad's
//                     pings meanwhile; and the renames of the configuration that ran on the main
//                     thread (the receiver runs under strace, stopped only at renames);
//   typingTitle       words typed (XTest) into the title field of a control in the settings
//                     window holding a 16 MB configuration, each followed by a pause that lets
//                     the autosave run; meanwhile a pad's pings;
//   faderStream       8 pads sending fader values at 60 Hz each with the tray window shown: the
//                     receiver's CPU share, against a bare reader of the same lines;
//   typingText/READER 2,000 distinct CJK characters from one pad's text message typed into a
//                     program that prints what it reads (a plain Xlib client, a Qt line edit),
//                     one run per iteration: the runs that arrived exact, the characters per
//                     second; meanwhile another pad's pings.
//
// Options (besides Google Benchmark's): --receiver=PATH (default: corvane-receiver next to this
// program or one folder up), --qt-echo=PATH (default: bench_qt_echo there), --keep (keep the
// private home and the programs' output, and say where).
#include "model/Json.h"
#include "model/PadConfig.h"
#include "model/PadEvent.h"

#include "Loopback.h"
#include "ThreadCpu.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

using namespace corvane;
using namespace bench;
namespace fs = std::filesystem;

namespace {

struct Options {
    std::string receiver;
    std::string qtEcho;
    bool keep = false;
    // Every private home of this run is made in here.
    std::string workRoot;
} options;

using Seconds = std::chrono::duration<double>;

void sleepFor(double seconds) { std::this_thread::sleep_for(Seconds(seconds)); }

// Polls `done` every 10 ms for at most `seconds`; false when it never came.
bool waitUntil(double seconds, const std::function<bool()>& done)
{
    const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(Seconds(seconds));
    while (!done()) {
        if (Steady::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ---- Child processes --------------------------------------------------------------------------

// A program started here. It gets SIGKILL when this program dies, SIGTERM (then SIGKILL after 5 s)
// when the object goes.
class Child {
public:
    Child() = default;
    // `argv[0]` is looked up on PATH. Output goes to `output`; `fd3`, when given, is its fd 3.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output,
          int fd3 = -1)
    {
        std::vector<char*> args, envp;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::setpgid(0, 0); // a terminal's Ctrl-C reaches this program, which stops its children
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (fd3 >= 0 && fd3 != 3)
                ::dup2(fd3, 3);
            ::closefrom(fd3 >= 0 ? 4 : 3);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Child() { stop(); }
    Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)), status_(o.status_) {}
    Child& operator=(Child&& o) noexcept
    {
        stop();
        pid_ = std::exchange(o.pid_, -1);
        status_ = o.status_;
        return *this;
    }

    pid_t pid() const { return pid_; }
    bool running()
    {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            return false;
        }
        return true;
    }
    // The exit status, once it ended within `seconds`.
    std::optional<int> wait(double seconds)
    {
        if (!waitUntil(seconds, [&] { return !running(); }))
            return std::nullopt;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    void stop()
    {
        if (!running())
            return;
        ::kill(pid_, SIGTERM);
        if (!wait(5)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// ---- A private home ---------------------------------------------------------------------------

class Home {
public:
    Home()
    {
        std::string pattern = (fs::path(options.workRoot) / "home-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        root_ = pattern;
        for (const char* sub : {"home/.config/CorvaneReceiver", "home/.local/share", "home/.cache", "home/.local/state",
                                "runtime"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~Home()
    {
        if (options.keep)
            std::fprintf(stderr, "kept %s\n", root_.c_str());
        else
            fs::remove_all(root_);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    // This program's environment without any desktop session, with this home and `display`.
    std::vector<std::string> environment(const std::string& display) const
    {
        static const std::vector<std::string> dropped{"HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=",
            "DBUS_SESSION_BUS_ADDRESS=", "QT_QPA_PLATFORM=", "XAUTHORITY=", "SESSION_MANAGER="};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (std::none_of(dropped.begin(), dropped.end(), [&](const std::string& d) { return entry.rfind(d, 0) == 0; }))
                env.push_back(entry);
        }
        const std::string home = (root_ / "home").string();
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
        env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
        env.push_back("XDG_STATE_HOME=" + home + "/.local/state");
        env.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
        if (!display.empty())
            env.push_back("DISPLAY=" + display);
        return env;
    }
    std::string configFile() const { return (root_ / "home/.config/CorvaneReceiver/config.json").string(); }
    std::string logFile() const { return (root_ / "home/.local/state/CorvaneReceiver/CorvaneReceiver.log").string(); }
    std::string output(const std::string& program) const { return (root_ / (program + ".out")).string(); }

private:
    fs::path root_;
};

// ---- An X server with a window manager, and a tray when asked for ------------------------------

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::string windowTitle(Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, atom(d, "_NET_WM_NAME"), 0, 1024, False, atom(d, "UTF8_STRING"), &type, &format,
                           &count, &after, &data) == Success && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// The first window titled `title` anywhere in the tree.
Window findWindow(Display* d, Window under, const std::string& title)
{
    if (windowTitle(d, under) == title)
        return under;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findWindow(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; } // windows come and go while we look

class XServer {
public:
    XServer(const Home& home, bool tray)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("no pipe");
        xvfb_ = Child({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                      home.environment(""), home.output("Xvfb"), fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10'000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        name_ = ":" + number;
        XSetErrorHandler(ignoreXErrors);
        display_ = XOpenDisplay(name_.c_str());
        if (!display_)
            throw std::runtime_error("cannot open " + name_);
        const auto env = home.environment(name_);
        wm_ = Child({"evilwm", "-fn", "fixed"}, env, home.output("evilwm"));
        if (!waitUntil(10, [&] { return hasProperty(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK"); }))
            throw std::runtime_error("evilwm did not start");
        if (tray) {
            tray_ = Child({"trayer", "--edge", "top", "--align", "right", "--width", "10", "--height", "24"}, env,
                          home.output("trayer"));
            const Atom selection = atom(display_, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_))).c_str());
            if (!waitUntil(10, [&] { return XGetSelectionOwner(display_, selection) != None; }))
                throw std::runtime_error("trayer did not take the tray");
        }
    }
    ~XServer()
    {
        if (display_)
            XCloseDisplay(display_);
        tray_.stop();
        wm_.stop();
        xvfb_.stop();
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const { return name_; }
    Display* display() const { return display_; }

    // The window with that title, once it is shown.
    Window shownWindow(const std::string& title) const
    {
        Window w = findWindow(display_, DefaultRootWindow(display_), title);
        XWindowAttributes a{};
        if (w && XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable)
            return w;
        return 0;
    }
    Window waitShown(const std::string& title, double seconds) const
    {
        Window w = 0;
        if (!waitUntil(seconds, [&] { return (w = shownWindow(title)) != 0; }))
            throw std::runtime_error("no window \"" + title + "\" shown");
        return w;
    }

private:
    bool hasProperty(Window w, const char* name) const
    {
        int count = 0;
        Atom* props = XListProperties(display_, w, &count);
        bool found = false;
        for (int i = 0; i < count; ++i)
            found = found || props[i] == atom(display_, name);
        if (props)
            XFree(props);
        return found;
    }

    Child xvfb_, wm_, tray_;
    std::string name_;
    Display* display_ = nullptr;
};

// ---- The receiver as a user runs it -----------------------------------------------------------

enum class Mode { headless, tray, window, settings };

const char* modeName(Mode m)
{
    switch (m) {
    case Mode::headless: return "headless";
    case Mode::tray: return "tray";
    case Mode::window: return "window";
    case Mode::settings: return "settings";
    }
    return "?";
}

const std::string kTrayWindow = "Corvane 受信";
const std::string kSettingsWindow = "Corvaneの設定";
const std::string kNoTrayLine = "システムトレイが無いため、メニューを普通のウィンドウで開きました";

// CPU time of a process's threads, ns resolution (/proc/PID/task/*/schedstat). Threads are sampled
// on each call, so one that ends between two calls keeps what it had at the last.
class ProcessCpu {
public:
    explicit ProcessCpu(pid_t pid) : pid_(pid) {}
    double seconds()
    {
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream in(task.path() / "schedstat");
            unsigned long long ns = 0;
            if (in >> ns)
                seen_[task.path().filename().string()] = ns;
        }
        unsigned long long total = 0;
        for (const auto& [tid, ns] : seen_)
            total += ns;
        return static_cast<double>(total) / 1e9;
    }

private:
    pid_t pid_;
    std::map<std::string, unsigned long long> seen_;
};

// The receiver's share of one core over `seconds` of wall time, sampling its threads every 100 ms.
double cpuShare(pid_t pid, double seconds)
{
    ProcessCpu cpu(pid);
    const double c0 = cpu.seconds();
    const auto t0 = Steady::now();
    while (Seconds(Steady::now() - t0).count() < seconds)
        sleepFor(0.1);
    return (cpu.seconds() - c0) / Seconds(Steady::now() - t0).count();
}

// Megabytes of a field of /proc/PID/status ("VmRSS", "RssAnon", "RssFile").
double statusMB(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// The child of a process that runs `program`, once it has one (a wrapper may start others first).
pid_t childRunning(pid_t parent, const std::string& program)
{
    std::error_code ec;
    const fs::path wanted = fs::canonical(program, ec);
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    for (pid_t child = -1; in >> child;)
        if (fs::canonical("/proc/" + std::to_string(child) + "/exe", ec) == wanted && !ec)
            return child;
    return -1;
}

class Desktop {
public:
    // `wrapper`, when given, starts the receiver (its last argument is the receiver's path).
    Desktop(Mode mode, const PadConfig& config, const std::vector<std::string>& wrapper = {}) : mode_(mode)
    {
        if (options.receiver.empty() || !fs::exists(options.receiver))
            throw std::runtime_error("no receiver program (--receiver=PATH)");
        {
            std::ofstream out(home_.configFile(), std::ios::binary);
            out << json::dumpCompact(config.encode());
        }
        if (mode != Mode::headless)
            x_.emplace(home_, mode == Mode::tray);
        const auto env = home_.environment(x_ ? x_->name() : "");
        std::vector<std::string> argv = wrapper;
        argv.push_back(options.receiver);
        receiver_ = Child(argv, env, home_.output("receiver"));
        pid_ = receiver_.pid();
        if (!wrapper.empty() && !waitUntil(30, [&] { return (pid_ = childRunning(receiver_.pid(), options.receiver)) > 0 || !receiver_.running(); }))
            throw std::runtime_error(wrapper[0] + " did not start the receiver");
        std::string log;
        if (!waitUntil(120, [&] {
                log = readFile(home_.logFile());
                return log.find("待ち受け開始（ポート ") != std::string::npos || !receiver_.running();
            }) || !receiver_.running())
            throw std::runtime_error("the receiver did not start listening: " + readFile(home_.output("receiver")));
        const auto at = log.find("待ち受け開始（ポート ") + std::strlen("待ち受け開始（ポート ");
        port_ = static_cast<std::uint16_t>(std::stoi(log.substr(at)));

        // The views of the mode, checked as a user would see them.
        if (mode == Mode::window || mode == Mode::settings)
            x_->waitShown(kTrayWindow, 30);
        if (mode == Mode::settings) {
            Child second({options.receiver}, env, home_.output("receiver-second"));
            if (second.wait(30) != 0)
                throw std::runtime_error("the second start did not hand over");
            settingsWindow_ = x_->waitShown(kSettingsWindow, 60);
        }
        settle();
        if (mode == Mode::tray && (x_->shownWindow(kTrayWindow) || log.find(kNoTrayLine) != std::string::npos))
            throw std::runtime_error("the tray window is shown although there is a tray");
        if (mode == Mode::window && readFile(home_.logFile()).find(kNoTrayLine) == std::string::npos)
            throw std::runtime_error("no line saying that there is no tray");
    }
    ~Desktop()
    {
        if (pid_ > 0 && pid_ != receiver_.pid() && receiver_.running())
            ::kill(pid_, SIGTERM); // the wrapper ends with it
        receiver_.stop();
        x_.reset();
    }

    std::uint16_t port() const { return port_; }
    // The receiver's process id (not its wrapper's).
    pid_t pid() const { return pid_; }
    bool running() { return receiver_.running(); }
    const Home& home() const { return home_; }
    XServer& x() { return *x_; }
    Window settingsWindow() const { return settingsWindow_; }
    std::string log() const { return readFile(home_.logFile()); }

    // Waits until the receiver has used almost no CPU for a second (start-up work done), at most 30 s.
    void settle()
    {
        ProcessCpu cpu(pid());
        double last = cpu.seconds();
        waitUntil(30, [&] {
            sleepFor(1);
            const double now = cpu.seconds();
            return std::exchange(last, now) > now - 0.01;
        });
    }

private:
    Mode mode_;
    Home home_;
    std::optional<XServer> x_;
    Child receiver_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    Window settingsWindow_ = 0;
};

// ---- Pads --------------------------------------------------------------------------------------

// A client whose reads give up after 60 s: a receiver that hangs fails the benchmark, not the run.
std::unique_ptr<LineClient> connectTo(std::uint16_t port)
{
    auto c = std::make_unique<LineClient>(port);
    timeval limit{60, 0};
    ::setsockopt(c->fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return c;
}

// A protocol-2 pad on this computer (let in without pairing), its greeting read up to the status.
std::unique_ptr<LineClient> pad(std::uint16_t port, const std::string& name, std::int64_t revision)
{
    auto c = connectTo(port);
    c->send(helloLine(name, revision));
    if (!c->until("status"))
        throw std::runtime_error("pad " + name + " was not let in");
    return c;
}

// A protocol-1 pad: it is sent no configuration and no status, so its lines are its pongs.
std::unique_ptr<LineClient> pinger(std::uint16_t port)
{
    auto c = connectTo(port);
    c->send(R"({"kind":"hello","name":"Pinger"})" "\n");
    if (!c->until("obsStatus"))
        throw std::runtime_error("the pinging pad was not let in");
    return c;
}

// Pings every 5 ms on its own thread until stopped; the round trips in ms.
class Pinging {
public:
    explicit Pinging(LineClient& client) : thread_([this, &client] {
        while (!stop_) {
            const auto t0 = Steady::now();
            client.send(R"({"kind":"ping"})" "\n");
            if (!client.until("pong")) {
                lost_ = true;
                return;
            }
            times_.push_back(micros(Steady::now() - t0) / 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    ~Pinging() { stop(); }
    const std::vector<double>& stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return times_;
    }
    bool lost() const { return lost_; }

private:
    std::atomic<bool> stop_{false};
    bool lost_ = false;
    std::vector<double> times_;
    std::thread thread_;
};

void reportPings(benchmark::State& state, const std::vector<double>& ms)
{
    state.counters["pings"] = static_cast<double>(ms.size());
    state.counters["ping_p50_ms"] = percentile(ms, 0.5);
    state.counters["ping_p99_ms"] = percentile(ms, 0.99);
    state.counters["ping_max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}

// ---- Configurations ----------------------------------------------------------------------------

constexpr std::int64_t kRevision = 7;
// 16 MB of configuration: its configEdit line stays under the 16 MiB a pad's line may hold.
constexpr std::size_t kLargeConfig = 15'750'000;
constexpr std::size_t kLineLimit = 16u << 20;
const std::string kTitleColor = "#FF00FF"; // the tile typed into is found on screen by this colour

PadConfig::Control filler(const std::string& id)
{
    PadConfig::Control c(id);
    c.title = "Copy " + id + std::string(180, 'x');
    PadConfig::Action a;
    a.kind = PadConfig::ActionKind::shortcut;
    a.keys = PadConfig::KeyStroke{8, {PadModifier::command}}; // never pressed here
    c.action = a;
    return c;
}

// The first page: a toggle without an action (harmless: it only changes its status), a fader
// that drives a MIDI controller (no MIDI system here: nothing), and a button in a colour of its own.
// Then, up to about `bytes` of JSON, scenes of 10 pages of 12 buttons each.
PadConfig configuration(std::size_t bytes, const std::string& titleOfLast = "Last")
{
    PadConfig::Page first("G0");
    first.name = "Main";
    PadConfig::Control toggle("T1");
    toggle.kind = PadConfig::ControlKind::toggle;
    toggle.title = "Light";
    first.controls.push_back(toggle);
    first.controls.push_back(midiFader());
    PadConfig::Control named("TITLE");
    named.title = "";
    named.color = kTitleColor;
    first.controls.push_back(named);

    PadConfig config;
    config.revision = kRevision;
    config.defaultProfileId = "P0";
    PadConfig::Profile main("P0");
    main.name = "Scene 0";
    main.pages.push_back(std::move(first));
    config.profiles.push_back(std::move(main));
    std::size_t size = 0;
    int n = 0;
    for (int p = 1; size < bytes; ++p) {
        PadConfig::Profile profile("P" + std::to_string(p));
        profile.name = "Scene " + std::to_string(p);
        for (int g = 0; g < 10 && size < bytes; ++g) {
            PadConfig::Page page("G" + std::to_string(p) + "-" + std::to_string(g));
            page.name = std::to_string(g + 1);
            for (int i = 0; i < 12; ++i) {
                std::string id = "C"; // (GCC 12 warns wrongly about "C" + std::to_string here)
                id += std::to_string(n++);
                page.controls.push_back(filler(id));
                size += json::dumpCompact(page.controls.back().encode()).size() + 1;
            }
            profile.pages.push_back(std::move(page));
        }
        config.profiles.push_back(std::move(profile));
    }
    config.profiles.back().pages.back().controls.back().title = titleOfLast;
    return config;
}

// ---- Running a benchmark on a desktop ---------------------------------------------------------

// Runs `body`; a failure to set the scene up skips the benchmark with its reason.
template <typename Body>
void guarded(benchmark::State& state, Body body)
{
    try {
        body();
    } catch (const std::exception& e) {
        // Before or inside the loop alike: a benchmark with an error may return at once.
        state.SkipWithError(e.what());
    }
}

// ---- Toggle press -> status --------------------------------------------------------------------

// A tap every 10 ms: 100 a second, more than a frame's worth, so views that bring themselves up
// to date once a frame are measured doing so between the taps.
constexpr auto kTapPeriod = std::chrono::milliseconds(10);

void togglePress(benchmark::State& state, Mode mode)
{
    guarded(state, [&] {
        Desktop desktop(mode, configuration(0));
        auto client = pad(desktop.port(), "Bench", kRevision);
        // Before the echo thread, which must be joined: these may throw.
        ProcessEcho processEcho;
        if (options.qtEcho.empty() || !fs::exists(options.qtEcho))
            throw std::runtime_error("no Qt echo program (--qt-echo=PATH)");
        ProcessEcho qtEcho(options.qtEcho);

        Listener echoListener;
        double echoCpu = 0;
        std::thread echo([&] {
            int fd = echoListener.accept();
            const auto c0 = ThreadCpu::now();
            readLines(fd, [&](std::string_view line) { sendAll(fd, line); });
            echoCpu = Seconds(ThreadCpu::now() - c0).count();
            ::close(fd);
        });
        LineClient echoClient(echoListener.port());

        const std::string press = R"({"kind":"controlDown","controlId":"T1"})" "\n";
        const std::string release = R"({"kind":"controlUp","controlId":"T1"})" "\n";
        std::vector<double> served, echoed, echoedPair, processEchoed, qtEchoed;
        bool lost = false;
        ProcessCpu cpu(desktop.pid());
        const double cpu0 = cpu.seconds();
        // The four take turns, a quarter of a period apart, each first after a pause of this
        // client's: where in a tap a round trip runs moves its figure (the first after a pause
        // pays for waking this side too), so none of them may always go first or second.
        const auto slot = std::chrono::duration_cast<Steady::duration>(kTapPeriod) / 4;
        auto next = Steady::now();
        const auto echoTap = [&](LineClient& to, std::vector<double>& pressed) {
            next += slot;
            std::this_thread::sleep_until(next);
            const auto t0 = Steady::now();
            to.send(press);
            to.line();
            const auto t1 = Steady::now();
            to.send(release);
            to.line();
            pressed.push_back(micros(t1 - t0));
            return micros(Steady::now() - t0);
        };
        for (auto _ : state) {
            // Taps at a steady rhythm, as fast fingers or a few pads together make them: each
            // press is answered, then released; the views may take their frame in between. Like
            // for like, the press's round trip alone is measured (the release's, right behind
            // it, finds both ends awake).
            echoedPair.push_back(echoTap(echoClient, echoed) / 2);
            echoTap(processEcho.client(), processEchoed);
            echoTap(qtEcho.client(), qtEchoed);
            next += slot;
            std::this_thread::sleep_until(next);
            const auto t0 = Steady::now();
            client->send(press);
            lost = lost || !client->until("status");
            served.push_back(micros(Steady::now() - t0));
            client->send(release);
        }
        // Every tap handled: the ping comes back after the last release.
        client->send(R"({"kind":"ping"})" "\n");
        lost = lost || !client->until("pong");
        const double receiverCpu = cpu.seconds() - cpu0;
        ::shutdown(echoClient.fd(), SHUT_RDWR);
        echo.join();
        if (lost || !desktop.running())
            state.SkipWithError("the receiver stopped answering");

        const double taps = static_cast<double>(served.size());
        state.counters["p50_us"] = percentile(served, 0.5);
        state.counters["p99_us"] = percentile(served, 0.99);
        state.counters["echo_p50_us"] = percentile(echoed, 0.5);
        state.counters["echo_p99_us"] = percentile(echoed, 0.99);
        state.counters["echo_pair_p50_us"] = percentile(echoedPair, 0.5);
        state.counters["ratio_p50"] = percentile(served, 0.5) / percentile(echoed, 0.5);
        state.counters["ratio_p99"] = percentile(served, 0.99) / percentile(echoed, 0.99);
        state.counters["process_echo_p50_us"] = percentile(processEchoed, 0.5);
        state.counters["process_echo_p99_us"] = percentile(processEchoed, 0.99);
        state.counters["process_ratio_p50"] = percentile(served, 0.5) / percentile(processEchoed, 0.5);
        state.counters["process_ratio_p99"] = percentile(served, 0.99) / percentile(processEchoed, 0.99);
        state.counters["qt_echo_p50_us"] = percentile(qtEchoed, 0.5);
        state.counters["qt_echo_p99_us"] = percentile(qtEchoed, 0.99);
        state.counters["qt_echo_ratio_p50"] = percentile(qtEchoed, 0.5) / percentile(echoed, 0.5);
        state.counters["qt_echo_ratio_p99"] = percentile(qtEchoed, 0.99) / percentile(echoed, 0.99);
        state.counters["qt_ratio_p50"] = percentile(served, 0.5) / percentile(qtEchoed, 0.5);
        state.counters["qt_ratio_p99"] = percentile(served, 0.99) / percentile(qtEchoed, 0.99);
        // What a tap (press and release) costs the whole program, against echoing its two lines.
        state.counters["cpu_us_per_tap"] = receiverCpu * 1e6 / taps;
        state.counters["echo_cpu_us_per_tap"] = echoCpu * 1e6 / taps;
        state.counters["ratio_cpu"] = echoCpu > 0 ? receiverCpu / echoCpu : 0;
    });
}

// ---- Idle, and the memory after start ----------------------------------------------------------

void idle(benchmark::State& state, Mode mode)
{
    guarded(state, [&] {
        Desktop desktop(mode, configuration(0));
        for (auto _ : state) {
            state.counters["rss_MB"] = statusMB(desktop.pid(), "VmRSS");
            state.counters["anon_MB"] = statusMB(desktop.pid(), "RssAnon");
            state.counters["file_MB"] = statusMB(desktop.pid(), "RssFile");
            state.counters["cpu_percent"] = cpuShare(desktop.pid(), 10) * 100;
        }
    });
}

// ---- A 16 MB configuration edit ------------------------------------------------------------------

void largeEdit(benchmark::State& state, Mode mode)
{
    guarded(state, [&] {
        Desktop desktop(mode, configuration(kLargeConfig));
        std::vector<std::unique_ptr<LineClient>> pads;
        for (int i = 0; i < 8; ++i)
            pads.push_back(pad(desktop.port(), "Pad" + std::to_string(i), kRevision));
        auto ping = pinger(desktop.port());

        std::string line;
        {
            PadEvent e;
            e.kind = PadEvent::Kind::configEdit;
            e.revision = kRevision;
            e.config = configuration(kLargeConfig, "Edited");
            line = json::dumpCompact(e.encode()) + "\n";
        }
        if (line.size() > kLineLimit)
            throw std::runtime_error("the edit is longer than a pad's line may be");

        // The bare relay: takes one line from a sender and writes it to 8 readers.
        const double relaySeconds = bareRelaySeconds(line, 8, "configEdit");

        double serverSeconds = 0;
        std::vector<double> pings;
        for (auto _ : state) {
            Pinging pinging(*ping);
            auto t0 = Steady::now();
            pads[0]->send(line);
            for (auto& p : pads) {
                // The sender's answer is its config, or an editRejected before it.
                for (;;) {
                    std::string l = p->line();
                    if (l.size() < 1000 && l.find("\"editRejected\"") != std::string::npos)
                        throw std::runtime_error("the edit was rejected (the stored revision moved)");
                    if (l.empty())
                        throw std::runtime_error("a pad lost its connection");
                    if (l.size() > 1000 && l.rfind("\"Edited\"") != std::string::npos)
                        break;
                }
            }
            serverSeconds = Seconds(Steady::now() - t0).count();
            // The views and the store finish their part after the pads have it.
            sleepFor(3);
            pings = pinging.stop();
            if (pinging.lost())
                throw std::runtime_error("the pinging pad lost its connection");
        }
        state.counters["edit_s"] = serverSeconds;
        state.counters["relay_s"] = relaySeconds;
        state.counters["ratio"] = serverSeconds / relaySeconds;
        state.counters["config_MB"] = static_cast<double>(line.size()) / (1 << 20);
        reportPings(state, pings);
        state.counters["rss_MB"] = statusMB(desktop.pid(), "VmRSS");
    });
}

// ---- 20 configuration edits of 8 MB -------------------------------------------------------------

constexpr std::size_t kEditConfig = 8'000'000;
constexpr int kEdits = 20;

// Watches whether a thread waits in its event loop (blocked in poll or the like, by
// /proc/PID/task/TID/syscall) every 200 µs, on a thread of its own: the longest time it was seen
// elsewhere between two waits is how long its loop could serve nothing.
class LoopWatch {
public:
    LoopWatch(pid_t pid, pid_t tid)
        : path_("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall"), thread_([this] {
              auto lastWait = Steady::now();
              while (!stop_) {
                  const auto now = Steady::now();
                  if (waiting()) {
                      std::lock_guard lock(lock_);
                      longest_ = std::max(longest_, Seconds(now - lastWait).count());
                      lastWait = now;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~LoopWatch() { stop(); }
    // Seconds of the longest stretch so far; starts a new one.
    double take()
    {
        std::lock_guard lock(lock_);
        return std::exchange(longest_, 0.0);
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    bool waiting() const
    {
        static const std::vector<long> loopWaits{
#ifdef SYS_poll
            SYS_poll,
#endif
#ifdef SYS_select
            SYS_select,
#endif
#ifdef SYS_epoll_wait
            SYS_epoll_wait,
#endif
            SYS_ppoll, SYS_pselect6, SYS_epoll_pwait,
#ifdef SYS_epoll_pwait2
            SYS_epoll_pwait2,
#endif
        };
        std::ifstream in(path_);
        long number = -1;
        if (!(in >> number)) // "running", or the thread is gone
            return false;
        return std::find(loopWaits.begin(), loopWaits.end(), number) != loopWaits.end();
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    double longest_ = 0;
    std::thread thread_;
};

// The renames that strace saw on the main thread (its id is the process's) and that name the
// configuration file.
std::vector<std::string> mainThreadRenames(const std::string& trace, pid_t pid, const std::string& configFile)
{
    std::vector<std::string> found;
    std::istringstream in(trace);
    const std::string name = fs::path(configFile).filename().string();
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        pid_t tid = -1;
        if (fields >> tid && tid == pid && line.find("rename") != std::string::npos && line.find(name) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

void largeEdits(benchmark::State& state, Mode mode)
{
    guarded(state, [&] {
        // Made before the receiver starts: making one takes seconds, which a pad never stays silent.
        std::vector<std::string> edits;
        {
            PadEvent e;
            e.kind = PadEvent::Kind::configEdit;
            e.config = configuration(kEditConfig);
            for (int k = 0; k < kEdits; ++k) {
                e.revision = kRevision + k;
                e.config->profiles.back().pages.back().controls.back().title = "Edit " + std::to_string(k);
                edits.push_back(json::dumpCompact(e.encode()) + "\n");
            }
        }
        const std::string trace = (fs::path(options.workRoot) / ("renames-" + std::string(modeName(mode)) + ".txt")).string();
        Desktop desktop(mode, configuration(kEditConfig),
                        {"strace", "-f", "--seccomp-bpf", "-qq", "-e", "signal=none", "-e",
                         "trace=rename,renameat,renameat2", "-o", trace});
        auto sender = pad(desktop.port(), "Editor", kRevision);
        auto ping = pinger(desktop.port());
        const pid_t pid = desktop.pid();

        double rssFirst = 0, anonFirst = 0;
        std::vector<double> pings;
        std::vector<double> stretches;
        for (auto _ : state) {
            LoopWatch loop(pid, pid);
            for (int k = 0; k < kEdits; ++k) {
                const std::string marker = "Edit " + std::to_string(k);
                sender->send(R"({"kind":"ping"})" "\n");
                if (!sender->until("pong"))
                    throw std::runtime_error("the editing pad lost its connection");
                Pinging pinging(*ping);
                loop.take();
                sender->send(edits[static_cast<std::size_t>(k)]);
                for (;;) {
                    std::string l = sender->line();
                    if (l.empty())
                        throw std::runtime_error("the editing pad lost its connection");
                    if (l.size() < 1000 && l.find("\"editRejected\"") != std::string::npos)
                        throw std::runtime_error("edit " + std::to_string(k) + " was rejected");
                    if (l.size() > 1000 && l.rfind("\"" + marker + "\"") != std::string::npos)
                        break;
                }
                // The store and the views finish their part after the pad has it.
                if (!waitUntil(60, [&] { return readFile(desktop.home().configFile()).rfind("\"" + marker + "\"") != std::string::npos; }))
                    throw std::runtime_error("edit " + std::to_string(k) + " was not stored");
                // Done when its threads rest (beside the pings: under 5 % of a core over 0.5 s).
                {
                    ProcessCpu cpu(pid);
                    double last = cpu.seconds();
                    waitUntil(30, [&] {
                        sleepFor(0.5);
                        const double now = cpu.seconds();
                        return now - std::exchange(last, now) < 0.025;
                    });
                }
                stretches.push_back(loop.take() * 1000);
                const auto p = pinging.stop();
                if (pinging.lost())
                    throw std::runtime_error("the pinging pad lost its connection");
                pings.insert(pings.end(), p.begin(), p.end());
                if (k == 0) {
                    rssFirst = statusMB(pid, "VmRSS");
                    anonFirst = statusMB(pid, "RssAnon");
                }
            }
        }
        const double rssLast = statusMB(pid, "VmRSS");
        state.counters["rss_first_MB"] = rssFirst;
        state.counters["rss_last_MB"] = rssLast;
        state.counters["rss_ratio"] = rssFirst > 0 ? rssLast / rssFirst : 0;
        state.counters["anon_first_MB"] = anonFirst;
        state.counters["anon_last_MB"] = statusMB(pid, "RssAnon");
        state.counters["threads"] = static_cast<double>(std::distance(
            fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"), fs::directory_iterator()));
        state.counters["main_stretch_max_ms"] = stretches.empty() ? 0 : *std::max_element(stretches.begin(), stretches.end());
        state.counters["main_stretch_p50_ms"] = percentile(stretches, 0.5);
        reportPings(state, pings);
        const auto renames = mainThreadRenames(readFile(trace), pid, desktop.home().configFile());
        state.counters["main_renames"] = static_cast<double>(renames.size());
        if (rssFirst > 0 && rssLast > 1.25 * rssFirst)
            std::fprintf(stderr, "largeEdits/%s: resident memory grew from %.1f to %.1f MB (over 1.25 times)\n",
                         modeName(mode), rssFirst, rssLast);
        if (!renames.empty())
            std::fprintf(stderr, "largeEdits/%s: %zu renames of the configuration on the main thread, first: %s\n",
                         modeName(mode), renames.size(), renames.front().c_str());
    });
}

// ---- Typing a title in the settings window ----------------------------------------------------

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

// The box, in `window`'s coordinates, around its pixels at or below `fromY` that show the title
// tile's colour (magenta, blended with whatever is under the tile's tint).
Box magentaBox(Display* d, Window window, int fromY = 0)
{
    XWindowAttributes a{};
    Box box{1 << 20, 1 << 20, -1, -1};
    if (!XGetWindowAttributes(d, window, &a))
        return box;
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return box;
    for (int y = std::max(0, fromY); y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff), b = static_cast<int>(p & 0xff);
            if (r - g > 40 && b - g > 40 && std::abs(r - b) < 40) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    XDestroyImage(image);
    return box;
}

// A point of `window` in root coordinates.
std::pair<int, int> onScreen(Display* d, Window window, int x, int y)
{
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    return {rx, ry};
}

void click(Display* d, int x, int y)
{
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

void typeKey(Display* d, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

void typingTitle(benchmark::State& state)
{
    guarded(state, [&] {
        Desktop desktop(Mode::settings, configuration(kLargeConfig));
        Display* d = desktop.x().display();
        auto ping = pinger(desktop.port());

        // Select the tile by a click on it: the panel under the canvas shows the control's face
        // (in the tile's colour) and, right of it, the form whose first row is the title field.
        const Window w = desktop.settingsWindow();
        const Box tile = magentaBox(d, w);
        if (tile.empty())
            throw std::runtime_error("the title tile is not on screen");
        const auto [tx, ty] = onScreen(d, w, (tile.left + tile.right) / 2, (tile.top + tile.bottom) / 2);
        click(d, tx, ty);
        Box face;
        waitUntil(10, [&] { return !(face = magentaBox(d, w, tile.bottom + 20)).empty(); });
        if (face.empty())
            throw std::runtime_error("the selected control's panel did not show");
        const auto [fx, fy] = onScreen(d, w, face.right + 150, face.top + 6);
        click(d, fx, fy);
        sleepFor(0.3);

        const std::string savedLine = "設定画面で保存しました（版 ";
        const std::size_t savesBefore = count(desktop.log(), savedLine);
        const std::vector<std::string> words{"alpha", "bravo", "delta", "gamma", "kilo", "lima", "oscar", "tango"};
        std::vector<double> pings;
        for (auto _ : state) {
            Pinging pinging(*ping);
            for (const auto& word : words) {
                for (char c : word) {
                    typeKey(d, XStringToKeysym(std::string(1, c).c_str()));
                    sleepFor(0.08);
                }
                typeKey(d, XK_space);
                sleepFor(0.8); // long enough for the autosave after the last key
            }
            sleepFor(2);
            pings = pinging.stop();
            if (pinging.lost())
                throw std::runtime_error("the pinging pad lost its connection");
        }
        const std::string log = desktop.log();
        const std::size_t saves = count(log, savedLine) - savesBefore;
        state.counters["autosaves"] = static_cast<double>(saves);
        reportPings(state, pings);
        // The words must be the title as stored, or the keys went somewhere else.
        if (readFile(desktop.home().configFile()).find(R"("alpha bravo delta gamma kilo lima oscar tango ")") == std::string::npos)
            state.SkipWithError("the typed title is not stored: the title field was not reached");
    });
}

// ---- A long text typed from a pad ---------------------------------------------------------------

#ifdef CORVANE_XLIB_LINE_RECEIVER
struct LineReader {
    const char* name;
    const char* program;
    const char* title;
};
const LineReader lineReaders[] = {
    {"xlib", CORVANE_XLIB_LINE_RECEIVER, "Xlib line receiver"},
    {"qt", CORVANE_QT_LINE_RECEIVER, "Qt line receiver"},
};

// The lines a reader printed after "ready" (its file has Qt's warnings as well); none before.
std::optional<std::vector<std::string>> printedLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    bool ready = false;
    for (std::string line; std::getline(in, line);) {
        if (ready)
            lines.push_back(line);
        ready = ready || line == "ready";
    }
    if (!ready)
        return std::nullopt;
    return lines;
}

void typingText(benchmark::State& state, const LineReader& reader)
{
    guarded(state, [&] {
        Desktop desktop(Mode::tray, configuration(0));
        Display* d = desktop.x().display();
        auto sender = pad(desktop.port(), "Sender", kRevision);
        auto ping = pinger(desktop.port());
        int run = 0, exact = 0;
        double seconds = 0;
        std::vector<double> pings;
        for (auto _ : state) {
            const std::string output = desktop.home().output(std::string("reader-") + reader.name + std::to_string(run));
            Child program({reader.program}, desktop.home().environment(desktop.x().name()), output);
            // A click gives the window the focus, as a user gives it.
            const Window w = desktop.x().waitShown(reader.title, 30);
            XWindowAttributes a{};
            XGetWindowAttributes(d, w, &a);
            const auto [cx, cy] = onScreen(d, w, a.width / 2, a.height / 2);
            click(d, cx, cy);
            if (!waitUntil(30, [&] { return printedLines(output).has_value(); }))
                throw std::runtime_error(std::string("the ") + reader.name + " reader did not get the focus");

            std::u32string wide;
            for (char32_t c = 0; c < 2000; ++c)
                wide += static_cast<char32_t>(0x4E00 + (run * 2000) % 18000 + c);
            std::string text;
            for (char32_t c : wide) {
                // UTF-8 of a character of the Basic Multilingual Plane
                text += static_cast<char>(0xE0 | (c >> 12));
                text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
            PadEvent e;
            e.kind = PadEvent::Kind::text;
            e.text = text + "\n";

            Pinging pinging(*ping);
            const auto t0 = Steady::now();
            sender->send(json::dumpCompact(e.encode()) + "\n");
            // The sender keeps its connection alive as a pad does: a silent pad is let go, and
            // what it still had to type with it.
            Pinging senderAlive(*sender);
            // The typed line, changed or not, is the one of some thousands of bytes.
            std::string typed;
            if (!waitUntil(300, [&] {
                    for (const auto& line : printedLines(output).value_or(std::vector<std::string>{}))
                        if (line.size() > text.size() / 2)
                            typed = line;
                    return !typed.empty();
                }))
                throw std::runtime_error(std::string("the ") + reader.name + " reader got no line");
            seconds += Seconds(Steady::now() - t0).count();
            const auto& got = pinging.stop();
            pings.insert(pings.end(), got.begin(), got.end());
            if (pinging.lost())
                throw std::runtime_error("the pinging pad lost its connection");
            exact += typed == text ? 1 : 0;
            ++run;
        }
        state.counters["runs"] = run;
        state.counters["exact_runs"] = exact;
        state.counters["chars_per_s"] = run ? 2000.0 * run / seconds : 0;
        reportPings(state, pings);
    });
}
#endif

// ---- Fader values at 60 Hz from 8 pads ---------------------------------------------------------

void faderStream(benchmark::State& state)
{
    guarded(state, [&] {
        Desktop desktop(Mode::window, configuration(0));
        std::vector<std::unique_ptr<LineClient>> pads;
        for (int i = 0; i < 8; ++i)
            pads.push_back(pad(desktop.port(), "Pad" + std::to_string(i), kRevision));

        // The bare reader: cuts the same lines from 8 sockets on one thread.
        Listener bare;
        std::vector<std::unique_ptr<LineClient>> bareClients;
        std::vector<int> bareIn;
        for (int i = 0; i < 8; ++i) {
            bareClients.push_back(std::make_unique<LineClient>(bare.port()));
            bareIn.push_back(bare.accept());
        }
        std::atomic<double> bareCpu{0};
        std::atomic<long> bareLines{0};
        std::thread reader([&] {
            std::vector<pollfd> fds;
            for (int fd : bareIn)
                fds.push_back({fd, POLLIN, 0});
            std::vector<std::string> buffers(fds.size());
            const auto c0 = ThreadCpu::now();
            for (int open = static_cast<int>(fds.size()); open > 0;) {
                if (::poll(fds.data(), fds.size(), -1) <= 0)
                    continue;
                for (std::size_t i = 0; i < fds.size(); ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP)))
                        continue;
                    char chunk[1 << 16];
                    ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                    if (n <= 0) {
                        fds[i].fd = -1;
                        --open;
                        continue;
                    }
                    buffers[i].append(chunk, static_cast<std::size_t>(n));
                    std::size_t start = 0;
                    for (std::size_t lf; (lf = buffers[i].find('\n', start)) != std::string::npos; start = lf + 1)
                        ++bareLines;
                    buffers[i].erase(0, start);
                }
            }
            bareCpu = Seconds(ThreadCpu::now() - c0).count();
        });

        const double seconds = 10;
        double share = 0, wall = 0;
        long sent = 0;
        for (auto _ : state) {
            ProcessCpu cpu(desktop.pid());
            const double c0 = cpu.seconds();
            const auto t0 = Steady::now();
            auto next = t0;
            for (int tick = 0; Seconds(Steady::now() - t0).count() < seconds; ++tick) {
                const std::string value = std::to_string(0.5 + 0.5 * std::sin(tick * 0.05)).substr(0, 6);
                for (std::size_t i = 0; i < pads.size(); ++i) {
                    const std::string line = R"({"kind":"controlValue","controlId":"FADER","value":)" + value + "}\n";
                    pads[i]->send(line);
                    bareClients[i]->send(line);
                    ++sent;
                }
                next += std::chrono::microseconds(16'667);
                std::this_thread::sleep_until(next);
                cpu.seconds(); // keeps threads that end meanwhile counted
            }
            // Every line handled: each pad's ping comes back after its values.
            for (auto& p : pads) {
                p->send(R"({"kind":"ping"})" "\n");
                if (!p->until("pong"))
                    throw std::runtime_error("a pad lost its connection");
            }
            wall = Seconds(Steady::now() - t0).count();
            share = (cpu.seconds() - c0) / wall;
        }
        for (auto& c : bareClients)
            ::shutdown(c->fd(), SHUT_RDWR);
        reader.join();
        for (int fd : bareIn)
            ::close(fd);
        state.counters["cpu_percent"] = share * 100;
        state.counters["bare_cpu_percent"] = bareCpu / wall * 100;
        state.counters["ratio"] = bareCpu > 0 ? share * wall / bareCpu : 0;
        state.counters["lines_per_s"] = static_cast<double>(sent) / wall;
    });
}

// The folder of this run's private homes. A helper process removes it when this program ends,
// however it ends (the kernel signals the helper when its parent dies).
void makeWorkRoot()
{
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    options.workRoot = pattern;
    if (options.keep)
        return;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const pid_t parent = ::getpid();
    if (::fork() == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::setpgid(0, 0); // a terminal's Ctrl-C is for the benchmark, not for the cleaner
        int sig = 0;
        if (::getppid() == parent)
            sigwait(&term, &sig);
        std::error_code ec;
        fs::remove_all(options.workRoot, ec);
        ::_exit(0);
    }
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
}

// `name` next to this program or one folder up.
std::string besideThisProgram(const char* argv0, const std::string& name)
{
    std::error_code ec;
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    const fs::path from = ec ? fs::path(argv0).parent_path() : self.parent_path();
    for (const fs::path& p : {from / name, from.parent_path() / name})
        if (fs::exists(p))
            return p.string();
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    options.receiver = besideThisProgram(argv[0], "corvane-receiver");
    options.qtEcho = besideThisProgram(argv[0], "bench_qt_echo");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--receiver=", 0) == 0)
            options.receiver = arg.substr(std::strlen("--receiver="));
        else if (arg.rfind("--qt-echo=", 0) == 0)
            options.qtEcho = arg.substr(std::strlen("--qt-echo="));
        else if (arg == "--keep")
            options.keep = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // Pads that the receiver closes must not end this program.
    ::signal(SIGPIPE, SIG_IGN);
    makeWorkRoot();

    for (Mode mode : {Mode::headless, Mode::tray, Mode::window, Mode::settings}) {
        benchmark::RegisterBenchmark((std::string("togglePress/") + modeName(mode)).c_str(), togglePress, mode)
            ->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("idle/") + modeName(mode)).c_str(), idle, mode)
            ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    }
    for (Mode mode : {Mode::headless, Mode::window, Mode::settings})
        benchmark::RegisterBenchmark((std::string("largeEdit/") + modeName(mode)).c_str(), largeEdit, mode)
            ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    for (Mode mode : {Mode::headless, Mode::settings})
        benchmark::RegisterBenchmark((std::string("largeEdits/") + modeName(mode)).c_str(), largeEdits, mode)
            ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::RegisterBenchmark("typingTitle/settings", typingTitle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::RegisterBenchmark("faderStream/window", faderStream)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
#ifdef CORVANE_XLIB_LINE_RECEIVER
    for (const auto& reader : lineReaders)
        benchmark::RegisterBenchmark((std::string("typingText/") + reader.name).c_str(), typingText, reader)
            ->Iterations(10)->Unit(benchmark::kSecond)->UseRealTime();
#endif

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
