/*
 * Sorts a copy of the samples to pick a median or percentile, and reads a POSIX clock as a single
 * nanosecond count.
 */
#include "support/Figures.h"

#include <algorithm>
#include <utility>

namespace benchsupport {

double Median(std::vector<double> values) { return values.empty() ? 0 : Percentile(std::move(values), 0.5); }

double Percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    // The index rounds q*(n-1) to the nearest place: for 4 values and q = 0.5, 1.5 + 0.5 gives
    // index 2, the upper of the two middle values.
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

long long NowNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace benchsupport
