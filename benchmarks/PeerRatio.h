#pragma once

#include <benchmark/benchmark.h>

#include <ctime>

// Our processor and its peer take turns, one second of audio each, so that both
// meet the same load from whatever else the machine runs; "ratio" is our CPU
// time over the peer's (below 1: cheaper than the peer). The time per
// iteration is the pair's.
namespace kelobench
{
inline double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

template <typename Ours, typename Peer>
void alternate (benchmark::State& state, Ours&& oursSecond, Peer&& peerSecond)
{
    double ours = 0.0, peer = 0.0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        oursSecond();
        const auto middle = threadSeconds();
        peerSecond();
        const auto end = threadSeconds();
        ours += middle - start;
        peer += end - middle;
    }
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
} // namespace kelobench
