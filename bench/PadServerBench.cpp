// The pad server measured from outside, over loopback, the way a pad sees it. Every benchmark
// measures a bare baseline that moves the same bytes in the same run and reports the ratio:
//   togglePress    a toggle press answered with its status, against a line echo;
//   faderStream    controlValue lines for the last control of a 1 MB configuration, from 1 or 8
//                  pads, against a bare reader of the same lines;
//   shortcutPress  a shortcut press reaching the X server as a key press (XInput 2 raw events),
//                  against a bare relay that reads the line and presses the keys with XTest;
//                  needs an X display (run under tests/fixtures/with-xvfb.sh), else skipped;
//   statusPush     CPU per pad for one changed status value pushed to 50 pads;
//   idle           the CPU share of a server with no pads;
//   largeEdit      a 16 MB configEdit reaching 8 pads, against a bare relay, replacing a small
//                  or an equally large document; meanwhile another pad's pings, the CPU time of
//                  the server's own thread (what the other pads wait for), and the resident
//                  memory above the idle footprint.
// The server runs on its own thread with its own event loop, on the tests' fakes, except the
// sound output: with CORVANE_BENCH_PULSE=1 it is the PulseAudio backend (run it with and without a
// sound server).
#include "model/Json.h"
#include "platform/linux/PulseSystemAudio.h"
#include "platform/linux/XTestInputSink.h"
#include "support/PadServerHarness.h"

#include <QCoreApplication>
#include <QThread>

#include "Loopback.h"
#include "ThreadCpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <future>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace corvane;
using namespace bench;

namespace {

// ---- The server on its own thread -----------------------------------------------------------

class ServerThread : public QThread {
public:
    // `realTime`: the process's clock and timers, so that the housekeeping tick runs; otherwise
    // a manual clock that never moves (pads that send nothing for a while stay connected).
    // `xInput`: keys go to the X display through XTest instead of the fake.
    explicit ServerThread(PadConfig config, bool realTime = false, bool xInput = false)
        : config_(std::move(config)), realTime_(realTime), xInput_(xInput)
    {
        start();
    }
    ~ServerThread() override
    {
        quit();
        wait();
    }

    std::uint16_t port() { return ready_.get_future().get(); }
    std::int64_t revision() const { return revision_; }
    // CPU time the server's thread has used so far.
    double cpuSeconds() const
    {
        clockid_t id;
        timespec t{};
        if (pthread_getcpuclockid(thread_, &id) != 0 || clock_gettime(id, &t) != 0)
            return 0;
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }

protected:
    void run() override
    {
        {
            test::PadServerHarness h;
            std::unique_ptr<PulseSystemAudio> pulse;
            const char* usePulse = std::getenv("CORVANE_BENCH_PULSE");
            if (usePulse && std::string(usePulse) == "1")
                pulse = std::make_unique<PulseSystemAudio>();
            QDir().mkpath(QString::fromStdString(h.configFile()).section('/', 0, -2));
            QFile file(QString::fromStdString(h.configFile()));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray::fromStdString(json::dumpPretty(config_.encode())));
            file.close();
            revision_ = config_.revision;
            config_ = {};
            h.defaults.set(OBSClient::kEnabledKey, false);
            SystemAudio& audio = pulse ? static_cast<SystemAudio&>(*pulse) : h.audio;
            std::unique_ptr<XTestInputSink> xtest;
            if (xInput_)
                xtest = std::make_unique<XTestInputSink>();
            InputSink& input = xtest ? static_cast<InputSink&>(*xtest) : h.input;
            thread_ = pthread_self();
            const Clock& clock = realTime_ ? systemClock() : static_cast<const Clock&>(h.time);
            Scheduler& scheduler = realTime_ ? mainScheduler() : static_cast<Scheduler&>(h.time);
            h.server = std::make_unique<PadServer>(PadServer::Setup{h.defaults, clock, scheduler, h.wall, h.random,
                h.advertiser, h.hostInfo, h.interfaces, h.frontApps, input, h.workspace, audio, h.backlight, h.secrets,
                h.midi, h.mackie, h.files, h.padSockets, h.configFile(), h.logFile(), {"en"},
                test::PadServerHarness::kAppIdentifier, 0});
            ready_.set_value(h.server->port());
            exec();
            h.server.reset();
        }
    }

private:
    PadConfig config_;
    bool realTime_ = false;
    bool xInput_ = false;
    pthread_t thread_{};
    std::atomic<std::int64_t> revision_{0};
    std::promise<std::uint16_t> ready_;
};

// A pad on this computer, let in, its greeting read.
std::unique_ptr<LineClient> pad(ServerThread& server, std::uint16_t port, const std::string& name)
{
    auto c = std::make_unique<LineClient>(port);
    c->send(helloLine(name, server.revision()));
    c->until("status");
    return c;
}

PadConfig::Control button(const std::string& id, std::size_t titleBytes)
{
    PadConfig::Control c(id);
    c.title = std::string(titleBytes, 'x');
    PadConfig::Action a;
    a.kind = PadConfig::ActionKind::shortcut;
    a.keys = PadConfig::KeyStroke{8, {PadModifier::command}};
    c.action = a;
    return c;
}

// A configuration of about `bytes` bytes as compact JSON whose last control is `last`.
PadConfig configuration(std::size_t bytes, PadConfig::Control last)
{
    PadConfig::Page page("G1");
    page.name = "1";
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        page.controls.push_back(button("C" + std::to_string(i), 200));
        size += json::dumpCompact(page.controls.back().encode()).size() + 1;
    }
    page.controls.push_back(std::move(last));
    PadConfig::Profile profile("P1");
    profile.name = "Scene";
    profile.pages = {std::move(page)};
    PadConfig config;
    config.revision = 7;
    config.defaultProfileId = "P1";
    config.profiles = {std::move(profile)};
    return config;
}


// ---- Toggle press -> status -----------------------------------------------------------------

void togglePress(benchmark::State& state)
{
    PadConfig::Control toggle("T1");
    toggle.kind = PadConfig::ControlKind::toggle;
    toggle.title = "Light";
    ServerThread server(configuration(0, toggle));
    const std::uint16_t port = server.port();
    auto client = pad(server, port, "Bench");

    Listener echoListener;
    std::thread echo([&] {
        int fd = echoListener.accept();
        readLines(fd, [&](std::string_view line) { sendAll(fd, line); });
        ::close(fd);
    });
    LineClient echoClient(echoListener.port());

    const std::string press = R"({"kind":"controlDown","controlId":"T1"})" "\n";
    std::vector<double> served, echoed;
    for (auto _ : state) {
        auto t0 = Steady::now();
        echoClient.send(press);
        echoClient.line();
        auto t1 = Steady::now();
        client->send(press);
        client->until("status");
        auto t2 = Steady::now();
        echoed.push_back(micros(t1 - t0));
        served.push_back(micros(t2 - t1));
    }
    ::shutdown(echoClient.fd(), SHUT_RDWR);
    echo.join();

    state.counters["server_p50_us"] = percentile(served, 0.5);
    state.counters["server_p99_us"] = percentile(served, 0.99);
    state.counters["echo_p50_us"] = percentile(echoed, 0.5);
    state.counters["echo_p99_us"] = percentile(echoed, 0.99);
    state.counters["ratio_p50"] = percentile(served, 0.5) / percentile(echoed, 0.5);
    state.counters["ratio_p99"] = percentile(served, 0.99) / percentile(echoed, 0.99);
}
BENCHMARK(togglePress)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Shortcut press -> key press at the X server ------------------------------------------------

// Watches the X server's raw key presses (every client's, before any window gets them).
class RawKeys {
public:
    RawKeys()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        int event = 0, error = 0;
        if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error))
            return;
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask, XI_RawKeyPress);
        XIEventMask m{XIAllMasterDevices, sizeof mask, mask};
        XISelectEvents(display_, DefaultRootWindow(display_), &m, 1);
        XSync(display_, False);
        ok_ = true;
        thread_ = std::thread([this] { run(); });
    }
    ~RawKeys()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (display_)
            XCloseDisplay(display_);
    }
    bool ok() const { return ok_; }
    // Waits for the next raw press of `keycode`.
    void waitFor(int keycode)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return std::find(seen_.begin(), seen_.end(), keycode) != seen_.end(); });
        seen_.clear();
    }

private:
    void run()
    {
        while (!stop_) {
            if (XPending(display_) == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            XEvent ev;
            XNextEvent(display_, &ev);
            if (ev.xcookie.type == GenericEvent && ev.xcookie.extension == opcode_ && XGetEventData(display_, &ev.xcookie)) {
                if (ev.xcookie.evtype == XI_RawKeyPress) {
                    auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
                    std::lock_guard lock(mutex_);
                    seen_.push_back(raw->detail);
                    changed_.notify_all();
                }
                XFreeEventData(display_, &ev.xcookie);
            }
        }
    }

    Display* display_ = nullptr;
    int opcode_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> seen_;
};

void shortcutPress(benchmark::State& state)
{
    RawKeys raw;
    if (!raw.ok()) {
        state.SkipWithError("no X display with XInput 2");
        for (auto _ : state) {
        }
        return;
    }
    ServerThread server(configuration(0, button("K1", 8)), false, true); // ⌘C
    const std::uint16_t port = server.port();
    auto client = pad(server, port, "Bench");

    // The bare relay: one line in, Super and C pressed and let go with XTest.
    Display* relayDisplay = XOpenDisplay(nullptr);
    const KeyCode super = XKeysymToKeycode(relayDisplay, XK_Super_L), c = XKeysymToKeycode(relayDisplay, XK_c);
    Listener listener;
    std::thread relay([&] {
        int fd = listener.accept();
        readLines(fd, [&](std::string_view) {
            XTestFakeKeyEvent(relayDisplay, super, True, CurrentTime);
            XTestFakeKeyEvent(relayDisplay, c, True, CurrentTime);
            XTestFakeKeyEvent(relayDisplay, c, False, CurrentTime);
            XTestFakeKeyEvent(relayDisplay, super, False, CurrentTime);
            XFlush(relayDisplay);
        });
        ::close(fd);
    });
    LineClient relayClient(listener.port());

    const std::string press = R"({"kind":"controlDown","controlId":"K1"})" "\n";
    const std::string release = R"({"kind":"controlUp","controlId":"K1"})" "\n";
    std::vector<double> served, relayed;
    for (auto _ : state) {
        auto t0 = Steady::now();
        relayClient.send(press);
        raw.waitFor(c);
        auto t1 = Steady::now();
        client->send(press);
        raw.waitFor(c);
        auto t2 = Steady::now();
        client->send(release);
        relayed.push_back(micros(t1 - t0));
        served.push_back(micros(t2 - t1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the release and the key-ups settle
    }
    ::shutdown(relayClient.fd(), SHUT_RDWR);
    relay.join();
    XCloseDisplay(relayDisplay);

    state.counters["server_p50_us"] = percentile(served, 0.5);
    state.counters["relay_p50_us"] = percentile(relayed, 0.5);
    state.counters["ratio_p50"] = percentile(served, 0.5) / percentile(relayed, 0.5);
    state.counters["ratio_p99"] = percentile(served, 0.99) / percentile(relayed, 0.99);
}
BENCHMARK(shortcutPress)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Status pushed to 50 pads, and the idle server ------------------------------------------

// One toggle press changes one status value, which goes to all 50 pads; the server thread's CPU
// time per press over the pads (an upper bound: it includes handling the press and its line).
// On loopback a send also pays for the receiving side's TCP work, so the bare sends of the same
// line are reported too: the floor this machine puts under the figure.
void statusPush(benchmark::State& state)
{
    PadConfig::Control toggle("T1");
    toggle.kind = PadConfig::ControlKind::toggle;
    toggle.title = "Light";
    ServerThread server(configuration(0, toggle));
    const std::uint16_t port = server.port();
    std::vector<std::unique_ptr<LineClient>> pads;
    for (int i = 0; i < 50; ++i)
        pads.push_back(pad(server, port, "Pad" + std::to_string(i)));
    const std::string press = R"({"kind":"controlDown","controlId":"T1"})" "\n";
    double cpu = 0;
    for (auto _ : state) {
        const double before = server.cpuSeconds();
        pads[0]->send(press);
        for (auto& p : pads)
            p->until("status");
        cpu += server.cpuSeconds() - before;
    }

    // The floor: a bare thread sending a status line of the same size to 50 loopback sockets,
    // one send each, read the same way; its CPU time per socket.
    double bare = 0;
    {
        Listener listener;
        std::vector<std::unique_ptr<LineClient>> readers;
        std::vector<int> out;
        for (int i = 0; i < 50; ++i) {
            readers.push_back(std::make_unique<LineClient>(listener.port()));
            out.push_back(listener.accept());
        }
        const std::string status =
            R"({"kind":"status","values":{"T1":true,"obs.recording":false,"system.muted":false,"system.volume":0.5}})" "\n";
        std::mutex m;
        std::condition_variable cv;
        int round = 0;
        const int rounds = static_cast<int>(state.iterations());
        std::thread sender([&] {
            for (int r = 1; r <= rounds; ++r) {
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return round >= r; });
                }
                const auto t0 = ThreadCpu::now();
                for (int fd : out)
                    sendAll(fd, status);
                bare += std::chrono::duration<double>(ThreadCpu::now() - t0).count();
            }
        });
        for (int r = 1; r <= rounds; ++r) {
            {
                std::lock_guard lock(m);
                round = r;
            }
            cv.notify_all();
            for (auto& reader : readers)
                reader->until("status");
        }
        sender.join();
        for (int fd : out)
            ::close(fd);
    }
    state.counters["cpu_us_per_pad_per_push"] = cpu * 1e6 / 50 / static_cast<double>(state.iterations());
    state.counters["bare_send_cpu_us_per_pad"] = bare * 1e6 / 50 / static_cast<double>(state.iterations());
    state.counters["ratio"] = bare > 0 ? cpu / bare : 0;
}
BENCHMARK(statusPush)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole process's CPU share while a server with no pads runs its tick for five seconds.
void idle(benchmark::State& state)
{
    ServerThread server(configuration(0, button("B1", 8)), true);
    server.port();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double share = 0;
    for (auto _ : state) {
        rusage r0{}, r1{};
        getrusage(RUSAGE_SELF, &r0);
        auto t0 = Steady::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        getrusage(RUSAGE_SELF, &r1);
        auto cpuOf = [](const rusage& r) {
            return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        share = (cpuOf(r1) - cpuOf(r0)) / std::chrono::duration<double>(Steady::now() - t0).count();
    }
    state.counters["cpu_percent"] = share * 100;
}
BENCHMARK(idle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- controlValue stream --------------------------------------------------------------------

// Sends `lines` controlValue lines from each of `pads` clients at once, then a ping each; the
// seconds until every pong is back.
template <typename Client>
double stream(std::vector<Client*> clients, int lines)
{
    std::string burst;
    for (int i = 0; i < lines; ++i)
        burst += R"({"kind":"controlValue","controlId":"FADER","value":0.)" + std::to_string(1000 + i % 9000) + "}\n";
    burst += R"({"kind":"ping"})" "\n";
    auto t0 = Steady::now();
    std::vector<std::thread> senders;
    for (auto* c : clients)
        senders.emplace_back([c, &burst] { c->send(burst); });
    for (auto* c : clients)
        c->until("pong");
    for (auto& t : senders)
        t.join();
    return std::chrono::duration<double>(Steady::now() - t0).count();
}

void faderStream(benchmark::State& state)
{
    const int pads = static_cast<int>(state.range(0));
    const int linesPerPad = 200'000 / pads;
    ServerThread server(configuration(1 << 20, midiFader()));
    const std::uint16_t port = server.port();
    std::vector<std::unique_ptr<LineClient>> owned;
    std::vector<LineClient*> clients;
    for (int i = 0; i < pads; ++i) {
        owned.push_back(pad(server, port, "Pad" + std::to_string(i)));
        clients.push_back(owned.back().get());
    }

    // The bare reader: cuts the same lines and answers the ping.
    Listener bare;
    std::vector<std::thread> readers;
    std::vector<std::unique_ptr<LineClient>> bareOwned;
    std::vector<LineClient*> bareClients;
    for (int i = 0; i < pads; ++i) {
        bareOwned.push_back(std::make_unique<LineClient>(bare.port()));
        bareClients.push_back(bareOwned.back().get());
        int fd = bare.accept();
        readers.emplace_back([fd] {
            std::size_t seen = 0;
            readLines(fd, [&](std::string_view line) {
                ++seen;
                if (line.find("\"ping\"") != std::string_view::npos)
                    sendAll(fd, R"({"kind":"pong"})" "\n");
            });
            benchmark::DoNotOptimize(seen);
            ::close(fd);
        });
    }

    double serverSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        bareSeconds += stream(bareClients, linesPerPad);
        serverSeconds += stream(clients, linesPerPad);
    }
    for (auto* c : bareClients)
        ::shutdown(c->fd(), SHUT_RDWR);
    for (auto& t : readers)
        t.join();

    const double total = static_cast<double>(linesPerPad) * pads * static_cast<double>(state.iterations());
    state.counters["server_lines_per_s"] = total / serverSeconds;
    state.counters["bare_lines_per_s"] = total / bareSeconds;
    state.counters["ratio"] = serverSeconds / bareSeconds;
}
BENCHMARK(faderStream)->Arg(1)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- A 16 MB configuration edit ---------------------------------------------------------------

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Arg 0: the edit replaces a small document; 1: it replaces one as large as itself, which the
// server then has to let go of.
void largeEdit(benchmark::State& state)
{
    ServerThread server(configuration(state.range(0) != 0 ? 16u << 20 : 1u << 10, button("LAST", 8)));
    const std::uint16_t port = server.port();
    std::vector<std::unique_ptr<LineClient>> pads;
    for (int i = 0; i < 8; ++i)
        pads.push_back(pad(server, port, "Pad" + std::to_string(i)));
    // A protocol-1 pad: it gets no configuration, so its lines are pongs and nothing else here.
    auto pinger = std::make_unique<LineClient>(port);
    pinger->send(R"({"kind":"hello","name":"Pinger"})" "\n");
    pinger->until("obsStatus");
    std::int64_t revision = server.revision();

    std::string line;
    {
        PadEvent e;
        e.kind = PadEvent::Kind::configEdit;
        e.revision = revision;
        e.config = configuration(16u << 20, button("LAST", 8));
        line = json::dumpCompact(e.encode()) + "\n";
    }

    // The bare relay: takes one line from a sender and writes it to 8 readers.
    const double relaySeconds = bareRelaySeconds(line, 8, "configEdit");

    // The footprint before the edit: the server with its small document, and this side's line.
    malloc_trim(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double idle = static_cast<double>(residentBytes());
    double serverSeconds = 0, serverCpuSeconds = 0, worstPingMs = 0, peak = 0, after = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread pinging([&] {
            while (!done) {
                auto p0 = Steady::now();
                pinger->send(R"({"kind":"ping"})" "\n");
                pinger->until("pong");
                worstPingMs = std::max(worstPingMs, micros(Steady::now() - p0) / 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        std::atomic<bool> measuring{true};
        std::thread sampler([&] {
            while (measuring) {
                peak = std::max(peak, static_cast<double>(residentBytes()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const double cpu0 = server.cpuSeconds();
        auto t0 = Steady::now();
        pads[0]->send(line);
        for (auto& p : pads)
            p->until("config");
        serverSeconds += std::chrono::duration<double>(Steady::now() - t0).count();
        done = true;
        pinging.join();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Everything the server's own thread did for the edit, letting go of the old document
        // included: the time its other pads waited.
        serverCpuSeconds += server.cpuSeconds() - cpu0;
        measuring = false;
        sampler.join();
        after = static_cast<double>(residentBytes());
    }
    // This process holds both sides; the pads' side keeps nothing of the long lines, so what
    // grows is the server's.
    const double doc = static_cast<double>(line.size());
    state.counters["server_s"] = serverSeconds / static_cast<double>(state.iterations());
    state.counters["relay_s"] = relaySeconds;
    state.counters["ratio"] = serverSeconds / static_cast<double>(state.iterations()) / relaySeconds;
    state.counters["worst_ping_ms"] = worstPingMs;
    state.counters["server_thread_ms"] = serverCpuSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["peak_x_doc"] = (peak - idle) / doc;
    state.counters["after_1s_x_doc"] = (after - idle) / doc;
}
BENCHMARK(largeEdit)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
