#include "platform/Clock.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <cstdint>
#include <map>

namespace corvane {

namespace {

class SteadyClock final : public Clock {
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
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

    void cancel(Token token) override
    {
        auto it = timerOf_.find(token);
        if (it == timerOf_.end())
            return;
        killTimer(it->second);
        pending_.erase(it->second);
        timerOf_.erase(it);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        auto it = pending_.find(event->timerId());
        if (it == pending_.end())
            return;
        killTimer(it->first);
        std::function<void()> task = std::move(it->second.task);
        timerOf_.erase(it->second.token);
        pending_.erase(it);
        task();
    }

private:
    struct Pending {
        Token token = 0;
        std::function<void()> task;
    };
    Token last_ = 0;
    std::map<int, Pending> pending_;  // by timer id
    std::map<Token, int> timerOf_;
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
