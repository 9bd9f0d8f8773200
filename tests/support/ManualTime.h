#pragma once
#include "platform/Clock.h"

#include <map>
#include <utility>

namespace corvane::test {

// A clock and scheduler that move only when told: advance() runs every task that falls due, in
// time order (and scheduling order for equal times), including tasks scheduled by tasks.
class ManualTime final : public Clock, public Scheduler {
public:
    std::chrono::milliseconds now() const override { return now_; }

    Token schedule(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        Token token = ++last_;
        auto due = now_ + std::max(delay, std::chrono::milliseconds(0));
        tasks_.emplace(std::make_pair(due, token), std::move(task));
        return token;
    }

    void cancel(Token token) override
    {
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
            if (it->first.second == token) {
                tasks_.erase(it);
                return;
            }
    }

    void advance(std::chrono::milliseconds by)
    {
        auto end = now_ + by;
        while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
            auto it = tasks_.begin();
            now_ = it->first.first;
            auto task = std::move(it->second);
            tasks_.erase(it);
            task();
        }
        now_ = end;
    }

    std::size_t pending() const { return tasks_.size(); }

private:
    std::chrono::milliseconds now_{1'000'000};
    Token last_ = 0;
    std::map<std::pair<std::chrono::milliseconds, Token>, std::function<void()>> tasks_;
};

} // namespace corvane::test
