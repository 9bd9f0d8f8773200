#include "platform/Clock.h"

#include <QObject>
#include <QTimer>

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

class QtScheduler final : public Scheduler {
public:
    // Tasks still pending when the process ends are dropped with their timers.
    ~QtScheduler() override
    {
        for (auto& [token, timer] : timers_)
            delete timer;
    }

    Token schedule(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        Token token = ++last_;
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, token, task = std::move(task)]() mutable {
            auto it = timers_.find(token);
            if (it == timers_.end())
                return;
            it->second->deleteLater();
            timers_.erase(it);
            task();
        });
        timers_[token] = timer;
        timer->start(delay.count() < 0 ? 0 : static_cast<int>(std::min<long long>(delay.count(), INT32_MAX)));
        return token;
    }

    void cancel(Token token) override
    {
        auto it = timers_.find(token);
        if (it == timers_.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
    }

private:
    Token last_ = 0;
    std::map<Token, QTimer*> timers_;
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
