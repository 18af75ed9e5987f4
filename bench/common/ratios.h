#pragma once
// Figures of interleaved rounds, shared by the bench programs.
#include <algorithm>
#include <vector>

// The middle value (the upper one of an even count); 0 for none.
template<typename List>
double middle(List v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// a[i] / b[i] round by round, and the middle of those: the machine's speed
// drifts in stretches of seconds, which both sides of one round share.
template<typename List>
double pairedRatio(const List &a, const List &b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min<std::size_t>(a.size(), b.size()); ++i)
        r.push_back(a[i] / b[i]);
    return middle(r);
}
