#include "dsp/IIRCascadeKernel.h"

#include <array>
#include <utility>

namespace zufx
{
namespace
{
// The states are snapped at the end of a block, so the threshold must lie far
// below any signal: at 1e-8 a quiet signal through a steep filter changed by
// more than 1e-6 with the host's block size. At 1e-20 a decayed filter still
// reaches exact zero, and what a snap changes stays below a float's resolution.
inline void snapToZero (double& x) noexcept
{
    if (!(x < -1.0e-20 || x > 1.0e-20))
        x = 0.0;
}

// The block path of a cascade. Both channels share one pair of doubles, and
// each sample runs through every section before the next sample starts: the
// sections' recursions are independent, so they overlap in the pipeline.
//
// Inside a block the sections run in direct form I (the sample before and the
// one before that, in and out), whose only recursion per sample is one
// multiply and one subtract; the transposed direct form II states that the
// per-sample path, resets and the denormal snap work on are taken up for the
// first two samples and given back at the end of the block. Both forms give
// the same filter; they round differently only in the last bits of a double.
#if defined(__GNUC__) || defined(__clang__)
using Stereo = double __attribute__ ((vector_size (16)));

inline Stereo both (double x) noexcept
{
    return Stereo{x, x};
}
inline Stereo load (const float* l, const float* r, int i) noexcept
{
    return Stereo{(double) l[i], (double) r[i]};
}
inline double lane (Stereo v, int channel) noexcept
{
    return v[channel];
}

// Samples i and i + 1 of both channels: two loads, two conversions.
using FloatPair = float __attribute__ ((vector_size (8)));
inline void loadPair (const float* l, const float* r, int i, Stereo& first, Stereo& second) noexcept
{
    FloatPair left, right;
    std::memcpy (&left, l + i, sizeof (left));
    std::memcpy (&right, r + i, sizeof (right));
    first = __builtin_convertvector(__builtin_shufflevector (left, right, 0, 2), Stereo);
    second = __builtin_convertvector(__builtin_shufflevector (left, right, 1, 3), Stereo);
}

inline void storePair (float* l, float* r, int i, Stereo first, Stereo second) noexcept
{
    const auto a = __builtin_convertvector(first, FloatPair);
    const auto b = __builtin_convertvector(second, FloatPair);
    const FloatPair left = __builtin_shufflevector (a, b, 0, 2);
    const FloatPair right = __builtin_shufflevector (a, b, 1, 3);
    std::memcpy (l + i, &left, sizeof (left));
    std::memcpy (r + i, &right, sizeof (right));
}
#else
struct Stereo
{
    double l, r;
    Stereo operator+ (Stereo o) const noexcept { return {l + o.l, r + o.r}; }
    Stereo operator- (Stereo o) const noexcept { return {l - o.l, r - o.r}; }
    Stereo operator* (Stereo o) const noexcept { return {l * o.l, r * o.r}; }
};

inline Stereo both (double x) noexcept
{
    return {x, x};
}
inline Stereo load (const float* l, const float* r, int i) noexcept
{
    return {(double) l[i], (double) r[i]};
}
inline double lane (Stereo v, int channel) noexcept
{
    return channel == 0 ? v.l : v.r;
}

inline void loadPair (const float* l, const float* r, int i, Stereo& first, Stereo& second) noexcept
{
    first = load (l, r, i);
    second = load (l, r, i + 1);
}

inline void storePair (float* l, float* r, int i, Stereo first, Stereo second) noexcept
{
    l[i] = (float) first.l;
    r[i] = (float) first.r;
    l[i + 1] = (float) second.l;
    r[i + 1] = (float) second.r;
}
#endif

struct StereoCoefficients
{
    Stereo b0, b1, b2, a1, a2;
};

template <bool firstOrderFirst, int numSections>
void runSections (IIRFilter::Section* sections, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    static_assert (numSections >= 1 && numSections <= IIRFilter::maximumSections);

    StereoCoefficients c[numSections];
    Stereo s1[numSections], s2[numSections];
    for (int k = 0; k < numSections; ++k)
    {
        const auto& section = sections[k];
        c[k] = {both (section.b0), both (section.b1), both (section.b2), both (section.a1), both (section.a2)};
        s1[k] = Stereo{section.state[0][0], section.state[1][0]};
        s2[k] = Stereo{section.state[0][1], section.state[1][1]};
    }

    auto isFirstOrder = [](int k) constexpr
    {
        return firstOrderFirst && k == 0;
    };

    // x1, x2: the cascade's last two inputs; y1[k], y2[k]: section k's last two outputs.
    Stereo x1{}, x2{}, y1[numSections]{}, y2[numSections]{};

    // The first two samples from the stored states, as the per-sample path runs them.
    const int head = std::min (n, 2);
    for (int i = 0; i < head; ++i)
    {
        const auto x = load (inL, inR, i);
        auto v = x;
        for (int k = 0; k < numSections; ++k)
        {
            const auto y = (v * c[k].b0) + s1[k];
            if (isFirstOrder (k))
            {
                s1[k] = (v * c[k].b1) - (y * c[k].a1);
            }
            else
            {
                s1[k] = (v * c[k].b1) - (y * c[k].a1) + s2[k];
                s2[k] = (v * c[k].b2) - (y * c[k].a2);
            }
            y2[k] = y1[k];
            y1[k] = y;
            v = y;
        }
        x2 = x1;
        x1 = x;
        outL[i] = (float) lane (v, 0);
        outR[i] = (float) lane (v, 1);
    }

    if (n > 2)
    {
        auto step = [&] (Stereo x) noexcept
        {
            auto v = x;
            auto in1 = x1, in2 = x2; // the section's own last two inputs
            for (int k = 0; k < numSections; ++k)
            {
                Stereo y;
                if (isFirstOrder (k))
                    y = ((in1 * c[k].b1) + (v * c[k].b0)) - (y1[k] * c[k].a1);
                else
                    y = ((((in1 * c[k].b1) + (in2 * c[k].b2)) - (y2[k] * c[k].a2)) + (v * c[k].b0)) - (y1[k] * c[k].a1);
                in1 = y1[k];
                in2 = y2[k];
                y2[k] = y1[k];
                y1[k] = y;
                v = y;
            }
            x2 = x1;
            x1 = x;
            return v;
        };

        int i = 2;
        for (; i + 2 <= n; i += 2)
        {
            Stereo a, b;
            loadPair (inL, inR, i, a, b);
            const auto ya = step (a);
            const auto yb = step (b);
            storePair (outL, outR, i, ya, yb);
        }
        if (i < n)
        {
            const auto y = step (load (inL, inR, i));
            outL[i] = (float) lane (y, 0);
            outR[i] = (float) lane (y, 1);
        }

        // Back to the transposed direct form II states.
        auto in1 = x1, in2 = x2;
        for (int k = 0; k < numSections; ++k)
        {
            if (isFirstOrder (k))
            {
                s1[k] = (in1 * c[k].b1) - (y1[k] * c[k].a1);
            }
            else
            {
                s2[k] = (in1 * c[k].b2) - (y1[k] * c[k].a2);
                s1[k] = ((in1 * c[k].b1) - (y1[k] * c[k].a1)) + ((in2 * c[k].b2) - (y2[k] * c[k].a2));
            }
            in1 = y1[k];
            in2 = y2[k];
        }
    }

    for (int k = 0; k < numSections; ++k)
    {
        auto& state = sections[k].state;
        for (int ch = 0; ch < 2; ++ch)
        {
            state[ch][0] = lane (s1[k], ch);
            state[ch][1] = isFirstOrder (k) ? 0.0 : lane (s2[k], ch);
            snapToZero (state[ch][0]);
            snapToZero (state[ch][1]);
        }
    }
}

using CascadeKernel = void (*) (IIRFilter::Section*, const float*, const float*, float*, float*, int) noexcept;

template <bool firstOrderFirst, int... counts>
constexpr std::array<CascadeKernel, sizeof...(counts)> makeKernels (std::integer_sequence<int, counts...>) noexcept
{
    return {&runSections<firstOrderFirst, counts + 1>...};
}

constexpr auto secondOrderKernels = makeKernels<false> (std::make_integer_sequence<int, IIRFilter::maximumSections>());
constexpr auto firstOrderKernels = makeKernels<true> (std::make_integer_sequence<int, IIRFilter::maximumSections>());

/** Section by section, sample by sample: for a cascade whose first-order
    sections are not at its head, which no design makes. */
void runAnyCascade (IIRFilter::CoefficientSet& set, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double v[2] = {inL[i], inR[i]};
        for (int k = 0; k < set.numSections; ++k)
        {
            auto& s = set.sections[(size_t) k];
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* z = s.state[ch];
                const auto y = (v[ch] * s.b0) + z[0];
                z[0] = (v[ch] * s.b1) - (y * s.a1) + z[1];
                z[1] = (v[ch] * s.b2) - (y * s.a2);
                v[ch] = y;
            }
        }
        outL[i] = (float) v[0];
        outR[i] = (float) v[1];
    }

    for (int k = 0; k < set.numSections; ++k)
        for (auto& channel : set.sections[(size_t) k].state)
            for (auto& z : channel)
                snapToZero (z);
}
} // namespace

void IIRCascadeKernel::run (IIRFilter::CoefficientSet& set, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const int count = set.numSections;
    if (count < 1 || count > IIRFilter::maximumSections || n <= 0)
        return;

    bool laterFirstOrder = false;
    for (int k = 1; k < count; ++k)
        laterFirstOrder = laterFirstOrder || set.sections[(size_t) k].order != 2;

    if (laterFirstOrder)
    {
        runAnyCascade (set, inL, inR, outL, outR, n);
        return;
    }

    const auto& kernels = set.sections[0].order == 1 ? firstOrderKernels : secondOrderKernels;
    kernels[(size_t) count - 1](set.sections.data(), inL, inR, outL, outR, n);
}
} // namespace zufx
