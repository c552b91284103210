/*
 * Feeds impulses, noise, a constant signal and a harmonic tone through the space processor and
 * measures what comes out. Starting parameters go in through the host before the processor is
 * prepared; blocks are then processed in place and compared, summed as energy or searched for a
 * peak. The tests that judge the sound first run past the start-up fade, which would otherwise add
 * dry signal to their figures. The last two cover stability over rates and block sizes, and
 * allocation on the audio thread.
 */
#include "SpaceFixture.h"

#include "convolution/ScopedAllocationCounter.h"

#include <cmath>
#include <random>
#include <thread>

namespace kelotest
{
namespace
{
using SpaceAudio = SpaceFixture;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Runs the processor over an impulse at sample 0 for the given length; the left channel. */
std::vector<float> impulseResponseOf (juce::AudioProcessor& processor, int numSamples, int block = blockSize)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> left;
    // Whole blocks are run, so the result is rounded up to a multiple of the block: 1000 samples
    // at a block of 512 give 1024 values.
    for (int start = 0; start < numSamples; start += block)
    {
        // processBlock writes its output over its input, so without this clear the last output
        // would be fed back in.
        buffer.clear();
        if (start == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        processor.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return left;
}

/** The base fades in from the dry signal for 10 ms after every prepare; the
    checks start once that is over. */
void prepareAndSettle (juce::AudioProcessor& processor, double sampleRate, int block)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
    juce::AudioBuffer<float> silence (2, block);
    juce::MidiBuffer midi;
    // Twice the fade's length, rounded up to whole blocks: 960 samples at 48 kHz become two blocks
    // of 512, about 21 ms.
    for (int done = 0; done < (int) (0.02 * sampleRate); done += block)
    {
        silence.clear();
        processor.processBlock (silence, midi);
    }
}

// Sum of squares from "from" up to but not including "to"; a range that runs past the signal is
// cut at its end.
double energyOf (const std::vector<float>& signal, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to && i < (int) signal.size(); ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];
    return sum;
}

/** A vowel-like tone (200 Hz and nine harmonics, all far below every rate's
    Nyquist), the same sound at every rate. */
float harmonicTone (int sample, double sampleRate)
{
    double x = 0.0;
    // The tenth partial lies at 2000 Hz, under the 11025 Hz limit of the lowest rate used here.
    // The weights 0.1 / k add up to about 0.29, which bounds the peak.
    for (int k = 1; k <= 10; ++k)
        x += 0.1 / k * std::sin (juce::MathConstants<double>::twoPi * 200.0 * k * sample / sampleRate);
    return (float) x;
}

int samplesOf (double milliseconds, double sampleRate = rate)
{
    return (int) std::lround (milliseconds * sampleRate / 1000.0);
}
} // namespace

TEST_F (SpaceAudio, AtTheDefaultsTheOutputIsTheInput)
{
    prepareAndSettle (*space, rate, blockSize);
    // A fixed seed repeats the same noise on each run, so a failure can be reproduced.
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
    juce::MidiBuffer midi;
    float largestDifference = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, noise (rng));
        buffer.makeCopyOf (input);
        space->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                largestDifference = std::max (largestDifference, std::abs (buffer.getSample (ch, i) - input.getSample (ch, i)));
    }
    EXPECT_LT (largestDifference, 1.0e-6f) << "no delay, no colour, no return";
    EXPECT_EQ (space->getLatencySamples(), 0);
}

TEST_F (SpaceAudio, ReverbLevelLeavesATailWellAfterTheImpulse)
{
    setHost ("dry_level", 0.0f);
    setHost ("space_reverb_level", 1.0f);
    prepareAndSettle (*space, rate, blockSize);

    const auto left = impulseResponseOf (*space, samplesOf (800.0));
    const auto early = energyOf (left, 0, samplesOf (100.0));
    const auto late = energyOf (left, samplesOf (150.0), samplesOf (600.0));
    // This floor keeps the ratio below from being met by tiny residues in a nearly silent output.
    EXPECT_GT (early, 1.0e-4);
    EXPECT_GT (late, 0.05 * early) << "the tail 150 to 600 ms after the impulse";

    // The same with the reverb at 0 leaves nothing at all.
    setHost ("space_reverb_level", 0.0f);
    prepareAndSettle (*space, rate, blockSize);
    const auto silent = impulseResponseOf (*space, samplesOf (800.0));
    EXPECT_LT (energyOf (silent, samplesOf (150.0), samplesOf (800.0)), 1.0e-12);
}

TEST_F (SpaceAudio, TheReverbIsAsLoudAtEveryRate)
{
    // Wet only; the RMS over the second second of a steady tone, against 48 kHz,
    // the responses' own rate (one of them is at 44.1 kHz).
    setHost ("dry_level", 0.0f);
    setHost ("space_reverb_level", 1.0f);
    auto wetLevel = [this] (double sampleRate)
    {
        prepareAndSettle (*space, sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int counted = 0;
        for (int start = 0; start < (int) (2.0 * sampleRate); start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, harmonicTone (start + i, sampleRate));
            buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
            space->processBlock (buffer, midi);
            // The first second lets the reverb build up and is left out. At 48 kHz counting starts
            // with the block at 48128, the first multiple of 512 past one second, and the sum is
            // divided by the number of samples really counted.
            if (start >= (int) sampleRate)
                for (int i = 0; i < blockSize; ++i, ++counted)
                    sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
        // Mean square in dB, which equals the RMS level in dB; the tolerance of 1.0 below is
        // therefore 1 dB.
        return 10.0 * std::log10 (sum / counted);
    };

    for (const auto mode : {0, 13}) // the first and last modes
    {
        setHost ("mode", (float) mode);
        const auto reference = wetLevel (48000.0);
        for (const auto sampleRate : {22050.0, 44100.0, 96000.0, 192000.0})
            EXPECT_NEAR (wetLevel (sampleRate), reference, 1.0) << "mode " << mode << " at " << sampleRate << " Hz";
    }
}

TEST_F (SpaceAudio, AQuarterNoteDelayAt120BpmEchoesAfterHalfASecond)
{
    setHost ("dry_level", 0.0f);
    setHost ("space_delay_level", 1.0f);
    setHost ("delay_rate", (float) space->delayRateNames.indexOf ("1/4"));
    setHost ("delay_mode", 0.0f); // Mono: both channels echo together

    FixedTempoPlayHead playHead (120.0);
    space->setPlayHead (&playHead);
    prepareAndSettle (*space, rate, blockSize);
    const auto left = impulseResponseOf (*space, samplesOf (800.0));
    // The processor keeps a plain pointer to the play head, a local of this test, so it is taken
    // away before the local goes out of scope.
    space->setPlayHead (nullptr);

    int where = 0;
    for (int i = 1; i < (int) left.size(); ++i)
        if (std::abs (left[(size_t) i]) > std::abs (left[(size_t) where]))
            where = i;
    EXPECT_GT (std::abs (left[(size_t) where]), 0.05f);
    // 60 / 120 s is 0.5 s, or 24000 samples, with 240 samples allowed either way.
    EXPECT_NEAR (where, samplesOf (500.0), samplesOf (5.0)) << "a quarter note at 120 bpm";
    // Energy before 450 ms has to lie 60 dB under the echo's, which rules out leaked dry signal or
    // an earlier echo.
    EXPECT_LT (energyOf (left, 0, samplesOf (450.0)), 1.0e-6 * energyOf (left, samplesOf (450.0), samplesOf (550.0)));
}

TEST_F (SpaceAudio, FiniteAtEveryRateAndBlockSizeWithEverythingOn)
{
    for (const auto* id : {"space_reverb_level", "space_delay_level", "reverb_duck", "delay_duck", "space_tone"})
        setHost (id, 1.0f);
    setHost ("delay_rate", 0.0f); // the shortest delay feeds back most often

    std::mt19937 rng (8);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::MidiBuffer midi;
    for (auto sampleRate : {44100.0, 48000.0, 88200.0, 96000.0})
        for (auto block : {1, 17, 64, 512, 4096})
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (block) + " samples");
            prepare (sampleRate, block);
            juce::AudioBuffer<float> buffer (2, block);
            // At least 8192 samples and at least three blocks: a block of 17 runs 482 times, one
            // of 4096 runs three times.
            const auto numSamples = juce::jmax (8192, block * 3);
            bool finite = true;
            float largest = 0.0f;
            for (int start = 0; start < numSamples; start += block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, noise (rng));
                space->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        // A NaN would slip through largest, since std::max keeps its first
                        // argument when the comparison with NaN is false; hence the separate flag.
                        finite = finite && std::isfinite (buffer.getSample (ch, i));
                        largest = std::max (largest, std::abs (buffer.getSample (ch, i)));
                    }
            }
            EXPECT_TRUE (finite);
            EXPECT_LT (largest, 100.0f);
            space->releaseResources();
        }
}

TEST_F (SpaceAudio, ProcessingAndAutomationDoNotAllocate)
{
    setHost ("space_reverb_level", 0.5f);
    setHost ("space_delay_level", 0.5f);
    prepare (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto run = [&] (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, blockSize);
            space->processBlock (buffer, midi);
        }
    };
    run (20);

    // As the host's audio thread: process, and automate every knob and switch
    // but the mode (which prepares its response on the message thread).
    juce::Array<juce::RangedAudioParameter*> automated;
    for (const auto* id : {"reverb_duck", "delay_duck", "space_tone", "reverb_decay_time", "dry_level", "delay_rate", "delay_mode",
                           "space_reverb_level", "space_delay_level", "input_gain", "output_gain"})
        automated.add (&host (id));

    size_t allocations = 0;
    std::thread audioThread ([&]
                             {
        // Made inside the thread, after the parameter list was built, so neither the list nor the
        // thread's start is counted.
        ScopedAllocationCounter counter;
        run (50);
        for (auto* p : automated)
        {
            p->setValueNotifyingHost (1.0f - p->getValue());
            // Two counted blocks follow each change, so an allocation made while taking up the new
            // value shows as well.
            run (2);
        }
        allocations = counter.getCount(); });
    // The join also makes allocations readable here without a data race.
    audioThread.join();
    EXPECT_EQ (allocations, 0u);
}
} // namespace kelotest
