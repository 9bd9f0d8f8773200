#include "model/Parallel.h"

#include <system_error>

namespace corvane::parallel {

void Pool::Job::join()
{
    {
        std::lock_guard lock(lock_);
        if (closed_)
            return;
        ++inside_;
    }
    run_();
    std::lock_guard lock(lock_);
    if (--inside_ == 0)
        left_.notify_all();
}

void Pool::Job::close()
{
    std::unique_lock lock(lock_);
    closed_ = true;
    left_.wait(lock, [&] { return inside_ == 0; });
}

Pool& Pool::shared()
{
    // The calling thread is one of those that work on a document.
    static Pool pool(threads() - 1);
    return pool;
}

Pool::Pool(std::size_t threads)
{
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer do it
        }
    }
}

Pool::~Pool()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void Pool::offer(const std::shared_ptr<Job>& job, std::size_t helpers)
{
    if (threads_.empty())
        return;
    {
        std::lock_guard lock(lock_);
        for (std::size_t i = 0; i < std::min(helpers, threads_.size()); ++i)
            queue_.push_back(job);
    }
    wake_.notify_all();
}

void Pool::serve()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job->join();
    }
}

} // namespace corvane::parallel
