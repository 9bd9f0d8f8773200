#pragma once
// Fetching a small document over HTTP(S) with a GET request: the response body whatever the HTTP
// status, or nothing when no whole response came in time.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // For the whole request, from its start to the body's last byte (a server that trickles
    // bytes does not hold it open longer).
    std::chrono::milliseconds timeout{10'000};
    // A longer body ends the request, as a failure.
    std::size_t maxBodyBytes = 256 * 1024;
};

class HttpGet {
public:
    using Done = std::function<void(std::optional<std::string> body)>;
    virtual ~HttpGet() = default;
    // Starts the request past any local cache; `done` runs once, on the main thread and never
    // before get() returns, with the body of the response (of any status), or none after a
    // transport failure, the time-out or a body over the limit.
    virtual void get(const HttpRequest& request, Done done) = 0;
};

} // namespace corvane
