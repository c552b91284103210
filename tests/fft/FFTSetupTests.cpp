/*
 * Checks the FFT layer against a direct double-precision DFT, and for its rules on storage,
 * silence and unsupported orders. Seeded signals go through forwardFFT, whose packed result is
 * read through packedBin or handed on to inverseFFT or reorderSpectrum. Supported orders run from
 * 5 to 16, with 4 and 17 as the refused neighbours. The caller owns the work buffer, which the
 * transforms enlarge when needed.
 */
#include "FFTTestSupport.h"

#include "fft/AlignedBuffer.h"
#include "fft/FFT.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include <gtest/gtest.h>

using namespace zuconv;
using fftest::Complex;

namespace
{
// Values lie in [-1, 1); the fixed seed gives the same signal on each run, so a failure repeats.
AlignedBuffer randomSignal (int n, int seed)
{
    AlignedBuffer b ((size_t) n);
    juce::Random r (seed);
    for (int i = 0; i < n; ++i)
        b[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
    return b;
}

double largestBinError (const AlignedBuffer& packed, const std::vector<Complex>& ref, int n)
{
    double err = 0.0;
    for (int k = 0; k <= n / 2; ++k)
        err = std::max (err, std::abs (fftest::packedBin (packed.data(), n, k) - ref[(size_t) k]));
    return err;
}
} // namespace

TEST (AlignedBuffer, AlignsAndFollowsItsPolicy)
{
    AlignedBuffer b (5);
    // The constructor rounds 5 up to 8, whereas setSizeExact (4) and grow (100) below end at the
    // very number asked for.
    EXPECT_EQ (b.capacity(), 8u);
    EXPECT_EQ ((reinterpret_cast<std::uintptr_t> (b.data()) % 64), 0u);

    auto* before = b.data();
    b.grow (6); // fits: grow keeps the storage
    EXPECT_EQ (b.data(), before);
    b.setSizeExact (4); // exact: capacity 8 differs from 4
    EXPECT_EQ (b.capacity(), 4u);
    b.grow (100);
    EXPECT_EQ (b.capacity(), 100u);
    EXPECT_EQ ((reinterpret_cast<std::uintptr_t> (b.data()) % 64), 0u);

    AlignedBuffer moved (std::move (b));
    EXPECT_EQ (moved.capacity(), 100u);
    EXPECT_EQ (b.data(), nullptr);
}

TEST (FFTSetups, OneCacheWithEverySizeFrom32To65536)
{
    auto* cache = FFTEngine_pffft_Setups::getInstance();
    ASSERT_NE (cache, nullptr);

    std::vector<const FFTEngine_pffft_Setups::Setup*> first;
    for (int order = 5; order <= 16; ++order)
    {
        const auto* s = cache->getSetup (order);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->size, 1 << order);
        EXPECT_NE (s->forward, nullptr);
        EXPECT_NE (s->inverse, nullptr);
        first.push_back (s);
    }
    // One order past either end gives null rather than the nearest size, so callers have to test
    // the pointer.
    EXPECT_EQ (cache->getSetup (4), nullptr);
    EXPECT_EQ (cache->getSetup (17), nullptr);

    // A second request creates nothing: same cache, same plans.
    auto* again = FFTEngine_pffft_Setups::getInstance();
    EXPECT_EQ (again, cache);
    for (int order = 5; order <= 16; ++order)
        EXPECT_EQ (again->getSetup (order)->forward, first[(size_t) order - 5]->forward);
}

TEST (FFTSetups, ConcurrentFirstUseCreatesOneCache)
{
    std::vector<std::thread> threads;
    std::vector<FFTEngine_pffft_Setups*> seen (6);
    // Each thread writes its own element, so no lock is needed; i is captured by value because the
    // loop changes it meanwhile.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i]
                              { seen[i] = FFTEngine_pffft_Setups::getInstance(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ (s, seen.front());
}

TEST (ForwardFFT, MatchesTheDFTAtEveryOrder)
{
    AlignedBuffer work;
    for (int order = 5; order <= 16; ++order)
    {
        const int n = 1 << order;
        auto in = randomSignal (n, order);
        AlignedBuffer out ((size_t) n);
        EXPECT_TRUE (forwardFFT (work, order, in, out));

        // A full DFT of 65536 points is slow; spot-check bins there.
        if (order <= 11)
        {
            const auto ref = fftest::referenceDFT (in.data(), n);
            // The allowance grows with the square root of n, as a random signal's typical bin
            // does: about 5.7e-4 at n = 32, 4.5e-3 at n = 2048.
            EXPECT_LT (largestBinError (out, ref, n), 1e-4 * std::sqrt ((double) n)) << "order " << order;
        }
        else
        {
            // Bins 0 and n / 2 are real and sit at floats 0 and 4; bins 3 and 4 lie on either side
            // of a group boundary. Bin 5, for instance, has its real part at float 9 and its
            // imaginary part at 13.
            for (int k : {0, 1, 3, 4, 5, n / 4 + 1, n / 2 - 1, n / 2})
            {
                Complex sum;
                for (int t = 0; t < n; ++t)
                    sum += (double) in[(size_t) t] * std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) k * t / n);
                EXPECT_LT (std::abs (fftest::packedBin (out.data(), n, k) - sum), 1e-4 * std::sqrt ((double) n))
                    << "order " << order << " bin " << k;
            }
        }
    }
}

TEST (ForwardFFT, InverseOfForwardScalesByTheSize)
{
    AlignedBuffer work;
    for (int order : {5, 9, 16})
    {
        const int n = 1 << order;
        auto in = randomSignal (n, 3);
        AlignedBuffer spectrum ((size_t) n), back ((size_t) n);
        forwardFFT (work, order, in, spectrum);
        inverseFFT (work, order, spectrum, back);
        // The inverse is unnormalised, so a round trip returns n times the input. The odd stride
        // of 7 reaches each of the four positions within a group.
        for (int i = 0; i < n; i += 7)
            ASSERT_NEAR (back[(size_t) i] / (float) n, in[(size_t) i], 1e-5f) << "order " << order;
    }
}

TEST (ForwardFFT, SilentBlocksGiveZerosWithoutTransform)
{
    const int order = 6, n = 64;
    const float belowThreshold = std::nextafter (silenceThreshold, 0.0f);
    AlignedBuffer work;

    struct Case
    {
        const char* name;
        float fill;
        int loudIndex;
        float loudValue;
        bool transformed;
    };
    // The threshold is inclusive: one sample of 2^-23 runs the transform, the next float below it
    // does not. Magnitude counts, hence the -0.5 case, and the loud sample stands first, in the
    // middle or last so that a search skipping part of the block fails. NaN counts as silent.
    const Case cases[] = {
        {"zeros", 0.0f, -1, 0.0f, false},
        {"just below 2^-23", belowThreshold, -1, 0.0f, false},
        {"denormals", 1.0e-40f, -1, 0.0f, false},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), -1, 0.0f, false},
        {"one value of 2^-23, last", 0.0f, n - 1, silenceThreshold, true},
        {"one negative value, first", 0.0f, 0, -0.5f, true},
        {"one value in the middle", belowThreshold, 37, 1.0f, true},
    };

    for (const auto& c : cases)
    {
        AlignedBuffer in ((size_t) n), out ((size_t) n);
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = c.fill;
        if (c.loudIndex >= 0)
            in[(size_t) c.loudIndex] = c.loudValue;
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = 123.0f; // must be overwritten either way

        // A new buffer for each case, since growth left by an earlier one would satisfy the
        // capacity check.
        AlignedBuffer freshWork;
        EXPECT_EQ (forwardFFT (freshWork, order, in, out), c.transformed) << c.name;
        EXPECT_GE (freshWork.capacity(), (size_t) n) << c.name << ": the work buffer grows even when silent";

        if (!c.transformed)
        {
            // Exact zeros, not just small values: 64 samples just below 2^-23 have a true DC bin
            // of about 7.6e-6.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0f) << c.name;
            continue;
        }

        // The full transform, the quiet values included.
        const auto ref = fftest::referenceDFT (in.data(), n);
        // Tight enough to notice lost quiet samples: in the last case 63 of them add about 7.5e-6
        // to bin 0, against a limit near 1e-6.
        EXPECT_LT (largestBinError (out, ref, n), 1e-6 * std::abs (c.loudValue) + 1e-12) << c.name;
    }
}

TEST (ForwardFFT, InPlaceEqualsOutOfPlace)
{
    AlignedBuffer work;
    for (int order : {5, 10, 15})
    {
        const int n = 1 << order;
        auto in = randomSignal (n, order + 11);
        AlignedBuffer separate ((size_t) n);
        // The separate result comes first because the in-place call overwrites its input.
        // Comparing bytes demands identical floats, not close ones.
        forwardFFT (work, order, in, separate);
        forwardFFT (work, order, in, in);
        EXPECT_EQ (std::memcmp (in.data(), separate.data(), (size_t) n * sizeof (float)), 0) << "forward, order " << order;

        AlignedBuffer back ((size_t) n);
        inverseFFT (work, order, separate, back);
        inverseFFT (work, order, separate, separate);
        EXPECT_EQ (std::memcmp (back.data(), separate.data(), (size_t) n * sizeof (float)), 0) << "inverse, order " << order;
    }
}

TEST (ForwardFFT, OrdersWithoutSetupGiveZeros)
{
    AlignedBuffer work, in ((size_t) 1 << 17), out ((size_t) 1 << 17);
    // Loud input, so the zeros below come from the missing setup and not from the silence check.
    for (size_t i = 0; i < in.capacity(); ++i)
        in[i] = 1.0f;
    for (int order : {4, 17})
    {
        for (size_t i = 0; i < out.capacity(); ++i)
            out[i] = 5.0f;
        EXPECT_FALSE (forwardFFT (work, order, in, out));
        EXPECT_EQ (out[0], 0.0f);
        EXPECT_EQ (out[((size_t) 1 << order) - 1], 0.0f);
    }
}

TEST (ReorderSpectrum, PutsBinsInFrequencyOrder)
{
    const int order = 7, n = 128;
    auto in = randomSignal (n, 5);
    const auto ref = fftest::referenceDFT (in.data(), n);
    AlignedBuffer work, spectrum ((size_t) n);
    forwardFFT (work, order, in, spectrum);
    reorderSpectrum (work, order, spectrum, spectrum); // in place, as the display uses it

    // DC and Nyquist have no imaginary part and share the first pair. After them bin k fills
    // floats 2k and 2k + 1: bin 5 moves from floats 9 and 13 to 10 and 11.
    EXPECT_NEAR (spectrum[0], ref[0].real(), 1e-4);
    EXPECT_NEAR (spectrum[1], ref[(size_t) n / 2].real(), 1e-4);
    for (int k = 1; k < n / 2; ++k)
    {
        EXPECT_NEAR (spectrum[(size_t) 2 * k], ref[(size_t) k].real(), 1e-4) << k;
        EXPECT_NEAR (spectrum[(size_t) 2 * k + 1], ref[(size_t) k].imag(), 1e-4) << k;
    }
}

TEST (MultiplyAccumulate, AddsTheComplexProductPerBin)
{
    const int n = 64;
    auto a = randomSignal (n, 1), b = randomSignal (n, 2), acc = randomSignal (n, 3);
    std::vector<Complex> expected ((size_t) n / 2 + 1);
    const double gain = 0.75;
    // Worked out before the call, which overwrites acc. At DC and Nyquist packedBin gives real
    // numbers, so floats 0 and 4 must be multiplied separately, not as one complex bin.
    for (int k = 0; k <= n / 2; ++k)
        expected[(size_t) k] = fftest::packedBin (acc.data(), n, k) + gain * fftest::packedBin (a.data(), n, k) * fftest::packedBin (b.data(), n, k);

    multiplyAccumulate (a.data(), b.data(), acc.data(), (size_t) n, (float) gain);
    for (int k = 0; k <= n / 2; ++k)
        EXPECT_LT (std::abs (fftest::packedBin (acc.data(), n, k) - expected[(size_t) k]), 1e-5) << k;
}
