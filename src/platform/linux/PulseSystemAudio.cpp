#include "platform/linux/PulseSystemAudio.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace corvane {

namespace {

constexpr const char* defaultSink = "@DEFAULT_SINK@";

struct SinkState {
    bool found = false;
    bool failed = false;
    pa_cvolume volume{};
    bool muted = false;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* state = static_cast<SinkState*>(userdata);
    if (eol < 0) {
        state->failed = true;
    } else if (eol == 0 && info) {
        state->found = true;
        state->volume = info->volume;
        state->muted = info->mute != 0;
    }
}

} // namespace

struct PulseSystemAudio::Impl {
    std::string server;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    ~Impl()
    {
        drop();
        if (loop)
            pa_mainloop_free(loop);
    }

    void drop()
    {
        if (!context)
            return;
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Runs the loop until `done` or the time is up; false on time-out or a lost connection.
    bool runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
    {
        while (!done()) {
            auto state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                return false;
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    bool connected(std::chrono::steady_clock::time_point deadline)
    {
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            return true;
        drop();
        if (!loop)
            loop = pa_mainloop_new();
        if (!loop)
            return false;
        context = pa_context_new(pa_mainloop_get_api(loop), "CorvaneReceiver");
        if (!context)
            return false;
        if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            drop();
            return false;
        }
        if (!runUntil([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; }, deadline)) {
            drop();
            return false;
        }
        return true;
    }

    // Waits for an operation to end; a connection left in an unknown state is dropped.
    bool finish(pa_operation* op, std::chrono::steady_clock::time_point deadline)
    {
        if (!op) {
            drop();
            return false;
        }
        bool ok = runUntil([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, deadline);
        if (!ok)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        if (!ok)
            drop();
        return ok;
    }

    std::optional<SinkState> sink(std::chrono::steady_clock::time_point deadline)
    {
        if (!connected(deadline))
            return std::nullopt;
        SinkState state;
        auto* op = pa_context_get_sink_info_by_name(context, defaultSink, onSinkInfo, &state);
        if (!finish(op, deadline) || state.failed || !state.found)
            return std::nullopt;
        return state;
    }

    static std::chrono::steady_clock::time_point deadline()
    {
        return std::chrono::steady_clock::now() + PulseSystemAudio::timeout;
    }
};

PulseSystemAudio::PulseSystemAudio(std::string server) : d(std::make_unique<Impl>())
{
    d->server = std::move(server);
}

PulseSystemAudio::~PulseSystemAudio() = default;

std::optional<float> PulseSystemAudio::volume()
{
    auto state = d->sink(Impl::deadline());
    if (!state || !pa_cvolume_valid(&state->volume))
        return std::nullopt;
    double share = double(pa_cvolume_max(&state->volume)) / PA_VOLUME_NORM;
    return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

void PulseSystemAudio::setVolume(float level)
{
    auto until = Impl::deadline();
    auto state = d->sink(until);
    if (!state || !pa_cvolume_valid(&state->volume))
        return;
    auto target = static_cast<pa_volume_t>(std::lround(std::clamp(double(level), 0.0, 1.0) * PA_VOLUME_NORM));
    pa_cvolume volume = state->volume;
    if (pa_cvolume_max(&volume) > PA_VOLUME_MUTED)
        pa_cvolume_scale(&volume, target);
    else
        pa_cvolume_set(&volume, volume.channels, target);
    // The result is not looked at: a sink gone meanwhile simply keeps nothing.
    d->finish(pa_context_set_sink_volume_by_name(d->context, defaultSink, &volume, nullptr, nullptr), until);
}

std::optional<bool> PulseSystemAudio::muted()
{
    auto state = d->sink(Impl::deadline());
    if (!state)
        return std::nullopt;
    return state->muted;
}

void PulseSystemAudio::setMuted(bool muted)
{
    auto until = Impl::deadline();
    if (!d->connected(until))
        return;
    d->finish(pa_context_set_sink_mute_by_name(d->context, defaultSink, muted ? 1 : 0, nullptr, nullptr), until);
}

} // namespace corvane
