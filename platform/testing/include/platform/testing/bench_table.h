// What every benchmark program prints for scripts/bench: rounds of ours against
// a reference measured in the same run, interleaved, reduced to the median
// ratio and its spread.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::testing {

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Times (seconds) of each round, ours and the reference's.
struct Rounds {
    std::vector<double> ours, reference;
    void Add(double o, double r) {
        ours.push_back(o);
        reference.push_back(r);
    }
    std::vector<double> Ratios() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size() && i < reference.size(); ++i)
            ratios.push_back(reference[i] > 0 ? ours[i] / reference[i] : 0);
        return ratios;
    }
};

// One "table:" line. The ratio is our time over the reference's; the goal is
// met when the median ratio is at most maxRatio or, when maxRatio is 0, our
// median time is at most maxSeconds; a negative maxRatio gives no verdict. A spread (lowest to
// highest round) wider than a fifth of the ratio leaves the comparison open.
inline void PrintTableRow(const std::string& name, const Rounds& rounds, const std::string& goal,
                          double maxRatio, double maxSeconds = 0) {
    const auto ratios = rounds.Ratios();
    if (ratios.empty())
        return;
    const double ratio = Median(ratios);
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    const bool wide = (*hi - *lo) > 0.2 * ratio;
    const bool met = maxRatio > 0 ? ratio <= maxRatio : Median(rounds.ours) <= maxSeconds;
    const char* verdict = maxRatio < 0 ? "" : met ? " (met)" : " (not met)";
    std::printf("table: %s|%.3f s|%.3f s|%.2f|%.2f-%.2f%s|%s%s\n", name.c_str(),
                Median(rounds.ours), Median(rounds.reference), ratio, *lo, *hi,
                wide ? " (too wide to judge)" : "", goal.c_str(), verdict);
    std::fflush(stdout);
}

}  // namespace platform::testing
