#include "platform/Clock.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <cstdint>
#include <map>

namespace corvane {

namespace {

std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

class SteadyClock final : public Clock {
public:
    std::chrono::milliseconds now() const override { return steadyNow(); }
};

// One object's timers, not a QTimer per task: a task that ran leaves nothing to delete later,
// so the loop is not woken a second time for each timer (the 1 s tick included).
class QtScheduler final : public QObject, public Scheduler {
public:
    // Tasks still pending when the process ends are dropped with their timers.
    ~QtScheduler() override
    {
        for (const auto& [id, pending] : pending_)
            killTimer(id);
    }

    Token schedule(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        const Token token = ++last_;
        const auto due = std::chrono::milliseconds(std::clamp<long long>(delay.count(), 0, INT32_MAX));
        const int id = startTimer(due, Qt::PreciseTimer);
        if (id != 0) {
            pending_[id] = Pending{token, std::move(task)};
            timerOf_[token] = id;
        }
        return token;
    }

    // Its own timer waits for the latest time; any task of this scheduler that runs from the
    // earliest on takes it along.
    Token scheduleLoosely(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        const auto slack = std::max(delay, std::chrono::milliseconds(0)) / 20;
        const Token token = schedule(delay + slack, std::move(task));
        if (timerOf_.count(token))
            looseFrom_[token] = steadyNow() + delay - slack;
        return token;
    }

    void cancel(Token token) override
    {
        auto it = timerOf_.find(token);
        if (it == timerOf_.end())
            return;
        killTimer(it->second);
        pending_.erase(it->second);
        timerOf_.erase(it);
        looseFrom_.erase(token);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (!run(event->timerId()))
            return;
        if (looseFrom_.empty())
            return;
        // Loose tasks that may run now go with this wake, in the order they fall due.
        const auto now = steadyNow();
        std::multimap<std::chrono::milliseconds, Token> ready;
        for (const auto& [token, from] : looseFrom_)
            if (from <= now)
                ready.emplace(from, token);
        for (const auto& [from, token] : ready)
            if (auto it = timerOf_.find(token); it != timerOf_.end()) // not cancelled by one before
                run(it->second);
    }

private:
    struct Pending {
        Token token = 0;
        std::function<void()> task;
    };

    // Runs the task of timer `id`, if it is still pending.
    bool run(int id)
    {
        auto it = pending_.find(id);
        if (it == pending_.end())
            return false;
        killTimer(it->first);
        std::function<void()> task = std::move(it->second.task);
        timerOf_.erase(it->second.token);
        looseFrom_.erase(it->second.token);
        pending_.erase(it);
        task();
        return true;
    }

    Token last_ = 0;
    std::map<int, Pending> pending_;  // by timer id
    std::map<Token, int> timerOf_;
    std::map<Token, std::chrono::milliseconds> looseFrom_; // loose tasks: from when they may run
};

} // namespace

Clock& systemClock()
{
    static SteadyClock clock;
    return clock;
}

Scheduler& mainScheduler()
{
    static QtScheduler scheduler;
    return scheduler;
}

} // namespace corvane
