#pragma once
// Time for services: every duration reads a Clock and every delay goes through a Scheduler, so
// tests run with a manual clock. Wall-clock time is only for shown times and stored dates.

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace corvane {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual std::chrono::milliseconds now() const = 0;
};

class Scheduler {
public:
    using Token = std::uint64_t; // never 0 for a scheduled task
    virtual ~Scheduler() = default;
    // Runs `task` once on the main thread after `delay`; tasks due at the same time run in the
    // order they were scheduled.
    virtual Token schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // As schedule, for a task that need not run at its exact time (a retry): it may run up to a
    // twentieth of `delay` early or late, together with another task due then, so that an idle
    // program wakes once for both. Where nothing else is due it runs that twentieth late.
    virtual Token scheduleLoosely(std::chrono::milliseconds delay, std::function<void()> task)
    {
        return schedule(delay, std::move(task));
    }
    // Cancelling a task that already ran, was cancelled, or 0, does nothing.
    virtual void cancel(Token token) = 0;
};

// The process's real clock and the Qt event loop's timers.
Clock& systemClock();
Scheduler& mainScheduler();

} // namespace corvane
