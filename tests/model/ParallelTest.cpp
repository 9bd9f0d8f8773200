#include "model/Parallel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>

using namespace corvane;

namespace {

std::size_t threadsOfThisProcess()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

// Each call shares its parts out, and no call makes a thread: the same few threads do every
// document for as long as the program runs.
TEST(Pool, SharesOutEveryPartOnThreadsMadeOnce)
{
    const std::size_t threads = parallel::threads();
    if (parallel::Pool::shared().size() == 0)
        GTEST_SKIP() << "one processor: the calling thread does it all";

    // The first two parts wait for each other: they end only once two threads work at once.
    std::mutex lock;
    std::condition_variable met;
    std::set<pid_t> inside;
    std::vector<std::atomic<int>> calls(1000);
    parallel::forEach(calls.size(), threads, [&](std::size_t i) {
        ++calls[i];
        if (i < 2) {
            std::unique_lock l(lock);
            inside.insert(::gettid());
            met.notify_all();
            ASSERT_TRUE(met.wait_for(l, std::chrono::seconds(30), [&] { return inside.size() >= 2; }))
                << "the second part never ran beside the first";
        }
    });
    for (const auto& c : calls)
        EXPECT_EQ(c, 1);

    const std::size_t before = threadsOfThisProcess();
    std::set<pid_t> workers;
    for (int round = 0; round < 50; ++round) {
        std::atomic<std::size_t> sum{0};
        parallel::forEach(64, threads, [&](std::size_t i) {
            sum += i;
            std::lock_guard l(lock);
            workers.insert(::gettid());
        });
        EXPECT_EQ(sum, 64u * 63u / 2);
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
    // Kernel thread ids are not soon given again: a thread per call would show as new ones.
    EXPECT_LE(workers.size(), parallel::Pool::shared().size() + 1);
}

TEST(Pool, StopsAtTheFirstFailureAndStaysUsable)
{
    // Alone, the calling thread starts nothing after the part that threw.
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(threads);
        std::atomic<std::size_t> started{0};
        try {
            parallel::forEach(10'000, threads, [&](std::size_t i) {
                ++started;
                if (i == 10)
                    throw std::runtime_error("part 10");
            });
            FAIL() << "nothing was thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "part 10");
        }
        if (threads == 1)
            EXPECT_EQ(started.load(), 11u);
    }

    std::atomic<int> after{0};
    parallel::forEach(100, 4, [&](std::size_t) { ++after; });
    EXPECT_EQ(after, 100);
}

// A part that shares out parts of its own, and several threads sharing out at once, take all the
// pool's threads and more: none may wait for a thread that is not coming.
TEST(Pool, CallsFromPartsAndFromSeveralThreadsAllFinish)
{
    const std::size_t threads = parallel::threads();
    std::atomic<std::size_t> done{0};
    auto document = [&] {
        parallel::forEach(16, threads, [&](std::size_t) {
            parallel::forEach(8, threads, [&](std::size_t) { ++done; });
        });
    };
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back(document);
    document();
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(done, 5u * 16 * 8);
}
