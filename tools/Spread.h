#pragma once
// Minimum, median and maximum of a benchmark's runs, for the benchmarks' tables.
#include <algorithm>
#include <vector>

struct Spread {
    double min = -1, median = -1, max = -1;
};

inline Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}
