#pragma once

#include "ReverbCharacter.h"

#include <cstdint>
#include <vector>

namespace irsynth
{
/** Renders one stereo impulse response from its character: a pattern of early
    reflections over a dense, decorrelated noise tail that decays exponentially,
    its highs faster than its mids. The same character and seed always give the
    same samples. */
class ImpulseResponseSynth
{
public:
    struct Stereo
    {
        std::vector<double> left, right;
    };

    explicit ImpulseResponseSynth (const ReverbCharacter& character);

    /** The response, peak-normalised to -1 dBFS. */
    Stereo render() const;

    /** The seed of a file: fixed, derived from its name. */
    static std::uint64_t seedFor (const char* fileName);

    /** The decay time the tail is given at a frequency. */
    double decayTimeAt (double frequency) const;

    /** The tail's magnitude at its onset at a frequency (before level normalisation). */
    double onsetMagnitudeAt (double frequency) const;

private:
    void renderTail (Stereo& out, std::uint64_t seed) const;
    void addReflections (Stereo& out, std::uint64_t seed) const;

    const ReverbCharacter& c;
};
} // namespace irsynth
