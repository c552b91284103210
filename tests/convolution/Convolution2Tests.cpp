// The convolution reverb processor: parameters, engine weights, its output
// against the prepared responses computed here, the catch-up of idle engines,
// real-time safety and its threads.

#include "ScopedAllocationCounter.h"
#include "dsp/Graph.h"

#include "convolution/Convolution2.h"
#include "convolution/ConvolutionEngine.h"
#include "convolution/ImpulseResponseLibrary.h"
#include "plugin/ResourceTable.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using zufx::Convolution2;

/** The lookup of the resource table this test program links. */
const auto embedded = &BinaryData::getNamedResource;

const char* const ambiance = "KeloPro_SPACE_IR_Ambiance__v1_wav";
const char* const room = "_22_KELO_IR_v3_wav";
const char* const brightHall = "_12_KeloPro_IR_M7_B0R3_v1_wav";
const char* const shortPlate = "_19_KELO_IR_v2_wav";

juce::RangedAudioParameter& ranged (juce::RangedAudioParameter& parameter)
{
    return parameter;
}

void setValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void enableOnly (Convolution2& reverb, std::initializer_list<int> levels)
{
    for (int i = 0; i < Convolution2::numLevels; ++i)
        reverb.getLevelEnableParameter (i).setValueNotifyingHost (std::find (levels.begin(), levels.end(), i) != levels.end() ? 1.0f : 0.0f);
}

std::array<float, Convolution2::numLevels> gainsOf (const Convolution2& reverb)
{
    std::array<float, Convolution2::numLevels> gains{};
    for (int i = 0; i < Convolution2::numLevels; ++i)
        gains[(size_t) i] = reverb.getLevelGain (i);
    return gains;
}

/** Prepares as a graph does: prepareToPlay, then reset. */
void prepare (Convolution2& reverb, double sampleRate, int blockSize)
{
    reverb.prepareToPlay (sampleRate, blockSize);
    reverb.reset();
}

/** Runs the input through in blocks and returns the output. */
juce::AudioBuffer<float> run (Convolution2& reverb, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        reverb.processBlock (block, midi);
    }
    return output;
}

juce::AudioBuffer<float> impulse (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    return buffer;
}

juce::AudioBuffer<float> noise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

/** The recording of a resource with an envelope, normalised as the engine
    prepares it (loudest channel to a root-sum-square of 0.125), computed
    here from the embedded file. */
juce::AudioBuffer<double> expectedResponse (const char* identifier, double envelopeRate)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (identifier, size);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    juce::AudioBuffer<float> file (2, (int) reader->lengthInSamples);
    reader->read (&file, 0, file.getNumSamples(), 0, true, true);

    juce::AudioBuffer<double> response (2, file.getNumSamples());
    double loudest = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        double energy = 0.0;
        for (int n = 0; n < file.getNumSamples(); ++n)
        {
            const auto v = (double) (file.getSample (ch, n) * (float) std::exp (n * envelopeRate / reader->sampleRate));
            response.setSample (ch, n, v);
            energy += v * v;
        }
        loudest = juce::jmax (loudest, energy);
    }
    response.applyGain (0.125 / std::sqrt (loudest));
    return response;
}

double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

int countThreads()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        count += entry.isDirectory() ? 1 : 0;
    return count;
}

/** The thread count once it has stayed the same for 300 ms: threads told to
    end earlier linger briefly after they are joined. */
int settledThreadCount()
{
    auto count = countThreads();
    for (int steady = 0, tries = 0; steady < 30 && tries < 500; ++tries)
    {
        juce::Thread::sleep (10);
        const auto now = countThreads();
        steady = now == count ? steady + 1 : 0;
        count = now;
    }
    return count;
}

/** Waits, within a bound no loaded machine reaches, for the thread count to reach a value;
    returns the last count. */
int threadCountOnceItReaches (int expected)
{
    auto count = countThreads();
    kelotest::waitUntil ([&]
                         { return (count = countThreads()) == expected; });
    return count;
}
} // namespace

TEST (Convolution2, ParametersAreCreatedWithTheirIdsRangesAndTexts)
{
    Convolution2 reverb ({ambiance, brightHall}, embedded);
    const auto& parameters = reverb.getParameters();
    ASSERT_EQ (parameters.size(), 11);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
        float defaultValue;
        const char* defaultText;
    };
    const Expected expected[] = {
        {"impulseResponse", "Impulse Response", "", 0.0f, ambiance},
        {"decayTime", "Decay Time", "%", 1.0f, "100"},
        {"decayTimeCalculated", "Calculated T60 Time", "s", 5.0f, "5.00"},
        {"decayTimeDisplay", "Decay Time Display", "s", 5.0f, "5.0"},
        {"irLevelEnable[0]", "Enable IR level 0.3", "", 1.0f, "On"},
        {"irLevelEnable[1]", "Enable IR level 0.5", "", 1.0f, "On"},
        {"irLevelEnable[2]", "Enable IR level 0.667", "", 1.0f, "On"},
        {"irLevelEnable[3]", "Enable IR level 0.75", "", 1.0f, "On"},
        {"irLevelEnable[4]", "Enable IR level 1", "", 1.0f, "On"},
        {"irLevelEnable[5]", "Enable IR level 1.25", "", 1.0f, "On"},
        {"irLevelEnable[6]", "Enable IR level 1.5", "", 1.0f, "On"},
    };

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getLabel(), expected[i].label);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected[i].defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), expected[i].defaultText);
    }

    EXPECT_EQ (reverb.getImpulseResponseParameter().choices, juce::StringArray (ambiance, brightHall));
    EXPECT_EQ (reverb.getDecayTimeParameter().range.start, 0.3f);
    EXPECT_EQ (reverb.getDecayTimeParameter().range.end, 1.5f);
    EXPECT_EQ (ranged (reverb.getDecayTimeParameter()).getValueForText ("107"), reverb.getDecayTimeParameter().convertTo0to1 (1.07f));
    EXPECT_EQ (reverb.getDecayTimeCalculatedParameter().range.end, 100.0f);
    EXPECT_EQ (reverb.getDecayTimeCalculatedParameter().getCategory(), juce::AudioProcessorParameter::otherMeter);
    EXPECT_EQ (reverb.getNumInputBuses(), 1);
    EXPECT_EQ (reverb.getNumOutputBuses(), 1);
}

TEST (Convolution2, DecayTimeAndEnabledLevelsChooseTheEngineWeights)
{
    struct Case
    {
        const char* what;
        float decayTime;
        std::vector<int> enabled;
        std::array<float, 7> weights;
    };
    const Case cases[] = {
        {"an enabled factor plays alone", 1.0f, {0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 1, 0, 0}},
        {"the presets' two levels bracket 1.0", 1.0f, {0, 5}, {0.263158f, 0, 0, 0, 0, 0.736842f, 0}},
        {"between two neighbours", 0.7085f, {0, 1, 2, 3, 4, 5, 6}, {0, 0, 0.5f, 0.5f, 0, 0, 0}},
        {"above the highest enabled", 1.4f, {0, 5}, {0, 0, 0, 0, 0, 0, 0}},
        {"below the lowest enabled", 0.4f, {2, 3}, {0, 0, 0, 0, 0, 0, 0}},
        {"nothing enabled", 1.0f, {}, {0, 0, 0, 0, 0, 0, 0}},
    };

    Convolution2 reverb ({ambiance, room}, embedded);
    prepare (reverb, 48000.0, 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        enableOnly (reverb, {});
        for (auto i : c.enabled)
            reverb.getLevelEnableParameter (i).setValueNotifyingHost (1.0f);
        if (c.decayTime == 1.0f)
            reverb.getDecayTimeParameter().setValueNotifyingHost (ranged (reverb.getDecayTimeParameter()).getDefaultValue());
        else
            setValue (reverb.getDecayTimeParameter(), c.decayTime);

        const auto gains = gainsOf (reverb);
        for (size_t i = 0; i < gains.size(); ++i)
            EXPECT_NEAR (gains[i], c.weights[i], 2e-6) << "level " << i;
    }

    // 0.3 as a float lies just above 0.3: nearly all of it goes to the 0.3 variant.
    enableOnly (reverb, {0, 1, 2, 3, 4, 5, 6});
    setValue (reverb.getDecayTimeParameter(), 0.3f);
    EXPECT_GT (reverb.getLevelGain (0), 0.99999f);
    EXPECT_LT (reverb.getLevelGain (1), 1e-6f);
}

TEST (Convolution2, CalculatedDecayTimeFollowsTheResponseAndTheDecayTime)
{
    Convolution2 reverb ({ambiance, brightHall}, embedded);
    setValue (reverb.getImpulseResponseParameter(), 1.0f);
    ASSERT_EQ (reverb.getCurrentIR()->resourceName, brightHall);

    reverb.getDecayTimeParameter().setValueNotifyingHost (ranged (reverb.getDecayTimeParameter()).getValueForText ("107"));
    EXPECT_NEAR (reverb.getDecayTimeCalculatedParameter().get(), 6.4976f, 1e-3f);
    EXPECT_EQ (reverb.getDecayTimeCalculatedParameter().getCurrentValueAsText(), "6.50");
}

TEST (Convolution2, OutputIsTheChosenVariantOrTheWeightedMixOfTwo)
{
    constexpr int length = 8192;
    const auto input = impulse (length);

    // Decay 1.0 with every level: the plain recording, normalised.
    {
        Convolution2 reverb ({ambiance, room}, embedded);
        prepare (reverb, 48000.0, 512);
        const auto output = run (reverb, input, 512);
        const auto expected = expectedResponse (ambiance, 0.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (output.getSample (ch, i), expected.getSample (ch, i), 2e-6) << "channel " << ch << " sample " << i;
    }

    // Only levels 0 and 5 (as the presets have it) at 1.0: 0.263158 and 0.736842 of those variants.
    {
        Convolution2 reverb ({ambiance, room}, embedded);
        prepare (reverb, 48000.0, 512);
        enableOnly (reverb, {0, 5});
        const auto output = run (reverb, input, 512);
        const auto short3 = expectedResponse (ambiance, -20.329835);
        const auto long125 = expectedResponse (ambiance, 1.870316);
        const auto w = 1.0 - 0.7 / 0.95;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (output.getSample (ch, i), w * short3.getSample (ch, i) + (1.0 - w) * long125.getSample (ch, i), 2e-6)
                    << "channel " << ch << " sample " << i;
    }

    // Nothing enabled: silence.
    {
        Convolution2 reverb ({ambiance, room}, embedded);
        prepare (reverb, 48000.0, 512);
        enableOnly (reverb, {});
        const auto output = run (reverb, noise (4096, 1), 512);
        EXPECT_EQ (kelotest::peak (output), 0.0f);
    }
}

// The engines' partitions do not follow the host's block: what is left between
// block sizes is the rounding of the head's transforms over other windows. A
// second of loud input through two variants mixed (the shortest decay) shows
// partitions of other lengths (2.7e-6 apart).
TEST (Convolution2, EveryBlockSizeGivesTheSameOutput)
{
    auto input = noise (48000, 7);
    input.applyGain (4.0f);

    Convolution2 reference ({ambiance, room}, embedded);
    setValue (reference.getDecayTimeParameter(), 0.3f);
    prepare (reference, 48000.0, 512);
    const auto expected = run (reference, input, 512);

    struct Case
    {
        int prepared;
        std::vector<int> blocks;
    };
    // Blocks of the prepared size and shorter; longer than prepared (taken in
    // pieces); and lengths that change every call.
    const Case cases[] = {{1, {1}}, {64, {64}}, {1024, {1024}}, {512, {3000}}, {1024, {1, 17, 64, 511, 3, 1024, 256, 2, 1000, 128}}};
    for (const auto& c : cases)
    {
        Convolution2 reverb ({ambiance, room}, embedded);
        setValue (reverb.getDecayTimeParameter(), 0.3f);
        prepare (reverb, 48000.0, c.prepared);
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        size_t next = 0;
        for (int start = 0; start < output.getNumSamples();)
        {
            const auto n = juce::jmin (c.blocks[next++ % c.blocks.size()], output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
            reverb.processBlock (block, midi);
            start += n;
        }
        EXPECT_LT (largestDifference (output, expected), 1e-6) << "prepared for " << c.prepared << ", blocks of " << c.blocks.front();
    }
}

// Offline the reverb plays the same samples whenever its engines' workers
// get time and whichever job they end first: the real workers held, a
// worker's visits are made between the blocks, all the work queued, the most
// or the least urgent job first, or none.
TEST (Convolution2, OfflineEveryRenderIsTheSameWhicheverWayTheWorkersTakeTheJobs)
{
    enum class Visits
    {
        none,
        mostUrgentFirst,
        leastUrgentFirst
    };
    auto input = noise (48000, 5);
    const auto render = [&input] (Visits visits)
    {
        Convolution2 reverb ({ambiance, room}, embedded);
        setValue (reverb.getDecayTimeParameter(), 0.3f); // two variants mixed
        reverb.setNonRealtime (true);
        prepare (reverb, 48000.0, 512);
        for (int e = 0; e < Convolution2::numLevels; ++e)
            reverb.getEngine (e).setWorkersHeld (true);

        zuconv::JobScratch scratch;
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += 480)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (480, output.getNumSamples() - start));
            reverb.processBlock (block, midi);
            for (int e = 0; e < Convolution2::numLevels && visits != Visits::none; ++e)
                while (reverb.getEngine (e).runWorkerVisit (scratch, visits == Visits::leastUrgentFirst))
                {
                }
        }
        for (int e = 0; e < Convolution2::numLevels; ++e)
            reverb.getEngine (e).setWorkersHeld (false);
        return output;
    };

    const auto reference = render (Visits::none);
    for (const auto visits : {Visits::mostUrgentFirst, Visits::leastUrgentFirst})
    {
        const auto output = render (visits);
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                differing += std::memcmp (output.getReadPointer (ch, i), reference.getReadPointer (ch, i), sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << (visits == Visits::leastUrgentFirst ? "least urgent first" : "most urgent first");
    }
}

TEST (Convolution2, AResetPreparedWhileUnheardPlaysAsAFullReset)
{
    // As in a graph settled in bypass: the engines drop their queued work
    // without waiting for the workers, the history is cleared a piece at a
    // time, and the reset as the graph wakes has nothing costly left.
    constexpr int blockSize = 256;
    const auto before = noise (48000, 11), after = noise (24000, 12);
    Convolution2 stepped ({ambiance, room}, embedded), direct ({ambiance, room}, embedded);
    for (auto* reverb : {&stepped, &direct})
    {
        prepare (*reverb, 48000.0, blockSize);
        run (*reverb, before, blockSize);
    }

    int steps = 1;
    for (; !stepped.prepareReset(); ++steps)
        std::this_thread::yield();
    EXPECT_GT (steps, 2) << "the history takes several pieces";
    stepped.reset();
    direct.reset();

    const auto a = run (stepped, after, blockSize);
    EXPECT_GT (kelotest::peak (a), 0.01f);
    EXPECT_LT (largestDifference (a, run (direct, after, blockSize)), 1e-5);
}

TEST (Convolution2, AnIdleEngineCaughtUpFromTheHistoryMatchesOneThatRanThroughout)
{
    // The engine of the 1.0 variant is left idle, either with its level
    // switched off (it then holds no memory) or with the whole reverb resting
    // behind an output gain of 0; it misses first fewer samples than the
    // history holds, then more.
    constexpr int blockSize = 1024;
    struct Case
    {
        int idleBlocks;
        bool byOutputGain;
    };
    for (const auto c : {Case{10, false}, Case{140, false}, Case{10, true}, Case{140, true}})
    {
        SCOPED_TRACE (juce::String (c.idleBlocks) + (c.byOutputGain ? " blocks behind a gain of 0" : " blocks with the level off"));
        const auto input = noise ((c.idleBlocks + 20) * blockSize, 3);

        Convolution2 throughout ({ambiance, room}, embedded), caughtUp ({ambiance, room}, embedded);
        juce::AudioParameterFloat outputGain (juce::ParameterID ("gain", 1), "Gain", 0.0f, 1.0f, 1.0f);
        if (c.byOutputGain)
            caughtUp.followOutputGain (&outputGain);
        prepare (throughout, 48000.0, blockSize);
        prepare (caughtUp, 48000.0, blockSize);
        ASSERT_LT (caughtUp.getHistoryLength(), 140 * blockSize);
        ASSERT_EQ (caughtUp.getHistoryLength(), 131072);

        juce::AudioBuffer<float> a (input), b (input);
        juce::MidiBuffer midi;
        for (int block = 0; block < c.idleBlocks + 20; ++block)
        {
            const bool idle = block < c.idleBlocks;
            if (block == 0 || block == c.idleBlocks)
            {
                if (c.byOutputGain)
                    outputGain = idle ? 0.0f : 1.0f;
                else
                    caughtUp.getLevelEnableParameter (4).setValueNotifyingHost (idle ? 0.0f : 1.0f);
            }
            ASSERT_EQ (caughtUp.getLevelGain (4), idle && !c.byOutputGain ? 0.0f : 1.0f);
            if (!c.byOutputGain)
            {
                EXPECT_EQ (caughtUp.getEngine (4).getNumPooledJobs() == 0, idle);
                EXPECT_EQ (caughtUp.getEngine (4).getInputRingLength() == 0, idle);
            }

            juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            throughout.processBlock (blockA, midi);
            caughtUp.processBlock (blockB, midi);

            // Resting: the engines play nothing once the gain has stayed 0 past its glide.
            if (c.byOutputGain && idle && (block + 1) * blockSize > 48000 * Convolution2::outputGainHoldSeconds + blockSize)
            {
                EXPECT_EQ (kelotest::peak (blockB), 0.0f) << "block " << block;
            }
        }

        EXPECT_GT (kelotest::peak (b), 0.01f);
        EXPECT_LT (largestDifference (a, b, c.idleBlocks * blockSize), 1e-5);
    }
}

TEST (Convolution2, ARiseOfTheOutputGainPlaysAsTheCatchUpFromTheHistoryDoesWithoutAllocating)
{
    // Behind a gain of 0 the engines are kept fed, so that the block in which
    // the gain rises has nothing to catch up. What they play from then on is
    // what an engine caught up from the whole history plays (its level
    // switched off for as long, then on again), at the block sizes hosts use.
    for (const int blockSize : {32, 64, 128, 512})
    {
        SCOPED_TRACE ("block " + juce::String (blockSize));
        const int restBlocks = 72000 / blockSize, playBlocks = 24000 / blockSize + 1;
        const auto input = noise ((restBlocks + playBlocks) * blockSize, 5);

        Convolution2 fed ({ambiance, room}, embedded), caughtUp ({ambiance, room}, embedded);
        juce::AudioParameterFloat outputGain (juce::ParameterID ("gain", 1), "Gain", 0.0f, 1.0f, 0.0f);
        fed.followOutputGain (&outputGain);
        for (auto* reverb : {&fed, &caughtUp})
        {
            enableOnly (*reverb, {0, 5});
            setValue (reverb->getDecayTimeParameter(), 0.9f); // both variants play
            prepare (*reverb, 48000.0, blockSize);
        }

        juce::AudioBuffer<float> a (input), b (input);
        juce::MidiBuffer midi;
        size_t allocations = 0;
        for (int block = 0; block < restBlocks + playBlocks; ++block)
        {
            if (block == 0)
                enableOnly (caughtUp, {}); // no weight: its engines hold nothing and get no input
            if (block == restBlocks)
            {
                outputGain = 1.0f;
                enableOnly (caughtUp, {0, 5});
            }

            juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            caughtUp.processBlock (blockB, midi);
            kelotest::ScopedAllocationCounter counter;
            fed.processBlock (blockA, midi);
            if (block >= restBlocks - 2)
                allocations += counter.getCount();
        }

        EXPECT_GT (kelotest::peak (a), 0.01f);
        EXPECT_LT (largestDifference (a, b, restBlocks * blockSize), 1e-6);
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (Convolution2, AnEngineThatStartsBehindAGainOf0CatchesUpOverManyBlocksAndPlaysAsOneCaughtUpAtOnce)
{
    // A change behind a gain of 0 (a mode's new response and decay) gives
    // engines a weight that had none: they must have the whole history when
    // the gain rises, but the audio thread takes it a few blocks' worth at a
    // time rather than in one long block, allocating nothing meanwhile. A
    // reverb heard throughout, which catches up at once, plays the same from
    // the rise on, whether it comes long after the change or during the
    // catch-up.
    for (const int blockSize : {64, 512})
    {
        for (const int riseAfter : {4, 3 * 48000})
        {
            SCOPED_TRACE ("block " + juce::String (blockSize) + ", rise " + juce::String (riseAfter) + " samples after the change");
            const int changeBlock = 48000 / blockSize, riseBlock = changeBlock + riseAfter / blockSize + 1;
            const int numBlocks = riseBlock + 24000 / blockSize;
            const auto input = noise (numBlocks * blockSize, 9);

            Convolution2 heard ({ambiance, room}, embedded), behind ({ambiance, room}, embedded);
            juce::AudioParameterFloat outputGain (juce::ParameterID ("gain", 1), "Gain", 0.0f, 1.0f, 0.0f);
            behind.followOutputGain (&outputGain);
            for (auto* reverb : {&heard, &behind})
                prepare (*reverb, 48000.0, blockSize);

            juce::AudioBuffer<float> a (input), b (input);
            juce::MidiBuffer midi;
            size_t allocations = 0;
            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == changeBlock)
                {
                    for (auto* reverb : {&heard, &behind})
                    {
                        setValue (reverb->getImpulseResponseParameter(), 1.0f);
                        setValue (reverb->getDecayTimeParameter(), 0.8f); // levels 2 and 3, which had no weight
                    }
                    ASSERT_GT (behind.getLevelGain (2) + behind.getLevelGain (3), 0.0f);
                    ASSERT_EQ (gainsOf (behind), gainsOf (heard));
                    behind.takeLargestCatchUp();
                }
                if (block == riseBlock)
                {
                    EXPECT_LE (behind.takeLargestCatchUp(), 32 * juce::jmax (blockSize, 256)) << "before the rise";
                    outputGain = 1.0f;
                }

                juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                heard.processBlock (blockA, midi);
                kelotest::ScopedAllocationCounter counter;
                behind.processBlock (blockB, midi);
                if (block >= changeBlock && block < riseBlock)
                    allocations += counter.getCount();
            }

            EXPECT_GT (kelotest::peak (b), 0.01f);
            EXPECT_LT (largestDifference (a, b, riseBlock * blockSize), 1e-6);
            EXPECT_EQ (allocations, 0u);
        }
    }
}

TEST (Convolution2, ARecordingIsDecodedOnlyOnceItsRowIsChosen)
{
    Convolution2 reverb ({ambiance, room}, embedded);
    const auto& rows = reverb.getIRInfos();
    ASSERT_EQ (rows.size(), 2);
    EXPECT_NE (rows[0]->variants, nullptr) << "the row a new instance starts with";
    EXPECT_EQ (rows[1]->variants, nullptr);
    EXPECT_EQ (rows[1]->levels[4]->response, nullptr);

    // The header alone gave the length and rate that decoding finds.
    const auto probedFrames = rows[1]->numFrames;
    const auto probedRate = rows[1]->fileSampleRate;

    prepare (reverb, 48000.0, 512);
    setValue (reverb.getImpulseResponseParameter(), 1.0f);
    ASSERT_NE (rows[1]->variants, nullptr);
    EXPECT_EQ (rows[1]->variants->numFrames, probedFrames);
    EXPECT_EQ (rows[1]->variants->sampleRate, probedRate);
    ASSERT_NE (reverb.getEngineResponse (4), nullptr);
    EXPECT_EQ (reverb.getEngineResponse (4)->name, room);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    reverb.processBlock (block, midi);
    EXPECT_GT (kelotest::peak (block), 0.0f);
}

TEST (Convolution2, HistoryHoldsTheLongerResponseAndIsSafeBeforeTheFirstReset)
{
    Convolution2 reverb ({ambiance, brightHall}, embedded);
    juce::MidiBuffer midi;

    // Prepared but never reset: blocks without history.
    reverb.prepareToPlay (48000.0, 512);
    EXPECT_EQ (reverb.getHistoryLength(), 0);
    auto block = noise (512, 9);
    reverb.processBlock (block, midi);
    EXPECT_TRUE (std::isfinite (kelotest::peak (block)));

    // Sized for the longer response while the short one plays ...
    reverb.reset();
    EXPECT_EQ (reverb.getHistoryLength(), 262144);
    enableOnly (reverb, {});
    for (int i = 0; i < 300; ++i)
    {
        auto b = noise (512, i);
        reverb.processBlock (b, midi);
    }

    // ... so a switch to the longer one and an engine catching up over more than the short one's ring stay inside it.
    setValue (reverb.getImpulseResponseParameter(), 1.0f);
    EXPECT_LE (reverb.getEngine (4).getInputRingLength(), reverb.getHistoryLength());
    enableOnly (reverb, {0, 1, 2, 3, 4, 5, 6});
    auto last = noise (512, 1000);
    reverb.processBlock (last, midi);
    EXPECT_GT (kelotest::peak (last), 0.0f);
}

TEST (Convolution2, ProcessingAllocatesNothing)
{
    Convolution2 reverb ({ambiance, room}, embedded);
    prepare (reverb, 48000.0, 512);
    juce::MidiBuffer midi;

    // Blocks, an idle engine that catches up, and a block longer than prepared.
    // The engines' pools of output blocks and jobs grow, on whichever thread
    // finds them short, until they hold what the workers' timing calls for;
    // they never shrink. The reverb's own copies are the same in every pass,
    // so a pass without any allocation shows that they allocate nothing.
    auto playSequence = [&]
    {
        size_t allocations = 0;
        enableOnly (reverb, {0, 5});
        setValue (reverb.getDecayTimeParameter(), 1.0f);
        auto blocks = noise (512 * 8, 12);
        for (int i = 0; i < 8; ++i)
        {
            if (i == 4)
                enableOnly (reverb, {0, 3, 5}); // message thread, outside the count
            juce::AudioBuffer<float> block (blocks.getArrayOfWritePointers(), 2, i * 512, 512);
            kelotest::ScopedAllocationCounter counter;
            reverb.processBlock (block, midi);
            allocations += counter.getCount();
        }
        setValue (reverb.getDecayTimeParameter(), 0.72f);
        auto longBlock = noise (2000, 13);
        kelotest::ScopedAllocationCounter counter;
        reverb.processBlock (longBlock, midi);
        return allocations + counter.getCount();
    };

    auto fewest = playSequence();
    for (int pass = 0; pass < 8 && fewest > 0; ++pass)
    {
        reverb.reset();
        fewest = juce::jmin (fewest, playSequence());
    }
    EXPECT_EQ (fewest, 0u);
}

TEST (Convolution2, ParameterChangesFromOtherThreadsAreAppliedOnTheMessageThread)
{
    auto reverb = std::make_unique<Convolution2> (juce::StringArray (ambiance, room), embedded);
    prepare (*reverb, 48000.0, 512);
    ASSERT_EQ (reverb->getLevelGain (4), 1.0f);

    std::thread host ([&]
                      { reverb->getLevelEnableParameter (4).setValueNotifyingHost (0.0f); });
    host.join();
    EXPECT_EQ (reverb->getLevelGain (4), 1.0f);
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return reverb->getLevelGain (4) == 0.0f; }));

    // A change posted for a processor that is gone by the time it would run does nothing.
    std::thread late ([&]
                      { setValue (reverb->getDecayTimeParameter(), 0.5f); });
    late.join();
    reverb.reset();
    kelotest::pumpMessages (50);
}

TEST (Convolution2, InstancesShareOneWorkerPoolThatEndsWithTheLast)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer starts a thread of its own at an unknown moment, so the
    // process's thread count says nothing there; the workers' own state still does.
    constexpr bool countThreads = false;
#else
    constexpr bool countThreads = true;
#endif
    const auto poolSize = zuconv::WorkerPool::sizeForMachine();
    const auto before = settledThreadCount();
    {
        auto first = std::make_unique<Convolution2> (juce::StringArray{ambiance, room}, embedded);
        if (countThreads)
        {
            EXPECT_EQ (threadCountOnceItReaches (before + poolSize), before + poolSize);
        }

        // A further instance starts no threads, and outlives the first on the same workers.
        Convolution2 second ({ambiance, room}, embedded);
        if (countThreads)
        {
            EXPECT_EQ (settledThreadCount(), before + poolSize);
        }
        for (auto* reverb : {first.get(), &second})
        {
            for (int e = 0; e < Convolution2::numLevels; ++e)
            {
                ASSERT_EQ (reverb->getEngine (e).getNumWorkers(), poolSize);
                for (int w = 0; w < poolSize; ++w)
                {
                    EXPECT_EQ (reverb->getEngine (e).getWorker (w), first->getEngine (0).getWorker (w));
                    EXPECT_TRUE (reverb->getEngine (e).getWorker (w)->isThreadRunning());
                    EXPECT_EQ (reverb->getEngine (e).getWorker (w)->getThreadName(), "JobQueue::Thread");
                }
            }
        }

        first.reset();
        EXPECT_TRUE (second.getEngine (0).getWorker (0)->isThreadRunning());
        if (countThreads)
        {
            EXPECT_EQ (settledThreadCount(), before + poolSize);
        }
    }
    if (countThreads)
    {
        EXPECT_EQ (threadCountOnceItReaches (before), before);
    }
}

TEST (Convolution2, ChangingTheResponseOrTheSettingsKeepsSharedResponsesIntact)
{
    // Two instances share prepared responses; one changes its block size and
    // its response while the other keeps playing the same output as a third
    // that never shared anything with a changing neighbour.
    const auto input = noise (512 * 30, 21);
    Convolution2 steady ({ambiance, room}, embedded), changing ({ambiance, room}, embedded);
    prepare (steady, 48000.0, 512);
    prepare (changing, 48000.0, 512);

    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int block = 0; block < 30; ++block)
    {
        if (block == 10)
        {
            prepare (changing, 48000.0, 256);
            setValue (changing.getImpulseResponseParameter(), 1.0f);
            prepare (changing, 44100.0, 1024);
        }
        juce::AudioBuffer<float> b (out.getArrayOfWritePointers(), 2, block * 512, 512);
        steady.processBlock (b, midi);
    }

    Convolution2 alone ({ambiance, room}, embedded);
    prepare (alone, 48000.0, 512);
    EXPECT_LT (largestDifference (run (alone, input, 512), out), 1e-5);
}

TEST (Convolution2, AResponseChangeBegunAheadPlaysAsADirectLoadDoes)
{
    // One reverb loads the new response directly; the other has it prepared
    // ahead and, until the change ends, restarts only the engines that play.
    // Blocks run at every step, as the audio thread would once the caller's
    // lock is free, and the outputs stay the same throughout.
    constexpr int blockSize = 512;
    Convolution2 direct ({ambiance, room}, embedded), ahead ({ambiance, room}, embedded);
    juce::StringArray prepared;
    for (auto* reverb : {&direct, &ahead})
    {
        prepare (*reverb, 48000.0, blockSize);
        enableOnly (*reverb, {0, 5});
    }
    ahead.onResponsesPrepared = [&] (const Convolution2::IRInfo& row)
    { prepared.add (row.resourceName); };

    auto input = noise (blockSize * 40, 31);
    juce::AudioBuffer<float> a (input), b (input);
    juce::MidiBuffer midi;
    int block = 0;
    auto play = [&] (int numBlocks)
    {
        for (const auto end = block + numBlocks; block < end; ++block)
        {
            juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            direct.processBlock (blockA, midi);
            ahead.processBlock (blockB, midi);
        }
    };

    play (10);
    ahead.beginResponseChange (1, 1u << 3); // level 3 may start
    ASSERT_EQ (prepared, juce::StringArray (room));
    for (auto* reverb : {&direct, &ahead})
        setValue (reverb->getImpulseResponseParameter(), 1.0f);
    EXPECT_EQ (prepared.size(), 1) << "the load used what was prepared ahead";
    EXPECT_EQ (ahead.getEngineResponse (0), direct.getEngineResponse (0));
    EXPECT_EQ (ahead.getEngineResponse (5), direct.getEngineResponse (5));
    EXPECT_NE (ahead.getEngineResponse (3), direct.getEngineResponse (3)) << "an idle engine waits for the end";
    play (5);

    // A level the change announced gets the new response first as it starts.
    for (auto* reverb : {&direct, &ahead})
        enableOnly (*reverb, {0, 3, 5});
    ASSERT_GT (ahead.getLevelGain (3), 0.0f);
    EXPECT_EQ (ahead.getEngineResponse (3), direct.getEngineResponse (3));
    play (5);

    ahead.endResponseChange();
    for (int i = 0; i < Convolution2::numLevels; ++i)
        EXPECT_EQ (ahead.getEngineResponse (i), direct.getEngineResponse (i)) << "engine " << i;

    // An engine restarted at the end catches up as one restarted at the load.
    for (auto* reverb : {&direct, &ahead})
        enableOnly (*reverb, {0, 1, 2, 3, 4, 5, 6});
    play (20);

    EXPECT_GT (kelotest::peak (b), 0.01f);
    EXPECT_LT (largestDifference (a, b), 1e-6);
    EXPECT_EQ (prepared.size(), 1);
}

TEST (Convolution2, ALevelAChangeDidNotAnnounceStartsAtItsEndAndPlaysAsADirectLoadDoes)
{
    // Under the caller's lock a change only swaps in engines made ready
    // before it; one it did not foresee waits for the end, where it is made
    // ready off the lock. Blocks after the end allocate nothing and sound as
    // the reverb that took every change directly.
    constexpr int blockSize = 512;
    Convolution2 direct ({ambiance, room}, embedded), ahead ({ambiance, room}, embedded);
    for (auto* reverb : {&direct, &ahead})
    {
        prepare (*reverb, 48000.0, blockSize);
        enableOnly (*reverb, {0, 5});
    }

    auto input = noise (blockSize * 30, 17);
    juce::AudioBuffer<float> a (input), b (input);
    juce::MidiBuffer midi;
    int block = 0;
    size_t allocations = 0;
    auto play = [&] (int numBlocks)
    {
        std::thread ([&]
                     {
                         for (const auto end = block + numBlocks; block < end; ++block)
                         {
                             juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                             juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                             direct.processBlock (blockA, midi);
                             kelotest::ScopedAllocationCounter counter;
                             ahead.processBlock (blockB, midi);
                             allocations += counter.getCount();
                         } })
            .join();
    };

    play (10);
    const auto before = gainsOf (ahead);
    ahead.beginResponseChange (1); // no level announced
    for (auto* reverb : {&direct, &ahead})
    {
        setValue (reverb->getImpulseResponseParameter(), 1.0f);
        enableOnly (*reverb, {0, 3, 5});
    }
    ASSERT_GT (direct.getLevelGain (3), 0.0f);
    EXPECT_EQ (gainsOf (ahead), before) << "the engines play on as they were";

    ahead.endResponseChange();
    EXPECT_EQ (gainsOf (ahead), gainsOf (direct));
    for (int i = 0; i < Convolution2::numLevels; ++i)
        EXPECT_EQ (ahead.getEngineResponse (i), direct.getEngineResponse (i)) << "engine " << i;

    const auto from = block * blockSize;
    play (20);
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (kelotest::peak (b), 0.01f);
    EXPECT_LT (largestDifference (a, b, from), 1e-6);
}

TEST (Convolution2, AGraphPreparesTheResponsesOnceForTheSettingsItPlaysAt)
{
    // A graph prepares a node as it is added, at its own defaults, and again
    // when the host prepares the graph: only the second makes responses.
    zufx::Graph graph;
    auto* reverb = new Convolution2 ({ambiance, room}, embedded);
    juce::StringArray prepared;
    reverb->onResponsesPrepared = [&] (const Convolution2::IRInfo& row)
    { prepared.add (row.resourceName); };
    graph.addProcessor (reverb);
    EXPECT_TRUE (prepared.isEmpty());

    graph.prepareToPlay (48000.0, 256);
    EXPECT_EQ (prepared, juce::StringArray (ambiance));

    // Only the variant the decay plays (the plain recording, engine 4) is made
    // then; a decay between 0.75 and 1 adds engine 3's, at the same settings.
    auto expectResponses = [&] (std::initializer_list<int> engines)
    {
        for (int i = 0; i < Convolution2::numLevels; ++i)
        {
            const auto* response = reverb->getEngineResponse (i);
            if (std::find (engines.begin(), engines.end(), i) == engines.end())
            {
                EXPECT_EQ (response, nullptr) << "engine " << i;
                continue;
            }
            ASSERT_NE (response, nullptr) << "engine " << i;
            EXPECT_EQ (response->getPreparedBlockSize(), Convolution2::engineBlockSize);
            EXPECT_EQ (response->getPreparedSampleRate(), 48000.0);
        }
    };
    expectResponses ({4});

    setValue (reverb->getDecayTimeParameter(), 0.9f);
    EXPECT_EQ (prepared, juce::StringArray (ambiance, ambiance));
    expectResponses ({3, 4});
    EXPECT_GT (reverb->getLevelGain (3), 0.0f);
    EXPECT_GT (reverb->getLevelGain (4), 0.0f);

    // The response written again with the choice it has (a host or a preset
    // writing every value), from any thread, makes nothing more.
    auto& response = static_cast<juce::AudioProcessorParameter&> (reverb->getImpulseResponseParameter());
    std::thread host ([&response]
                      { response.setValueNotifyingHost (response.getValue()); });
    host.join();
    kelotest::deliverPendingWork();
    response.setValueNotifyingHost (response.getValue());
    EXPECT_EQ (prepared, juce::StringArray (ambiance, ambiance));
    expectResponses ({3, 4});
}

TEST (Convolution2, LevelsEnabledOffTheMessageThreadBeforeTheFirstResetChooseTheVariantsItMakes)
{
    // A host restores a state from its own thread and prepares at once: the
    // message thread has not acted on the levels yet, and the reset makes
    // and plays what the parameters say, not the levels enabled before.
    zufx::Graph graph;
    auto* reverb = new Convolution2 ({ambiance}, embedded);
    graph.addProcessor (reverb);
    std::thread host ([reverb]
                      { reverb->getLevelEnableParameter (4).setValueNotifyingHost (0.0f); });
    host.join();

    graph.prepareToPlay (48000.0, 256);
    for (int i = 0; i < Convolution2::numLevels; ++i)
        EXPECT_EQ (reverb->getEngineResponse (i) != nullptr, i == 3 || i == 5) << "engine " << i;
    EXPECT_EQ (reverb->getLevelGain (4), 0.0f);
    EXPECT_GT (reverb->getLevelGain (3), 0.0f);
    EXPECT_GT (reverb->getLevelGain (5), 0.0f);
}

TEST (Convolution2, AResponsePreparedAheadServesOnlyItsChoiceAndSettings)
{
    Convolution2 reverb ({ambiance, room, shortPlate}, embedded);
    juce::StringArray prepared;
    reverb.onResponsesPrepared = [&] (const Convolution2::IRInfo& row)
    { prepared.add (row.resourceName); };
    auto expectEnginesPlay = [&] (const char* name, double sampleRate)
    {
        for (int i = 0; i < Convolution2::numLevels; ++i)
        {
            ASSERT_NE (reverb.getEngineResponse (i), nullptr);
            EXPECT_EQ (reverb.getEngineResponse (i)->name, name) << "engine " << i;
            EXPECT_EQ (reverb.getEngineResponse (i)->getPreparedBlockSize(), Convolution2::engineBlockSize) << "engine " << i;
            EXPECT_EQ (reverb.getEngineResponse (i)->getPreparedSampleRate(), sampleRate) << "engine " << i;
        }
    };

    // Nothing to prepare for before the engines are.
    reverb.prepareImpulseResponse (1);
    EXPECT_TRUE (prepared.isEmpty());

    prepare (reverb, 48000.0, 512);
    prepared.clear();

    // Prepared for one choice, another chosen: that one is prepared and played.
    reverb.prepareImpulseResponse (1);
    setValue (reverb.getImpulseResponseParameter(), 2.0f);
    EXPECT_EQ (prepared, juce::StringArray (room, shortPlate));
    expectEnginesPlay (shortPlate, 48000.0);

    // Prepared, then the sample rate changes: prepared again when chosen, for the new rate.
    prepared.clear();
    reverb.prepareImpulseResponse (1);
    prepare (reverb, 44100.0, 256);
    EXPECT_EQ (prepared, juce::StringArray (room, shortPlate)) << "prepareToPlay loads the current choice";
    setValue (reverb.getImpulseResponseParameter(), 1.0f);
    EXPECT_EQ (prepared, juce::StringArray (room, shortPlate, room));
    expectEnginesPlay (room, 44100.0);

    // Out-of-range choices prepare nothing.
    prepared.clear();
    reverb.prepareImpulseResponse (-1);
    reverb.prepareImpulseResponse (3);
    EXPECT_TRUE (prepared.isEmpty());
}

// Responses are made before the lock the blocks take, even when automation moves the
// choice while the first are being made: the blocks never wait for a response.
TEST (Convolution2, ResponsesAreNeverMadeUnderTheLockTheBlocksTake)
{
    Convolution2 reverb ({ambiance, room, shortPlate}, embedded);
    prepare (reverb, 48000.0, 512);

    juce::StringArray made, madeUnderTheLock;
    reverb.onResponsesPrepared = [&] (const Convolution2::IRInfo& row)
    {
        made.add (row.resourceName);
        bool free = false;
        std::thread block ([&]
                           {
                               free = reverb.getCallbackLock().tryEnter();
                               if (free)
                                   reverb.getCallbackLock().exit(); });
        block.join();
        if (!free)
            madeUnderTheLock.add (row.resourceName);
        // Automation moves the choice on while the first is being made.
        if (made.size() == 1)
            static_cast<juce::AudioProcessorParameter&> (reverb.getImpulseResponseParameter()).setValue (reverb.getImpulseResponseParameter().convertTo0to1 (2.0f));
    };

    setValue (reverb.getImpulseResponseParameter(), 1.0f);
    EXPECT_EQ (made, juce::StringArray (room, shortPlate));
    EXPECT_TRUE (madeUnderTheLock.isEmpty()) << madeUnderTheLock.joinIntoString (", ");
    for (int i = 0; i < Convolution2::numLevels; ++i)
    {
        ASSERT_NE (reverb.getEngineResponse (i), nullptr);
        EXPECT_EQ (reverb.getEngineResponse (i)->name, shortPlate) << "engine " << i;
    }
    reverb.onResponsesPrepared = nullptr;
}

TEST (Convolution2, ReplacedResponsesAreFreedAfterTheChangeNotDuringIt)
{
    Convolution2 reverb ({ambiance, room}, embedded);
    prepare (reverb, 48000.0, 512);
    const auto& variants = reverb.getIRInfos()[0]->variants;

    // The engines' own variants, shared through the library, watched without holding them.
    auto watch = [&]
    { return std::weak_ptr<zufx::ImpulseResponseLibrary::Prepared> (zufx::ImpulseResponseLibrary::getPrepared (ambiance, variants, 4, 512, 48000.0)); };

    auto old = watch();
    ASSERT_EQ (&old.lock()->getResponse(), reverb.getEngineResponse (4));
    reverb.beginResponseChange (1);
    setValue (reverb.getImpulseResponseParameter(), 1.0f);
    EXPECT_FALSE (old.expired()) << "kept while the caller may hold its locks";
    reverb.endResponseChange();
    EXPECT_TRUE (old.expired());

    // A load outside a change frees them on the message thread soon after.
    setValue (reverb.getImpulseResponseParameter(), 0.0f);
    old = watch();
    setValue (reverb.getImpulseResponseParameter(), 1.0f);
    EXPECT_FALSE (old.expired());
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return old.expired(); }));
}
