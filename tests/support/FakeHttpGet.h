#pragma once
#include "platform/HttpGet.h"

#include <deque>
#include <utility>

namespace corvane::test {

// Requests are recorded and wait until the test answers them, oldest first.
class FakeHttpGet final : public HttpGet {
public:
    void get(const HttpRequest& request, Done done) override
    {
        requests.push_back(request);
        pending.push_back(std::move(done));
    }

    // Completes the oldest waiting request with `body` (none: no response). False when none waits.
    bool answer(std::optional<std::string> body)
    {
        if (pending.empty())
            return false;
        Done done = std::move(pending.front());
        pending.pop_front();
        done(std::move(body));
        return true;
    }

    std::vector<HttpRequest> requests;
    std::deque<Done> pending;
};

} // namespace corvane::test
