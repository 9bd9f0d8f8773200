#pragma once
// Large documents are read and written in parts on several threads at once: a pad's edit waits
// for all of it, and one thread takes several times as long.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::parallel {

// Threads worth using for one document: as many as the machine runs at once, at most 8.
inline std::size_t threads()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Threads made once for the whole program, so that sharing out a document starts none: each call
// of forEach offers its parts to them, and the calling thread works along. Made on first use, joined
// at exit. A thread made per call gets a heap arena of its own, and the memory it leaves there is
// seldom given back.
class Pool {
public:
    // A call's share of work that the pool's threads may join while it is open.
    class Job {
    public:
        explicit Job(std::function<void()> run) : run_(std::move(run)) {}
        // Runs the work unless the job has closed meanwhile.
        void join();
        // No thread joins after this; returns once those that joined have left.
        void close();

    private:
        std::function<void()> run_;
        std::mutex lock_;
        std::condition_variable left_;
        int inside_ = 0;
        bool closed_ = false;
    };

    static Pool& shared();
    // Offers the job to `helpers` of the pool's threads; those busy elsewhere take it later, or not
    // at all once it has closed.
    void offer(const std::shared_ptr<Job>& job, std::size_t helpers);
    std::size_t size() const { return threads_.size(); }

    explicit Pool(std::size_t threads);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

private:
    void serve();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Calls work(i) for every i in [0, count), in rising order of start, on up to `threads` threads
// (the calling one among them), and returns when all have returned. After a call throws, no
// further one starts, and the first exception is thrown here. The calling thread never waits for
// a thread that has not begun: calls from inside work(i) and from several threads at once work,
// on fewer threads when the pool is busy.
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
    const std::size_t helpers = std::min(threads, count);
    if (helpers > 1) {
        auto job = std::make_shared<Pool::Job>(run);
        Pool::shared().offer(job, helpers - 1);
        run();
        job->close();
    } else {
        run();
    }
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
