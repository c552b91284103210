#pragma once

namespace kelo::wrappers
{
/** The sample rates and block lengths a VST3 host may set the plug-in up for (the mended
    wrapper's setupProcessing answers kResultFalse outside them, and nothing changes). The
    graph's preparation grows in time and memory with both: at the top rate with the
    longest block the reverb's takes about 2 s; at a rate of 1e9 it took minutes. */
struct ProcessSetupLimits
{
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 768000.0;
    static constexpr int longestBlock = 65536;

    /** False for a rate or length outside the limits, and for a rate that is no number. */
    static constexpr bool holds (double sampleRate, int maxSamplesPerBlock) noexcept
    {
        return sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate && maxSamplesPerBlock >= 1 && maxSamplesPerBlock <= longestBlock;
    }
};
} // namespace kelo::wrappers
