#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zufx
{
/** Equality with an absolute tolerance of the smallest normal number and a
    relative tolerance of one machine epsilon of the larger magnitude. Targets
    and gains are compared this way everywhere, so a value that differs only by
    rounding starts no ramp and applies no gain. */
template <typename T>
constexpr bool approximatelyEqual (T a, T b) noexcept
{
    if (!(std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<T>::min() || diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** A linear ramp like juce::SmoothedValue<T, Linear>, with targets compared by
    zufx::approximatelyEqual: a new target that equals the current one changes
    nothing, any other starts a ramp from the present value. */
template <typename T>
class LinearRamp
{
public:
    LinearRamp() = default;
    explicit LinearRamp (T initial) noexcept
        : current (initial)
        , target (initial)
    {
    }

    void reset (int numSteps) noexcept
    {
        stepsToTarget = std::max (0, numSteps);
        setCurrentAndTargetValue (target);
    }

    void reset (double sampleRate, double rampSeconds) noexcept
    {
        reset ((int) std::floor (rampSeconds * sampleRate));
    }

    void setCurrentAndTargetValue (T value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTargetValue (T newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newTarget);
            return;
        }

        target = newTarget;
        countdown = stepsToTarget;
        step = (target - current) / (T) countdown;
    }

    T getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    void skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return;
        }
        current += step * (T) numSamples;
        countdown -= numSamples;
    }

    /** Writes the next n values (the target n times once settled). */
    void fill (T* values, int n) noexcept
    {
        if (countdown <= 0)
        {
            std::fill (values, values + n, target);
            return;
        }
        for (int i = 0; i < n; ++i)
            values[i] = getNextValue();
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    T getCurrentValue() const noexcept { return current; }
    T getTargetValue() const noexcept { return target; }
    int getRampLength() const noexcept { return stepsToTarget; }

private:
    T current{}, target{}, step{};
    int countdown = 0;
    int stepsToTarget = 0;
};

/** Multiplies a range of a buffer by a gain, skipping the work only when the
    gain is one by zufx::approximatelyEqual. */
inline void applyGain (juce::AudioBuffer<float>& buffer, int channel, int start, int num, float gain) noexcept
{
    if (approximatelyEqual (gain, 1.0f))
        return;
    auto* d = buffer.getWritePointer (channel, start);
    if (gain == 0.0f)
        juce::FloatVectorOperations::clear (d, num);
    else
        juce::FloatVectorOperations::multiply (d, gain, num);
}

inline void applyGain (juce::AudioBuffer<float>& buffer, int start, int num, float gain) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        applyGain (buffer, ch, start, num, gain);
}

/** Gain factors of the ranges and defaults the parameters share. */
constexpr float plus24DecibelGain = 15.848933f;
constexpr float plus12DecibelGain = 3.981072f;
constexpr float minus12DecibelGain = 0.25118864f;
constexpr float minus50DecibelGain = 0.0031622776f;

/** Largest reduction the dynamics processors' gain-reduction outputs show (120 dB);
    a gain of exactly 0 would otherwise put an infinity into a meter's signal. */
constexpr float smallestMeteredGain = 1.0e-6f;

/** 10^(dB/20), with the floor and below (and NaN) taken as silence. The floor is
    -100 dB unless a caller's silence starts elsewhere (the compressor's bounds
    at -200 dB, threshold levels that never go silent at -infinity). */
template <typename T>
T decibelsToGain (T dB, T silenceFloor = T (-100)) noexcept
{
    return dB > silenceFloor ? std::pow (T (10), dB * T (0.05)) : T (0);
}

/** 20 log10(gain), floored at -100 dB. */
inline float gainToDecibels (float gain) noexcept
{
    return gain > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
}

/** ln 2 rounded to single precision. The dynamics processors' time constants
    were made with it, and their rendering depends on it to the last bit. */
constexpr double ln2SinglePrecision = 0.6931471824645996;

/** exp(-ln 2 / (seconds * rate)): the one-pole coefficient under which a level
    halves in the given time, at rate steps (samples, display frames) per second. */
inline double halvingCoefficient (double seconds, double ratePerSecond, double ln2 = std::log (2.0)) noexcept
{
    return std::exp (-ln2 / (seconds * ratePerSecond));
}

/** Detector and smoother coefficient for a time in milliseconds:
    exp(-ln 2 / (t/1000 * rate)), 0 for t <= 0.001 ms or no rate. */
inline double timeConstantCoefficient (double milliseconds, double ratePerSecond, double ln2 = std::log (2.0)) noexcept
{
    if (milliseconds <= 0.001 || ratePerSecond <= 0.0)
        return 0.0;
    return halvingCoefficient (milliseconds / 1000.0, ratePerSecond, ln2);
}

/** The same for a time held as a float parameter value: its threshold is
    0.001f, and the coefficient is rounded to float. */
inline float timeConstantCoefficient (float milliseconds, double ratePerSecond, double ln2 = std::log (2.0)) noexcept
{
    if (milliseconds <= 0.001f || ratePerSecond <= 0.0)
        return 0.0f;
    return (float) halvingCoefficient ((double) milliseconds / 1000.0, ratePerSecond, ln2);
}
} // namespace zufx
