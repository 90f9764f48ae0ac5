#pragma once

// The figures the benchmarks print, computed one way in every one of them
// (a process's resident memory: testsupport::ResidentKiB).
#include <ctime>
#include <vector>

namespace benchsupport {

// The middle value, the upper one of an even count; 0 for none.
double Median(std::vector<double> values);

// The value a share `q` (0 to 1) of the way through the sorted values,
// rounded to the nearest place: q = 0.5 is the Median.
double Percentile(std::vector<double> values, double q);

// A clock's reading in nanoseconds: CLOCK_MONOTONIC for wall time,
// CLOCK_THREAD_CPUTIME_ID for the calling thread's CPU time.
long long NowNs(clockid_t clock = CLOCK_MONOTONIC);

}  // namespace benchsupport
