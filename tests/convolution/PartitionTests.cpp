#include "ConvolutionTestSupport.h"
#include "dsp/DeveloperLog.h"

#include <gtest/gtest.h>

#include <complex>

#include <cmath>
#include <cstring>

using namespace zuconv;

namespace
{
struct SetLayout
{
    int order, start, blocks;
    bool operator== (const SetLayout& o) const { return order == o.order && start == o.start && blocks == o.blocks; }
};

std::ostream& operator<< (std::ostream& os, const SetLayout& s)
{
    return os << "(order " << s.order << ", start " << s.start << ", " << s.blocks << " blocks)";
}

std::vector<SetLayout> tailLayout (const ImpulseResponse& ir)
{
    std::vector<SetLayout> sets;
    for (int i = 1; i < ir.getNumBlockSets(); ++i)
    {
        auto s = ir.getBlockSet (i);
        sets.push_back ({s->order, s->start, s->blocks.size()});
    }
    return sets;
}

std::unique_ptr<ImpulseResponse> makeIR (int length, bool normalise = true, double rate = 44100.0, int seed = 1)
{
    auto ir = std::make_unique<ImpulseResponse>();
    ir->name = "test";
    ir->source = convtest::makeResponse (length, seed);
    ir->sourceSampleRate = rate;
    ir->normalise = normalise;
    return ir;
}

double energy (const juce::AudioBuffer<float>& b, int ch)
{
    double e = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        e += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return e;
}
} // namespace

TEST (ImpulseResponse, BlockSizeOrderIsCeilLog2ClampedTo5Through16)
{
    const std::pair<int, int> cases[] = {{-4, 5}, {0, 5}, {1, 5}, {32, 5}, {33, 6}, {512, 9}, {513, 10}, {1000, 10}, {32768, 15}, {32769, 16}, {65536, 16}, {1 << 20, 16}};
    for (auto [blockSize, order] : cases)
        EXPECT_EQ (ImpulseResponse::orderForBlockSize (blockSize), order) << blockSize;
}

TEST (ImpulseResponse, TailPartitionsGrowAlongTheResponse)
{
    struct Case
    {
        int blockSize, length;
        std::vector<SetLayout> sets;
        int preparedBlockSize;
    };
    const Case cases[] = {
        {512, 88200, {{9, 512, 4}, {11, 2560, 4}, {13, 10752, 4}, {15, 43520, 2}}, 512},
        {64, 20000, {{6, 64, 4}, {8, 320, 4}, {10, 1344, 4}, {12, 5440, 4}}, 64},
        {1000, 20000, {{10, 1024, 4}, {12, 5120, 4}}, 1024},
        // A large set that would overshoot gives way to a smaller one near the end.
        {512, 46520, {{9, 512, 4}, {11, 2560, 4}, {13, 10752, 4}, {12, 43520, 1}}, 512},
        // Orders stop at 15: a long response keeps adding blocks of 32768.
        {512, 200000, {{9, 512, 4}, {11, 2560, 4}, {13, 10752, 4}, {15, 43520, 5}}, 512},
        // Exactly one prepared block: set 1 exists and is empty.
        {32, 32, {{5, 32, 0}}, 32},
        {1, 10, {{5, 32, 0}}, 32},
        // Host blocks above 32768 are prepared as 32768, whose head needs the largest transform there is.
        {40000, 88200, {{15, 32768, 2}}, 32768},
    };

    for (const auto& c : cases)
    {
        auto ir = makeIR (c.length);
        ir->prepare (c.blockSize, 44100.0);
        SCOPED_TRACE ("block " + std::to_string (c.blockSize) + ", length " + std::to_string (c.length));

        EXPECT_EQ (ir->getPreparedBlockSize(), c.preparedBlockSize);
        EXPECT_EQ (ir->getLength(), std::max (c.length, c.preparedBlockSize));
        EXPECT_EQ (ir->getHead()->order, ir->getPreparedOrder());
        EXPECT_EQ (ir->getBlockSet (0), nullptr);
        EXPECT_EQ (tailLayout (*ir), c.sets);

        // The partitions tile [L, length) without gap or overlap.
        int expectedOffset = ir->getPreparedBlockSize();
        for (int i = 1; i < ir->getNumBlockSets(); ++i)
        {
            auto s = ir->getBlockSet (i);
            for (auto* b : s->blocks)
            {
                EXPECT_EQ (b->offset, expectedOffset);
                EXPECT_EQ (b->left.capacity(), (size_t) 2 << s->order);
                expectedOffset += std::min (1 << s->order, ir->getLength() - expectedOffset);
            }
        }
        EXPECT_EQ (expectedOffset, ir->getLength());
    }
}

TEST (ImpulseResponse, PartitionsHoldTheNormalisedResponse)
{
    // 88200 samples at block 512: the last block holds only 11912 samples.
    auto ir = makeIR (88200);
    ir->prepare (512, 44100.0);
    const auto expected = convtest::normalisedResponse (ir->source);
    const auto rebuilt = convtest::reconstruct (*ir);

    for (int ch = 0; ch < 2; ++ch)
    {
        double err = 0.0;
        for (int i = 0; i < ir->getLength(); ++i)
            err = std::max (err, std::abs ((double) rebuilt.getSample (ch, i) - expected[(size_t) ch][(size_t) i]));
        EXPECT_LT (err, 1e-7) << "channel " << ch;
    }

    // The loudest channel ends up with an energy of 0.125^2.
    EXPECT_NEAR (std::max (energy (rebuilt, 0), energy (rebuilt, 1)), 0.015625, 1e-6);
}

TEST (ImpulseResponse, ResamplesByLagrangeInterpolationTwoSourceSamplesLate)
{
    // A 48 kHz response prepared for 44.1 kHz: ceil(n * 44100 / 48000) samples,
    // and the source is reproduced two source samples late.
    const int n = 10000;
    auto ir = std::make_unique<ImpulseResponse>();
    ir->source.setSize (2, n);
    const double f = 700.0;
    for (int i = 0; i < n; ++i)
    {
        ir->source.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * f * i / 48000.0));
        ir->source.setSample (1, i, (float) std::cos (juce::MathConstants<double>::twoPi * f * i / 48000.0));
    }
    ir->sourceSampleRate = 48000.0;
    ir->prepare (256, 44100.0);

    // Each sample stands for 48000 / 44100 of the recording's: scaled by that,
    // so that it plays as loud as at its own rate.
    const double scale = 48000.0 / 44100.0;
    EXPECT_EQ (ir->getLength(), 9188); // 9187.5 rounded up
    const auto rebuilt = convtest::reconstruct (*ir);
    double err = 0.0;
    for (int i = 10; i < 9000; ++i)
    {
        const double sourcePosition = i * 48000.0 / 44100.0 - 2.0;
        const double phase = juce::MathConstants<double>::twoPi * f * sourcePosition / 48000.0;
        err = std::max (err, std::abs (rebuilt.getSample (0, i) - scale * std::sin (phase)));
        err = std::max (err, std::abs (rebuilt.getSample (1, i) - scale * std::cos (phase)));
    }
    EXPECT_LT (err, 1e-4);
}

TEST (ImpulseResponse, PlaysAsLoudAtEveryRateAsAtItsOwn)
{
    // The magnitude response over 100 Hz to 4 kHz (in the band every rate keeps),
    // as a convolution plays it, for a normalised and a plain response recorded at 48 kHz.
    auto bandLevel = [] (const ImpulseResponse& ir, double rate)
    {
        const auto h = convtest::reconstruct (ir);
        double sum = 0.0;
        int count = 0;
        for (double f = 100.0; f <= 4000.0; f += 50.0, ++count)
        {
            std::complex<double> response;
            for (int n = 0; n < h.getNumSamples(); ++n)
                response += (double) h.getSample (0, n) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * n / rate);
            sum += std::norm (response);
        }
        return 10.0 * std::log10 (sum / count);
    };

    // Low-passed noise, as a room's response dulls: nothing above the band that
    // the resampling to 22.05 kHz would fold into it.
    auto makeDull = [] (bool normalise)
    {
        auto ir = makeIR (4800, normalise, 48000.0, 3);
        for (int ch = 0; ch < 2; ++ch)
            for (int pass = 0; pass < 3; ++pass)
            {
                float y = 0.0f;
                for (int i = 0; i < ir->source.getNumSamples(); ++i)
                    ir->source.setSample (ch, i, y = 0.7f * y + 0.3f * ir->source.getSample (ch, i));
            }
        return ir;
    };

    for (const bool normalise : {true, false})
    {
        auto own = makeDull (normalise);
        own->prepare (512, 48000.0);
        const auto reference = bandLevel (*own, 48000.0);
        for (const auto rate : {22050.0, 44100.0, 96000.0, 192000.0})
        {
            auto ir = makeDull (normalise);
            ir->prepare (512, rate);
            EXPECT_NEAR (bandLevel (*ir, rate), reference, 0.1) << rate << " Hz, " << (normalise ? "normalised" : "plain");
        }
    }
}

TEST (ImpulseResponse, RepeatedPrepareDoesNoWorkAndLogsNothing)
{
    // Each prepare that works logs one line, to standard error, never to standard output.
    ASSERT_TRUE (zufx::DeveloperLog::isOn()) << "the tests' registration sets KELO_LOG";
    auto ir = makeIR (5000);
    convtest::OutputCapture out;

    ir->prepare (512, 44100.0);
    EXPECT_EQ (out.count ("Preparing IR took "), 1);
    EXPECT_EQ (out.count (" ms\n"), 1);
    auto firstSet = ir->getBlockSet (1);

    ir->prepare (500, 44100.0 * (1.0 + 1e-17)); // same order, same rate by the double tolerance
    EXPECT_EQ (out.count ("Preparing IR took "), 1);
    EXPECT_EQ (ir->getBlockSet (1), firstSet);

    // A smaller head splits the prepared one into a set 0; a repeat brings it back.
    ir->prepareHead (7);
    EXPECT_EQ (ir->getHead()->order, 7);
    auto set0 = ir->getBlockSet (0);
    ASSERT_NE (set0, nullptr);
    EXPECT_EQ (set0->order, 7);
    EXPECT_EQ (set0->start, 128);
    EXPECT_EQ (set0->blocks.size(), 3);
    EXPECT_EQ (ir->getBlockSet (1), firstSet); // tail sets stay as they were

    ir->prepare (512, 44100.0);
    EXPECT_EQ (out.count ("Preparing IR took "), 1);
    EXPECT_EQ (ir->getHead()->order, 9);
    EXPECT_EQ (ir->getBlockSet (0), nullptr);

    ir->prepare (512, 48000.0);
    ir->prepare (256, 48000.0);
    EXPECT_EQ (out.count ("Preparing IR took "), 3);
    EXPECT_EQ (ir->getPreparedBlockSize(), 256);
    EXPECT_EQ (out.takeStdout(), "");
}

TEST (ImpulseResponse, SplitHeadHoldsTheSameSamples)
{
    // Head of order 6 plus set 0 (blocks of 64 from 64) equal the prepared head of 512.
    auto ir = makeIR (3000, false);
    ir->prepare (512, 44100.0);
    ir->prepareHead (6);

    AlignedBuffer work, time (128);
    auto check = [&] (const ImpulseResponse::Block& block, int offset)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            inverseFFT (work, 7, block.getSpectrum (ch), time);
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR (time[(size_t) i] / 128.0f, ir->source.getSample (ch, offset + i), 1e-6f) << offset + i;
            for (int i = 64; i < 128; ++i)
                ASSERT_NEAR (time[(size_t) i], 0.0f, 1e-4f);
        }
    };

    check (*ir->getHead(), 0);
    auto set0 = ir->getBlockSet (0);
    ASSERT_EQ (set0->blocks.size(), 7);
    for (int k = 0; k < 7; ++k)
        check (*set0->blocks[k], 64 + 64 * k);
}

TEST (ImpulseResponse, SilentAndOddSourcesPrepareSafely)
{
    {
        // A silent response keeps the gain 1 and has all-zero, silent partitions.
        auto ir = std::make_unique<ImpulseResponse>();
        ir->source.setSize (2, 3000);
        ir->source.clear();
        ir->normalise = true;
        ir->prepare (256, 44100.0);
        EXPECT_TRUE (ir->getHead()->isSilent (0) && ir->getHead()->isSilent (1));
        for (int i = 1; i < ir->getNumBlockSets(); ++i)
            for (auto* b : ir->getBlockSet (i)->blocks)
                EXPECT_TRUE (b->isSilent (0) && b->isSilent (1) && convtest::packedBin (b->left.data(), 2, 0) == convtest::Complex());
    }
    {
        // Shorter than one block: padded to the block.
        auto ir = makeIR (100, false);
        ir->prepare (256, 44100.0);
        EXPECT_EQ (ir->getLength(), 256);
        EXPECT_EQ (ir->getHeadSamples().getSample (1, 99), ir->source.getSample (1, 99));
        EXPECT_EQ (ir->getHeadSamples().getSample (1, 100), 0.0f);
    }
    {
        // A mono source serves both channels; an empty one gives a silent block.
        auto mono = std::make_unique<ImpulseResponse>();
        mono->source = convtest::makeResponse (600);
        mono->source.setSize (1, 600, true);
        mono->prepare (128, 44100.0);
        EXPECT_EQ (mono->getHeadSamples().getSample (1, 5), mono->source.getSample (0, 5));

        ImpulseResponse empty;
        empty.sourceSampleRate = 0.0;
        empty.prepare (64, 44100.0);
        EXPECT_EQ (empty.getLength(), 64);
        EXPECT_TRUE (empty.getHead()->isSilent (0));
    }
}

TEST (ImpulseResponse, AnEnvelopePreparesAsTheSamplesMultipliedOut)
{
    // A decay variant reads its recording through exp (n * rate / source rate):
    // the partitions and the head match, to the bit, those of a copy of the
    // recording multiplied out, whether the rate needs resampling or not.
    constexpr double envelopeRate = -2.5;
    const auto recording = convtest::makeResponse (30000, 4);

    auto shaped = makeIR (30000, true, 48000.0, 4);
    shaped->envelopeRate = envelopeRate;

    auto copy = makeIR (30000, true, 48000.0, 4);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 30000; ++n)
            copy->source.setSample (ch, n, recording.getSample (ch, n) * (float) std::exp (n * envelopeRate / 48000.0));

    for (const auto rate : {48000.0, 44100.0})
    {
        SCOPED_TRACE (rate);
        shaped->prepare (256, rate);
        copy->prepare (256, rate);
        ASSERT_EQ (shaped->getLength(), copy->getLength());
        ASSERT_EQ (shaped->getNumBlockSets(), copy->getNumBlockSets());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (shaped->getHeadSamples().getSample (ch, i), copy->getHeadSamples().getSample (ch, i)) << i;

        for (int s = 1; s < copy->getNumBlockSets(); ++s)
        {
            const auto a = shaped->getBlockSet (s), b = copy->getBlockSet (s);
            ASSERT_EQ (a->blocks.size(), b->blocks.size());
            for (int k = 0; k < b->blocks.size(); ++k)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto& x = a->blocks[k]->getSpectrum (ch);
                    const auto& y = b->blocks[k]->getSpectrum (ch);
                    ASSERT_EQ (std::memcmp (x.data(), y.data(), x.capacity() * sizeof (float)), 0) << "set " << s << " block " << k;
                }
        }
    }
}
