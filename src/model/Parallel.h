#pragma once
// Large documents are read and written in parts on several threads at once: a pad's edit waits
// for all of it, and one thread takes several times as long.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane::parallel {

// Threads worth using for one document: as many as the machine runs at once, at most 8.
inline std::size_t threads()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Calls work(i) for every i in [0, count), in rising order of start, on up to `threads` threads
// (the calling one among them), and returns when all have returned. After a call throws, no
// further one starts, and the first exception is thrown here.
template <typename Work>
void forEach(std::size_t count, std::size_t threads, Work&& work)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    auto run = [&] {
        for (;;) {
            const std::size_t i = next++;
            if (i >= count || failed)
                return;
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(errorLock);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::future<void>> helpers;
    for (std::size_t t = 1; t < std::min(threads, count); ++t) {
        try {
            helpers.push_back(std::async(std::launch::async, run));
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer do it
        }
    }
    run();
    for (auto& h : helpers)
        h.get();
    if (error)
        std::rethrow_exception(error);
}

// Boundaries that cut items of these weights into at most `parts` runs of about equal weight, none
// empty: the first is 0, the last weights.size(); an empty list gives {0}.
inline std::vector<std::size_t> split(const std::vector<std::size_t>& weights, std::size_t parts)
{
    std::vector<std::size_t> bounds{0};
    std::size_t total = 0;
    for (auto w : weights)
        total += w;
    parts = std::max<std::size_t>(1, std::min(parts, weights.size()));
    std::size_t sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += weights[i];
        // Cut once the run so far holds its share; the last cut is the end.
        const std::size_t cuts = bounds.size(); // runs closed so far, plus one
        if (i + 1 < weights.size() && cuts < parts && sum * parts >= total * cuts)
            bounds.push_back(i + 1);
    }
    if (!weights.empty())
        bounds.push_back(weights.size());
    return bounds;
}

} // namespace corvane::parallel
