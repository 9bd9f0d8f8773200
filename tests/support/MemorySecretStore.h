#pragma once
#include "platform/SecretStore.h"

#include <deque>
#include <map>
#include <utility>

namespace corvane::test {

// Secrets held in memory. `available = false` makes every operation fail, like a session without
// a keyring; `deferred = true` holds completions back until completePending().
class MemorySecretStore final : public SecretStore {
public:
    using Item = std::pair<std::string, std::string>; // service, account

    void read(const std::string& service, const std::string& account, std::function<void(Lookup)> done) override
    {
        ++reads;
        finish([this, item = Item(service, account), done = std::move(done)] {
            Lookup result;
            if (!available) {
                result.outcome = Outcome::failed;
            } else if (auto it = items.find(item); it != items.end()) {
                result.outcome = Outcome::found;
                result.secret = it->second;
            } else {
                result.outcome = Outcome::notFound;
            }
            if (done)
                done(result);
        });
    }

    void write(const std::string& service, const std::string& account, const std::string& secret,
               std::function<void(bool)> done) override
    {
        ++writes;
        finish([this, item = Item(service, account), secret, done = std::move(done)] {
            if (available)
                items[item] = secret;
            if (done)
                done(available);
        });
    }

    void remove(const std::string& service, const std::string& account, std::function<void(bool)> done) override
    {
        ++removes;
        finish([this, item = Item(service, account), done = std::move(done)] {
            if (available)
                items.erase(item);
            if (done)
                done(available);
        });
    }

    void completePending()
    {
        while (!pending_.empty()) {
            auto task = std::move(pending_.front());
            pending_.pop_front();
            task();
        }
    }

    std::map<Item, std::string> items;
    bool available = true;
    bool deferred = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;

private:
    void finish(std::function<void()> task)
    {
        if (deferred)
            pending_.push_back(std::move(task));
        else
            task();
    }

    std::deque<std::function<void()>> pending_;
};

} // namespace corvane::test
