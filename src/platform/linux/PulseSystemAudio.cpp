#include "platform/linux/PulseSystemAudio.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr const char* defaultSink = "@DEFAULT_SINK@";

// A socket that appeared is connected to a moment later: the server binds it before it listens,
// and a starting server makes several files at once.
constexpr std::chrono::milliseconds kAppearedDelay{200};

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether a client.conf sets "default-server" to something.
bool namesServer(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line[start] == ';')
            continue;
        if (line.compare(start, 14, "default-server") != 0)
            continue;
        const auto equals = line.find('=', start + 14);
        if (equals != std::string::npos && line.find_first_not_of(" \t\r", equals + 1) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

// Everything below runs on the loop's thread, except where a method says it takes the loop's
// lock; the kept values are guarded by `mutex` for the readers on the main thread.
struct PulseSystemAudio::Impl {
    std::string server;
    std::vector<std::string> sockets;
    // No server is named: connections are begun only while one of `sockets` exists.
    bool waitsForSocket = false;
    int watchFd = -1;
    pa_io_event* watchEvent = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    std::chrono::milliseconds retryDelay = kRetryFirst;
    std::atomic<int> attempts{0};

    mutable std::mutex mutex;
    bool known = false; // a sink answered since the last connection
    pa_cvolume volume{};
    bool muted = false;

    void start()
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return;
        api = pa_threaded_mainloop_get_api(loop);
        pa_threaded_mainloop_lock(loop);
        if (waitsForSocket)
            watch();
        attempt();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_start(loop);
    }

    void stop()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (retry) {
            api->time_free(retry);
            retry = nullptr;
        }
        if (watchEvent) {
            api->io_free(watchEvent);
            watchEvent = nullptr;
        }
        drop();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        if (watchFd >= 0)
            ::close(watchFd);
        watchFd = -1;
    }

    bool socketPresent() const
    {
        struct stat st {};
        return std::any_of(sockets.begin(), sockets.end(),
            [&](const std::string& path) { return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode); });
    }

    // A connection when a server can be there; otherwise a look again later, in case a watch
    // could not be set (the watch finds a new server at once).
    void attempt()
    {
        if (waitsForSocket && !socketPresent()) {
            schedule(kRetryMost);
            return;
        }
        connect();
    }

    // Each socket's folder, or the folder it will be made in while it is missing.
    void watch()
    {
        if (watchFd < 0) {
            watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (watchFd < 0)
                return;
            watchEvent = api->io_new(api, watchFd, PA_IO_EVENT_INPUT, &Impl::onWatch, this);
        }
        for (const auto& socket : sockets) {
            const std::filesystem::path folder = std::filesystem::path(socket).parent_path();
            for (const auto& dir : {folder, folder.parent_path()})
                if (::inotify_add_watch(watchFd, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) >= 0)
                    break;
        }
    }

    static void onWatch(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        alignas(inotify_event) char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        self->watch(); // a folder made meanwhile is watched from now on
        if (self->context || !self->socketPresent())
            return;
        // A new server: tried at once, not after the wait that a missing one had earned.
        if (self->retry) {
            self->api->time_free(self->retry);
            self->retry = nullptr;
        }
        self->retryDelay = kRetryFirst;
        self->schedule(kAppearedDelay);
    }

    void forget()
    {
        std::lock_guard lock(mutex);
        known = false;
    }

    void drop()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
        forget();
    }

    void connect()
    {
        ++attempts;
        context = pa_context_new(api, "CorvaneReceiver");
        if (!context) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(context, &Impl::onState, this);
        if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            drop();
            scheduleRetry();
        }
    }

    void scheduleRetry()
    {
        if (retry)
            return;
        schedule(retryDelay);
        retryDelay = std::min(retryDelay * 2, kRetryMost);
    }

    void schedule(std::chrono::milliseconds delay)
    {
        if (retry)
            return;
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
        retry = api->time_new(api, &when, &Impl::onRetry, this);
    }

    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        api->time_free(event);
        self->retry = nullptr;
        if (!self->context)
            self->attempt();
    }

    static void onState(pa_context* context, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            self->retryDelay = kRetryFirst;
            pa_context_set_subscribe_callback(context, &Impl::onEvent, self);
            auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (auto* op = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(op);
            self->askSink();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->drop();
            self->scheduleRetry();
            break;
        default:
            break;
        }
    }

    // A change of any sink or of the server (a new default output) asks for the default again.
    static void onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userdata)
    {
        static_cast<Impl*>(userdata)->askSink();
    }

    void askSink()
    {
        if (!context)
            return;
        if (auto* op = pa_context_get_sink_info_by_name(context, defaultSink, &Impl::onSinkInfo, this))
            pa_operation_unref(op);
    }

    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        if (eol < 0) { // no default output
            self->forget();
            return;
        }
        if (eol > 0 || !info)
            return;
        std::lock_guard lock(self->mutex);
        self->known = pa_cvolume_valid(&info->volume);
        self->volume = info->volume;
        self->muted = info->mute != 0;
    }

    // Runs `send` on the loop's thread with a ready connection; nothing when there is none.
    template <typename Send>
    void whenReady(Send send)
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY) {
            if (pa_operation* op = send(context))
                pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop);
    }
};

PulseSystemAudio::PulseSystemAudio(std::string server, std::vector<std::string> localSockets)
    : d(std::make_unique<Impl>())
{
    d->server = std::move(server);
    d->sockets = std::move(localSockets);
    d->waitsForSocket = d->server.empty() && !d->sockets.empty() && !serverNamedByConfiguration();
    d->start();
}

std::vector<std::string> PulseSystemAudio::defaultSockets()
{
    std::vector<std::string> out;
    if (const auto runtime = environment("PULSE_RUNTIME_PATH"); !runtime.empty())
        out.push_back(runtime + "/native");
    else if (const auto xdg = environment("XDG_RUNTIME_DIR"); !xdg.empty())
        out.push_back(xdg + "/pulse/native");
    out.push_back("/var/run/pulse/native"); // a system-wide server
    return out;
}

bool PulseSystemAudio::serverNamedByConfiguration()
{
    if (!environment("PULSE_SERVER").empty())
        return true;
    namespace fs = std::filesystem;
    if (const auto file = environment("PULSE_CLIENTCONFIG"); !file.empty())
        return namesServer(file);
    std::vector<fs::path> files;
    if (const auto config = environment("XDG_CONFIG_HOME"); !config.empty())
        files.emplace_back(fs::path(config) / "pulse/client.conf");
    if (const auto home = environment("HOME"); !home.empty()) {
        files.emplace_back(fs::path(home) / ".config/pulse/client.conf");
        files.emplace_back(fs::path(home) / ".pulse/client.conf");
    }
    files.emplace_back("/etc/pulse/client.conf");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/etc/pulse/client.conf.d", ec))
        if (entry.path().extension() == ".conf")
            files.push_back(entry.path());
    return std::any_of(files.begin(), files.end(), namesServer);
}

PulseSystemAudio::~PulseSystemAudio()
{
    d->stop();
}

int PulseSystemAudio::connectionAttempts() const
{
    return d->attempts.load();
}

std::optional<float> PulseSystemAudio::volume()
{
    std::lock_guard lock(d->mutex);
    if (!d->known)
        return std::nullopt;
    double share = double(pa_cvolume_max(&d->volume)) / PA_VOLUME_NORM;
    return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

void PulseSystemAudio::setVolume(float level)
{
    pa_cvolume volume{};
    {
        std::lock_guard lock(d->mutex);
        if (!d->known)
            return;
        auto target = static_cast<pa_volume_t>(std::lround(std::clamp(double(level), 0.0, 1.0) * PA_VOLUME_NORM));
        volume = d->volume;
        if (pa_cvolume_max(&volume) > PA_VOLUME_MUTED)
            pa_cvolume_scale(&volume, target);
        else
            pa_cvolume_set(&volume, volume.channels, target);
        // Kept at once, so a read right after sees it; the server's event confirms it.
        d->volume = volume;
    }
    // The result is not waited for: a sink gone meanwhile simply keeps nothing.
    d->whenReady([&](pa_context* c) { return pa_context_set_sink_volume_by_name(c, defaultSink, &volume, nullptr, nullptr); });
}

std::optional<bool> PulseSystemAudio::muted()
{
    std::lock_guard lock(d->mutex);
    if (!d->known)
        return std::nullopt;
    return d->muted;
}

void PulseSystemAudio::setMuted(bool muted)
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->known)
            return;
        d->muted = muted;
    }
    d->whenReady([&](pa_context* c) { return pa_context_set_sink_mute_by_name(c, defaultSink, muted ? 1 : 0, nullptr, nullptr); });
}

} // namespace corvane
