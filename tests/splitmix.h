// SPDX-License-Identifier: MIT
#pragma once

// splitmix64: the same sequence on every platform and standard library, so a seed printed by a
// failing randomized test replays it anywhere.

#include <QtGlobal>

class Rng
{
public:
    explicit Rng(quint64 seed) : m_state(seed) {}

    quint64 Next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<quint64>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Percent(int p) { return Below(100) < p; }
    template <class List> auto One(const List &list) { return list[Below(int(list.size()))]; }

private:
    quint64 m_state;
};
