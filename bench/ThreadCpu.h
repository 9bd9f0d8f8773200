#pragma once
// The calling thread's CPU time as a clock: on a busy machine wall time would measure the
// neighbours as well.
#include <chrono>

#include <time.h>

struct ThreadCpu {
    using duration = std::chrono::nanoseconds;
    static std::chrono::time_point<ThreadCpu, duration> now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::time_point<ThreadCpu, duration>(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    }
};
