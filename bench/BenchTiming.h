#pragma once
// Timing helpers the benches share: the calling thread's processor time and the median of a
// set of runs.

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// The processor time the calling thread has used, in seconds.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The middle one of the times (the upper of the two middle ones for an even count).
inline double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace bench
