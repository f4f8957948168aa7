#pragma once
// Bearing lists as the point-list cases write them.
#include <vector>

namespace bearings {
// from, from + step, ... up to to.
inline std::vector<int> range(int from, int to, int step)
{
    std::vector<int> v;
    for (int b = from; b <= to; b += step)
        v.push_back(b);
    return v;
}

inline std::vector<int> joined(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace bearings
